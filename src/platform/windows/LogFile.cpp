#include "platform/LogFile.h"

#include "platform/Files.h"
#include "platform/Reading.h"

#include <fcntl.h>
#include <io.h>
#include <system_error>
#include <windows.h>

namespace platform::logfile {

std::FILE* openForAppending(const std::filesystem::path& path) {
    requireRegularFile(path, Missing::ALLOWED);
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "cannot open " + toUtf8(path));
    // A device (NUL, CON, a port) or a pipe that took the name since.
    try {
        reading::requireRegularFile(file, path);
    } catch (const std::system_error&) {
        CloseHandle(file);
        throw;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_APPEND | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(file);
        throw std::system_error(std::make_error_code(std::errc::too_many_files_open), "cannot open " + toUtf8(path));
    }
    std::FILE* const stream = _fdopen(descriptor, "ab");
    if (!stream) {
        _close(descriptor);
        throw std::system_error(std::make_error_code(std::errc::not_enough_memory), "cannot open " + toUtf8(path));
    }
    return stream;
}

void move(const std::filesystem::path& from, const std::filesystem::path& to) {
    // A plain rename fails over an existing file here.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "cannot rename " + toUtf8(from) + " to " + toUtf8(to));
}

} // namespace platform::logfile
