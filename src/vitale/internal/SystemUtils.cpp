#include "vitale/internal/SystemUtils.h"

#include "platform/Files.h"
#include "support/Log.h"
#include "support/Mutex.h"
#include "vitale/VitaleException.h"

namespace vitale::internal {
namespace {

using model::CodeErreur;
using platform::OperatingSystem;

const support::Logger logger{"fr.dizirizadev.vitale.internal.SystemUtils"};

/// Set at start-up, and read by whichever thread makes the first library call.
struct {
    support::Mutex mutex;
    support::Text path GUARDED_BY(mutex);
} configured;

support::Text readConfiguredPath() {
    const support::MutexLock lock(configured.mutex);
    return configured.path;
}

bool isUnix(const OperatingSystem& system) {
    constexpr std::array NAMES{"aix", "freebsd", "hp-ux", "linux", "mac os x", "openunix", "solaris", "sunos"};
    return std::any_of(NAMES.begin(), NAMES.end(), [&](const char* name) { return system.nameContains(name); });
}

std::string santeSocialFolder(const std::string& rootVariable) {
    return support::orNull(platform::environmentVariable(rootVariable)) + "\\santesocial\\";
}

} // namespace

void SystemUtils::setPath(std::string path) {
    const support::MutexLock lock(configured.mutex);
    configured.path = std::move(path);
}

std::string SystemUtils::getLibPath(const OperatingSystem& system) {
    const support::Text configuredPath = readConfiguredPath();
    logger.info("Path init = {}", support::orNull(configuredPath));
    logger.info("OS name = {}", system.lowerCaseName());

    const std::string extension = '.' + system.libraryExtension();
    if (configuredPath && !configuredPath->empty())
        return support::contains(*configuredPath, extension) ? *configuredPath : *configuredPath + extension;

    const std::string ending = (system.is32Bit ? "" : "64") + extension;
    if (system.isMac())
        return "/usr/local/lib/libapi_lec.dylib";
    if (system.isLinux())
        return "/opt/santesocial/api_lec/lib/libapileclux" + ending;
    if (system.isWindows())
        return santeSocialFolder("PROGRAMFILES") + "api_lec\\api_lec" + ending;
    return "api_lec" + extension;
}

std::string SystemUtils::getModulePath(const OperatingSystem& system) {
    if (system.isWindows())
        return santeSocialFolder("ALLUSERSPROFILE") + (system.is32Bit ? "api_lec\\" : "api_lec64\\");
    if (system.isMac())
        return "/Library/Application Support/santesocial/apilec/";
    if (isUnix(system))
        return "/etc/opt/santesocial/api_lec/";
    throw VitaleException(CodeErreur::ERR_INIT_FICHIER);
}

std::string SystemUtils::toModulePath(const std::string& iniFilePath, const OperatingSystem& system) {
    if (!support::contains(iniFilePath, "."))
        return iniFilePath;
    return iniFilePath.substr(0, iniFilePath.find_last_of(system.isWindows() ? "\\/" : "/") + 1);
}

IJNApiLec SystemUtils::declarationInstance() {
    try {
        return IJNApiLec(platform::SharedLibrary(platform::toPath(getLibPath())));
    } catch (const std::exception& failure) {
        logger.error("{}", failure.what());
        throw VitaleException(fmt::format("{} - {}", CodeErreur::ERR_INIT_LIB.label, getLibPath()),
                              CodeErreur::ERR_INIT_LIB);
    }
}

} // namespace vitale::internal
