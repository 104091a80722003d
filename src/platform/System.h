#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// What default paths depend on. A value, so that the rules of every system can be tested on any of them.
struct OperatingSystem {
    std::string name;     ///< "Windows", "Linux", "Mac OS X", ...
    bool is32Bit = false; ///< Of the process, not of the machine.

    static const OperatingSystem& current();

    std::string lowerCaseName() const;
    bool nameContains(std::string_view lowerCaseText) const;
    bool isWindows() const { return lowerCaseName().starts_with("windows"); }
    bool isLinux() const { return nameContains("linux"); }
    bool isMac() const { return nameContains("mac"); }
    /// Without the dot.
    std::string libraryExtension() const { return isWindows() ? "dll" : isMac() ? "dylib" : "so"; }
};

std::string osName();
std::optional<std::string> environmentVariable(const std::string& name);
std::filesystem::path userHome();

/// The running executable, or the empty path when the system does not tell.
std::filesystem::path executablePath();

} // namespace platform
