/*
 * Fills in the paths that depend on the installation folder, both in the loaded settings and in
 * application.yml. onApplicationEvent applies the fixed overrides, finds the folder, then updates
 * memory and file separately: the first serves this start, the second later ones. The file is
 * rewritten only if it reads back with the intended values, and a failure there is logged without
 * stopping the start. The path helpers give names with a leading separator, to be appended to the
 * folder.
 */
#include "agent/configuration/PropertiesConfiguration.h"

#include "agent/OrxAgentException.h"
#include "agent/configuration/I4jConfiguration.h"
#include "agent/configuration/Keys.h"
#include "platform/Files.h"
#include "support/Log.h"

#include <algorithm>

namespace agent {
namespace {

using support::orNull;
using support::replaceAll;

const support::Logger logger{"fr.dizirizadev.agent.configuration.PropertiesConfiguration"};

/// Between double quotes YAML would read the backslashes of a Windows path as escapes.
std::string replaceInYaml(std::string yaml, std::string_view placeholder, const std::string& path) {
    // The search resumes after the inserted path, so a placeholder inside a path is not expanded
    // again and the loop ends.
    for (std::size_t at = 0; (at = yaml.find(placeholder, at)) != yaml.npos;) {
        const std::string_view before = std::string_view(yaml).substr(0, at);
        // On the first line rfind gives npos, and adding 1 wraps it to 0, the start of the text.
        const std::string_view line = before.substr(before.rfind('\n') + 1);
        std::string written = path;
        // An odd number of quotes before the placeholder means that it stands inside a quoted
        // value. There C:\a is written as C:\\a between double quotes, and a single quote is
        // doubled between single ones.
        if (std::ranges::count(line, '"') % 2 == 1)
            written = replaceAll(replaceAll(path, "\\", "\\\\"), "\"", "\\\"");
        else if (std::ranges::count(line, '\'') % 2 == 1)
            written = replaceAll(path, "'", "''");
        yaml.replace(at, placeholder.size(), written);
        at += written.size();
    }
    return yaml;
}

/// Every other byte stays. Throws rather than give a text that would not read back as intended.
std::string withPaths(const std::string& file, std::string yaml, const support::TextMap& pathsByPlaceholder) {
    // Parsed before any replacement: these values, with the plain paths put in, are what the new
    // text must read back as.
    SettingsMap expected = SettingsFile::parse(file, yaml).values;
    for (const auto& [placeholder, path] : pathsByPlaceholder) {
        yaml = replaceInYaml(std::move(yaml), placeholder, path);
        for (auto& entry : expected)
            entry.second = replaceAll(entry.second, placeholder, path);
    }
    // Without quotes, a folder such as "/opt/a #1" would be cut at the '#', which starts a YAML
    // comment. The values then differ and the text is refused.
    if (SettingsFile::parse(file + ", with its paths filled in,", yaml).values != expected)
        throw OrxAgentException(file + " is left as it is: this installation folder needs quotes around the paths");
    return yaml;
}

} // namespace

void PropertiesConfiguration::onApplicationEvent(Settings& settings) const {
    logger.info("{}: {}", keys::CONFIG_LOCATION, orNull(settings.find(keys::CONFIG_LOCATION)));
    logger.info("logging.file.name: {}", orNull(settings.find(keys::LOG_FILE)));

    logger.info("Overriding container settings");
    // Comes first, so that the values filled in below are put on top of the fixed ones.
    for (const auto& [key, value] : OrvalaZuzerProperties::FIXED) {
        logger.debug("{}: {}", key, value);
        settings.putOverride(key, value);
    }

    support::ProcessProperties& properties = settings.properties();
    const std::string home = platform::toUtf8(I4jConfiguration::getOrvalaHome(properties));
    updatePropertiesInMemory(settings, home);
    updateApplicationYml(home);

    const support::Text runtime = properties.get(keys::RUNTIME_HOME);
    logger.info("{}: {}", keys::RUNTIME_HOME, orNull(runtime));
    // A value that is already set wins; otherwise the folder under the installation is used,
    // whether or not it exists.
    if (!runtime) {
        const std::string folder = platform::toUtf8(I4jConfiguration::getJREPath(properties));
        properties.set(keys::RUNTIME_HOME, folder);
        logger.info("{}: {}", keys::RUNTIME_HOME, folder);
    }
}

void PropertiesConfiguration::updatePropertiesInMemory(Settings& settings, const std::string& home) const {
    // With the home "/opt/orvala" on Linux, the first path is
    // "/opt/orvala/santesocial/cps/libcps3_pkcs11_lux.so".
    const std::pair<const char*, std::string> defaults[] = {{keys::CPS_MODULE_PATH, home + getCpsLibName()},
                                                            {keys::VITALE_LIB_FILE_PATH, home + getApiLecLibName()},
                                                            {keys::VITALE_INI_FILE_PATH, home + getApiLecIniName()}};
    for (const auto& [key, path] : defaults) {
        // A path set by the user is kept, and a missing file leaves the setting empty.
        if (settings.text(key).empty() && platform::pathExists(platform::toPath(path)))
            settings.putOverride(key, path);
    }
    // Unlike the libraries, the log file need not exist yet.
    if (settings.text(keys::LOG_FILE).empty()) {
        settings.putOverride(keys::LOG_FILE, getLogPath(home));
        logger.info("PUT logging.file.name : {}", getLogPath(home));
    }
}

void PropertiesConfiguration::updateApplicationYml(const std::string& home) const {
    const std::filesystem::path file = platform::toPath(home) / "application.yml";
    // Done before the check for the file, so leftovers go even when the file itself is missing.
    for (const std::filesystem::path& leftover : platform::removeLeftoversOfReplace(file, platform::processStartTime()))
        logger.info("Removed {}, left by a rewrite that was cut short", platform::toUtf8(leftover));
    if (!platform::pathExists(file)) {
        logger.warn("WARN : {} not found.", platform::toUtf8(file));
        return;
    }

    try {
        const std::string before = platform::readFile(file, platform::MAX_SETTINGS_FILE_SIZE);
        support::TextMap paths;
        // A path that names nothing would hide the middleware in the system's place at every later start, and the
        // process property that the placeholder reads.
        for (const auto& [placeholder, path] : {std::pair{"${vitale.libFilePath:}", home + getApiLecLibName()},
                                                {"${vitale.iniFilePath:}", home + getApiLecIniName()},
                                                {"${cps.module.path:}", home + getCpsLibName()}}) {
            // The note about a kept placeholder is logged only if the file really contains it.
            if (platform::pathExists(platform::toPath(path)))
                paths.emplace_back(placeholder, path);
            else if (before.find(placeholder) != before.npos)
                logger.info("INFO : {} is kept: {} does not exist", placeholder, path);
        }
        // Filled in without a check for existence, unlike the three above.
        paths.emplace_back("${orvala.logFilePath:./log/dizirizadev.log}", getLogPath(home));
        const std::string after = withPaths(platform::toUtf8(file), before, paths);
        // When nothing was replaced, the file is not written at all, so later starts normally
        // leave it alone.
        if (after != before)
            platform::replaceFile(file, after);

        logger.info("INFO : libFilePath {}{}", home, getApiLecLibName());
        logger.info("INFO : iniFilePath {}{}", home, getApiLecIniName());
        logger.info("INFO : cpsPath {}{}", home, getCpsLibName());
        if (after != before)
            logger.info("INFO : application yaml updated");
    } catch (const std::exception& failure) {
        // Ends here on purpose of the rule that the start goes on: an unreadable file, a refused
        // text or a failed write costs only the update, as the values in memory are already set.
        logger.error("ERROR : {}", support::describe(failure));
    }
}

std::string PropertiesConfiguration::getCpsLibName() const {
    const std::string folder = native("/santesocial/cps/");
    if (system_.isWindows())
        return folder + (system_.is32Bit ? "cps3_pkcs11_w32.dll" : "cps3_pkcs11_w64.dll");
    // Every system that is neither Windows nor macOS gets the Linux name; the 32-bit choice exists
    // for Windows alone.
    return folder + (system_.isMac() ? "libcps3_pkcs11_osx.dylib" : "libcps3_pkcs11_lux.so");
}

std::string PropertiesConfiguration::getApiLecLibName() const {
    const std::string folder = native("/santesocial/api_lec/");
    if (system_.isWindows())
        return folder + (system_.is32Bit ? "api_lec.dll" : "api_lec64.dll");
    return folder + (system_.isMac() ? "libapi_lec.dylib" : "libapileclux64.so");
}

std::string PropertiesConfiguration::getApiLecIniName() const {
    return native("/santesocial/api_lec/api_lec.ini");
}

std::string PropertiesConfiguration::getLogPath(const std::string& home) const {
    return home + native("/log/dizirizadev.log");
}

std::string PropertiesConfiguration::native(std::string_view path) const {
    // On Windows "/log/dizirizadev.log" becomes "\log\dizirizadev.log"; elsewhere the text stays
    // as it is.
    return replaceAll(path, "/", system_.isWindows() ? "\\" : "/");
}

} // namespace agent
