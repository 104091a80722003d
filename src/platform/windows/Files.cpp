#include "platform/Files.h"

#include <fcntl.h>
#include <io.h>
#include <system_error>
#include <windows.h>

namespace platform {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::FILE* openForReading(const std::filesystem::path& path) {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* const stream = _fdopen(descriptor, "rb");
    if (!stream)
        _close(descriptor);
    return stream;
}

std::optional<std::uint64_t> fileIdentity(const std::filesystem::path& path) {
    // Neither reading nor writing: it takes a file that another handle holds without sharing.
    const HANDLE file =
        CreateFileW(path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    if (!known)
        return std::nullopt;
    return std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow;
}

void replaceFile(const std::filesystem::path& path, std::string_view content) {
    const std::filesystem::path target = std::filesystem::weakly_canonical(path);
    const std::wstring temporary = target.wstring() + L"." + std::to_wstring(GetCurrentProcessId());

    const HANDLE file =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool flushed = file != INVALID_HANDLE_VALUE &&
                         WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                         written == content.size() && FlushFileBuffers(file);
    DWORD error = GetLastError();
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);

    if (flushed) {
        // ReplaceFile keeps the old file's access rights, but needs an old file.
        const bool existed = pathExists(target);
        if (existed ? ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, 0, nullptr, nullptr)
                    : MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
            return;
        error = GetLastError();
        // Some failures of ReplaceFile remove the old file first: the temporary one is then the only copy, and
        // stays. Whether they did is told by the file, not by the error's code.
        if (existed && !pathExists(target)) {
            if (MoveFileW(temporary.c_str(), target.c_str()))
                return;
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                    "cannot write " + toUtf8(path) + ", whose new content is in " + toUtf8(temporary));
        }
    }
    DeleteFileW(temporary.c_str());
    throw std::system_error(static_cast<int>(error), std::system_category(), "cannot write " + toUtf8(path));
}

} // namespace platform
