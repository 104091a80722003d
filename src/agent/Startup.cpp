/*
 * Turns the command line and a launch link into process properties, prints a diagnostic and
 * proposes default settings. run parses first, so that the diagnostic and the search for files see
 * the properties that the arguments set. endOtherInstances is a separate, later step: it takes the
 * start lock, which stays held after it returns. Arguments are echoed through helpers that mask
 * credentials, then through escapeControls.
 */
#include "agent/Startup.h"

#include "agent/configuration/I4jConfiguration.h"
#include "agent/configuration/Keys.h"
#include "agent/configuration/PropertiesConfiguration.h"
#include "agent/system/SingleInstanceGuard.h"
#include "platform/Files.h"
#include "support/Secret.h"
#include "support/Url.h"

#include <algorithm>

namespace agent {
namespace {

using support::escapeControls;
using support::orNull;
using support::trim;

constexpr std::string_view LINK_PREFIX = "orx://";
constexpr std::string_view PROPERTY_PREFIX = "-D";

// The scheme must be in lower case here, while parseArgs stops at it in any case. A line break
// anywhere disqualifies the argument.
bool isLink(std::string_view argument) {
    return argument.starts_with(LINK_PREFIX) && argument.find_first_of("\r\n") == argument.npos;
}

/// Longer than a start that waits for the port of an instance it has ended.
constexpr std::chrono::seconds START_LOCK_PATIENCE{20};

/// By its end, whatever its case and trailing punctuation, so that the key of a mistyped link or of a placeholder is
/// caught too.
bool isCredential(std::string_view key) {
    const std::string name = support::toLower(key);
    // "Auth.Password} " is cut to "auth.password" and matches; a key of punctuation alone becomes
    // empty and does not.
    const std::size_t end = name.find_last_not_of(" \t!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
    const std::string_view significant = std::string_view(name).substr(0, end == name.npos ? 0 : end + 1);
    return significant.ends_with("password") || significant.ends_with("auth.basic");
}

std::string shownValue(std::string_view key, std::string_view value) {
    return isCredential(key) ? std::string(support::MASK) : support::withoutUserInfo(value);
}

// Tries each '=' in turn as the end of the key: "-Da=password=x" passes at "-Da", then is masked
// after "-Da=password=". All that follows the matching '=' is hidden, further pairs included.
std::string shownPair(std::string_view pair) {
    for (std::size_t equals = pair.find('='); equals != pair.npos; equals = pair.find('=', equals + 1)) {
        if (isCredential(pair.substr(0, equals)))
            return std::string(pair.substr(0, equals + 1)).append(support::MASK);
    }
    return support::withoutUserInfo(pair);
}

std::string shownArgument(std::string_view argument) {
    // An option is kept whole, because '&' can be part of its value: if it were cut there, the
    // rest of a password would be shown.
    if (argument.starts_with('-'))
        return shownPair(argument);
    std::string shown;
    for (const std::string_view piece : support::split(argument, '&'))
        shown += shownPair(piece) + '&';
    shown.pop_back();
    return shown;
}

} // namespace

SettingsMap Startup::run(const std::vector<std::string>& arguments) {
    parseArgs(arguments);
    printDiagnostic(arguments);
    SettingsMap defaults = proposeDefaults();
    console_.flush();
    return defaults;
}

void Startup::endOtherInstances(std::uint16_t port) {
    // Only the exact text "false" opts out; an unset property means that the others are ended.
    if (properties_.get(keys::SINGLE_INSTANCE) == "false") {
        console_ << "Multiple instance\n";
    } else {
        try {
            // Held in a member so that the lock outlives this call. Failing to get it is only
            // reported, whereas a failure to end the others reaches the caller.
            startLock_.emplace(START_LOCK_PATIENCE);
        } catch (const std::exception& failure) {
            console_ << "Starting without the start lock: " << failure.what() << '\n';
        }
        try {
            SingleInstanceGuard(processes_, console_).endOtherInstances(port);
        } catch (...) {
            console_.flush();
            throw;
        }
    }
    console_.flush();
}

void Startup::parseArgs(const std::vector<std::string>& arguments) {
    for (const std::string_view argument : arguments) {
        // A quote in a link can split it into several arguments, so nothing after a link is trusted.
        if (support::toLower(argument).starts_with("orx:"))
            break;
        // "-Da=b=c" sets a to "b=c". The prefix holds no '=', so the part before the first one is
        // at least as long as the prefix, and cutting the prefix off stays in range.
        if (const std::size_t equals = argument.find('=');
            argument.starts_with(PROPERTY_PREFIX) && equals != argument.npos) {
            properties_.set(std::string(argument.substr(0, equals).substr(PROPERTY_PREFIX.size())),
                            std::string(argument.substr(equals + 1)));
        }
    }
    // Comes after the loop, so the link's values are set after those of the options.
    if (const auto link = std::ranges::find_if(arguments, isLink); link != arguments.end())
        applyLink(*link);
}

void Startup::applyLink(std::string_view link) {
    console_ << "launch with URL " << escapeControls(shownArgument(link)) << '\n';

    const std::size_t mark = link.find('?');
    for (const std::string_view piece : support::split(mark == link.npos ? link : link.substr(mark + 1), '&')) {
        const std::vector<std::string_view> parts = support::split(piece, '=');
        const std::string key(trim(parts.front()));
        if (parts.size() < 2 || key.empty())
            continue;
        // Checked after trimming, in the very form in which it is set, so that the key allowed and
        // the key written cannot differ.
        if (!keys::isOpenToLinks(key)) {
            console_ << "refused in a launch link : " << escapeControls(key) << '\n';
            continue;
        }
        const std::string value(trim(parts[1]));
        properties_.set(key, value, support::ProcessProperties::Source::LINK);
        console_ << "set property " << escapeControls(key) << " : " << escapeControls(shownValue(key, value)) << '\n';
    }
}

void Startup::printDiagnostic(const std::vector<std::string>& arguments) {
    console_ << "current path : " << platform::toUtf8(platform::absolutePath({})) << '\n'
             << "user dir : " << orNull(properties_.get(keys::USER_DIR)) << '\n'
             << "user home : " << orNull(properties_.get(keys::USER_HOME)) << '\n'
             << "http.proxyHost : " << orNull(properties_.get(keys::PROXY_HOST)) << '\n'
             << "http.proxyPort : " << orNull(properties_.get(keys::PROXY_PORT)) << '\n'
             << "args : ";
    for (const std::string& argument : arguments)
        console_ << escapeControls(shownArgument(argument));
    console_ << std::endl;
}

SettingsMap Startup::proposeDefaults() {
    // Depends on the parsed arguments, since one of them can name the installation folder.
    const std::filesystem::path home = I4jConfiguration::getOrvalaHome(properties_);
    const std::pair<const char*, std::string> candidates[] = {
        {keys::CONFIG_LOCATION, platform::toUtf8(home / "application.yml")},
        {keys::LOG_FILE, PropertiesConfiguration().getLogPath(platform::toUtf8(home))}};

    SettingsMap defaults;
    for (const auto& [key, file] : candidates) {
        const bool exists = platform::pathExists(platform::toPath(file));
        if (exists)
            defaults[key] = file;
        console_ << key << " :" << (exists ? file : "null") << '\n';
    }
    return defaults;
}

} // namespace agent
