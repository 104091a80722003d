#include "platform/System.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform {

std::string osName() {
    utsname system{};
    ::uname(&system);
    const std::string name = system.sysname;
    return name == "Darwin" ? "Mac OS X" : name;
}

std::optional<std::string> environmentVariable(const std::string& name) {
    if (const char* value = std::getenv(name.c_str()))
        return value;
    return std::nullopt;
}

std::filesystem::path userHome() {
    if (const auto home = environmentVariable("HOME"); home && !home->empty())
        return *home;
    const passwd* user = ::getpwuid(::getuid());
    return user ? user->pw_dir : "/";
}

std::filesystem::path executablePath() {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored);
}

} // namespace platform
