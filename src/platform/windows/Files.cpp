#include "platform/Files.h"

#include <system_error>
#include <windows.h>

namespace platform {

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
        if (pathExists(target) ? ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, 0, nullptr, nullptr)
                               : MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
            return;
        error = GetLastError();
        // With this error the old file is gone already: the temporary one is the only copy.
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT && MoveFileW(temporary.c_str(), target.c_str()))
            return;
    }
    if (error != ERROR_UNABLE_TO_MOVE_REPLACEMENT)
        DeleteFileW(temporary.c_str());
    throw std::system_error(static_cast<int>(error), std::system_category(), "cannot write " + toUtf8(path));
}

} // namespace platform
