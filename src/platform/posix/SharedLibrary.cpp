#include "platform/SharedLibrary.h"

#include "platform/Files.h"

#include <dlfcn.h>
#include <stdexcept>

namespace platform {

SharedLibrary::SharedLibrary(const std::filesystem::path& path) {
    // The loader would wait for ever on a FIFO.
    requireRegularFile(path);
    handle_ = ::dlopen(absolutePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        throw std::runtime_error(::dlerror());
}

SharedLibrary::Symbol SharedLibrary::symbol(const char* name) const {
    return reinterpret_cast<Symbol>(::dlsym(handle_, name));
}

} // namespace platform
