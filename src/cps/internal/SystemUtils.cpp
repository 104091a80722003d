/*
 * Works out which PKCS#11 library file to load: a configured path wins, completed with the
 * system's extension if it lacks one, and otherwise a fixed location is chosen by operating
 * system.
 */
#include "cps/internal/SystemUtils.h"

#include "support/Log.h"

namespace cps::internal {
namespace {

const support::Logger logger{"fr.dizirizadev.cps.internal.SystemUtils"};

} // namespace

std::string SystemUtils::getLibPath(const support::Text& path) const {
    logger.info("Path init = {}", support::orNull(path));
    logger.info("OS name = {}", system_.lowerCaseName());
    if (!path || support::trim(*path).empty())
        return defaultLibPath();
    const std::string extension = '.' + getLibExtension();
    // The extension counts wherever it stands in the path: with "so", "/opt/libx.so.2" is kept as
    // it is, while "/opt/libx" becomes "/opt/libx.so".
    return support::contains(*path, extension) ? *path : *path + extension;
}

std::string SystemUtils::defaultLibPath() const {
    if (isMacOSX() || isMac())
        return "/usr/local/lib/libcps3_pkcs11_osx.dylib";
    if (isLinux())
        return "/usr/local/galss/libcps_pkcs11_lux.so";
    if (isWindows()) {
        return support::orNull(platform::environmentVariable("WINDIR")) +
               (isX86Architecture() ? R"(\SysWOW64\cps3_pkcs11_w32.dll)" : R"(\System32\cps3_pkcs11_w64.dll)");
    }
    // A bare file name, with no directory, for a system that none of the tests above recognises.
    return "cps3_pkcs11_w64." + getLibExtension();
}

} // namespace cps::internal
