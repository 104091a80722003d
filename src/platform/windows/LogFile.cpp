#include "platform/LogFile.h"

#include "platform/Files.h"
#include "platform/LogFaults.h"
#include "platform/Reading.h"
#include "platform/Rewrite.h"

#include <system_error>
#include <utility>
#include <windows.h>

namespace platform::logfile {
namespace {

HANDLE toHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

/// As the system call would fail.
BOOL failWith(std::errc error) {
    SetLastError(error == std::errc::no_space_on_device      ? ERROR_DISK_FULL
                 : error == std::errc::read_only_file_system ? ERROR_WRITE_PROTECT
                                                             : ERROR_GEN_FAILURE);
    return FALSE;
}

std::system_error failure(const std::string& what, const std::filesystem::path& path) {
    return std::system_error(static_cast<int>(GetLastError()), std::system_category(), what + " " + toUtf8(path));
}

bool cutTo(HANDLE file, std::uint64_t size) {
    const auto fault = faults::next(Call::TRUNCATE);
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return !fault && SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end);
}

/// Opens the file itself, never what a link in its place leads to.
HANDLE openFile(const std::filesystem::path& path) {
    if (const auto fault = faults::next(Call::OPEN)) {
        failWith(fault->error);
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return file;
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(file, &information) &&
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        CloseHandle(file);
        SetLastError(ERROR_CANT_ACCESS_FILE);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

} // namespace

void File::close() noexcept {
    if (handle_ != -1) {
        // Its last chance.
        takeBack();
        CloseHandle(toHandle(std::exchange(handle_, -1)));
    }
}

bool File::takeBack() noexcept {
    if (!takeBackTo_)
        return true;
    if (!cutTo(toHandle(handle_), *takeBackTo_))
        return false;
    size_ = *std::exchange(takeBackTo_, std::nullopt);
    return true;
}

void File::append(std::string_view bytes) {
    const HANDLE file = toHandle(handle_);
    if (!takeBack())
        throw failure("cannot write", path_);
    std::size_t written = 0;
    while (written < bytes.size()) {
        auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1 << 30));
        const auto fault = faults::next(Call::WRITE);
        if (fault && fault->partly)
            size = (size + 1) / 2;
        // At the end, whoever else writes the file.
        OVERLAPPED atEnd{};
        atEnd.Offset = atEnd.OffsetHigh = 0xFFFFFFFF;
        DWORD count = 0;
        const BOOL done =
            fault && !fault->partly ? failWith(fault->error) : WriteFile(file, &bytes[written], size, &count, &atEnd);
        if (done && count > 0) {
            written += count;
            continue;
        }
        const std::system_error error =
            done ? std::system_error(ERROR_DISK_FULL, std::system_category(), "cannot write " + toUtf8(path_))
                 : failure("cannot write", path_);
        LARGE_INTEGER end{};
        if (written > 0 &&
            (!GetFileSizeEx(file, &end) || !cutTo(file, static_cast<std::uint64_t>(end.QuadPart) - written)))
            takeBackTo_ = end.QuadPart > 0 ? static_cast<std::uint64_t>(end.QuadPart) - written : size_;
        throw error;
    }
    size_ += written;
}

File::Standing File::standing() const noexcept {
    BY_HANDLE_FILE_INFORMATION own{};
    if (faults::next(Call::CHECK) || !GetFileInformationByHandle(toHandle(handle_), &own))
        return Standing::UNKNOWN;
    if (own.nNumberOfLinks == 0)
        return Standing::DELETED;
    // Neither reading nor writing: it takes a file that another handle holds without sharing.
    const HANDLE named = CreateFileW(path_.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Standing::ELSEWHERE : Standing::UNKNOWN;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(named, &information);
    CloseHandle(named);
    if (!known)
        return Standing::UNKNOWN;
    return information.dwVolumeSerialNumber == own.dwVolumeSerialNumber &&
                   information.nFileIndexHigh == own.nFileIndexHigh && information.nFileIndexLow == own.nFileIndexLow
               ? Standing::IN_PLACE
               : Standing::ELSEWHERE;
}

void File::moveTo(const std::filesystem::path& to) {
    // Whole before it goes.
    if (!takeBack())
        throw failure("cannot write", path_);
    close();
    std::optional<std::system_error> refused;
    try {
        move(path_, to);
        path_ = to;
    } catch (const std::system_error& failure) {
        refused = failure;
    }
    // Opened again even when the rename failed: else the file would be lost to the log.
    const HANDLE file = openFile(path_);
    if (file != INVALID_HANDLE_VALUE)
        handle_ = reinterpret_cast<std::intptr_t>(file);
    if (refused)
        throw *refused;
    if (file == INVALID_HANDLE_VALUE)
        throw failure("cannot open", path_);
}

File openForAppending(const std::filesystem::path& path) {
    const std::filesystem::path target = rewrite::targetOf(path);
    requireRegularFile(path, Missing::ALLOWED);
    const HANDLE file = openFile(target);
    if (file == INVALID_HANDLE_VALUE)
        throw failure("cannot open", path);
    // A device (NUL, CON, a port) or a pipe that took the name since.
    try {
        reading::requireRegularFile(file, path);
    } catch (const std::system_error&) {
        CloseHandle(file);
        throw;
    }
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    return {reinterpret_cast<std::intptr_t>(file), target, static_cast<std::uint64_t>(size.QuadPart)};
}

void move(const std::filesystem::path& from, const std::filesystem::path& to) {
    const auto fault = faults::next(Call::RENAME);
    // A plain rename fails over an existing file here.
    if (!(fault ? failWith(fault->error) : MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)))
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "cannot rename " + toUtf8(from) + " to " + toUtf8(to));
}

} // namespace platform::logfile
