#pragma once

#include <filesystem>

namespace platform {

/// A shared library that stays loaded until the process ends: card middleware starts threads and registers exit
/// handlers of its own, so unloading it is never safe.
class SharedLibrary {
public:
    /// A relative path is taken from the working folder, never from the loader's search path. Throws at once
    /// std::system_error with requireRegularFile's reason, or std::runtime_error naming the file for one shorter than
    /// its headers say; else std::runtime_error with the loader's message (on Windows std::system_error naming the
    /// file).
    explicit SharedLibrary(const std::filesystem::path& path);

    /// The exported function of that name, or null.
    template <class FunctionPointer>
    FunctionPointer function(const char* name) const {
        return reinterpret_cast<FunctionPointer>(symbol(name));
    }

private:
    using Symbol = void (*)();
    Symbol symbol(const char* name) const;

    void* handle_ = nullptr;
};

} // namespace platform
