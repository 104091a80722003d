#include "platform/SharedLibrary.h"

#include "platform/Files.h"

#include <system_error>
#include <windows.h>

namespace platform {

// The altered search path lets a library find its own dependencies in its folder.
SharedLibrary::SharedLibrary(const std::filesystem::path& path) {
    requireRegularFile(path);
    handle_ = LoadLibraryExW(absolutePath(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!handle_) {
        const auto error = static_cast<int>(GetLastError());
        throw std::system_error(error, std::system_category(), toUtf8(path));
    }
}

SharedLibrary::Symbol SharedLibrary::symbol(const char* name) const {
    return reinterpret_cast<Symbol>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

} // namespace platform
