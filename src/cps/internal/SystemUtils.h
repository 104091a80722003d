#pragma once

#include "platform/System.h"
#include "support/Text.h"

namespace cps::internal {

/// Where the CPS middleware's PKCS#11 module lies on a system.
class SystemUtils {
public:
    explicit SystemUtils(platform::OperatingSystem system = platform::OperatingSystem::current())
        : system_(std::move(system)) {}

    /// The configured path, completed with the library extension, or the system's default when it is absent or blank.
    std::string getLibPath(const support::Text& path) const;

    std::string getLibExtension() const { return system_.libraryExtension(); }
    bool isLinux() const { return system_.isLinux(); }
    bool isMacOSX() const { return system_.nameContains("mac os x"); }
    bool isMac() const { return !isMacOSX() && system_.isMac(); }
    bool isWindows() const { return system_.isWindows(); }
    bool isX86Architecture() const { return system_.is32Bit; }

private:
    std::string defaultLibPath() const;

    platform::OperatingSystem system_;
};

} // namespace cps::internal
