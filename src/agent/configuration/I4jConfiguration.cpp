/*
 * Locates the installation folder by looking for the agent's executable in a list of candidates.
 * The search is repeated at each call, so a changed property takes effect at once; only its
 * logging is limited, by a counter shared across calls.
 */
#include "agent/configuration/I4jConfiguration.h"

#include "agent/configuration/Keys.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "support/Log.h"

#include <atomic>

namespace agent {
namespace {

const support::Logger logger{"fr.dizirizadev.agent.configuration.I4jConfiguration"};

// Lets the first two searches log their candidates and keeps later ones quiet.
std::atomic<int> alreadyLog = 0;

} // namespace

std::string I4jConfiguration::executableName() {
    return platform::OperatingSystem::current().isWindows() ? "orvala-zuzer.exe" : "orvala-zuzer";
}

std::filesystem::path I4jConfiguration::getOrvalaHome(const support::ProcessProperties& properties) {
    const support::Text configured = properties.get(ORVALA_ZUZER_HOME);
    const support::Text current = platform::toUtf8(platform::absolutePath({}));
    const support::Text userDir = properties.get(keys::USER_DIR);
    // A link or a session start-up entry runs the agent from an unrelated working folder.
    const support::Text besideExecutable = platform::toUtf8(platform::executablePath().parent_path());

    if (alreadyLog < 2) {
        ++alreadyLog;
        logger.info("Répertoire d'installation : ");
        logger.info("System property ORVALA_ZUZER_HOME : {}", support::orNull(configured));
        logger.info("Current dir : {}", *current);
        logger.info("user dir : {}", support::orNull(userDir));
    }

    // Order is precedence: the configured folder wins, but only if it holds the executable. If it
    // does not, it is passed over without an error and the next candidate is tried.
    for (const support::Text& candidate : {configured, current, userDir, besideExecutable}) {
        if (candidate && platform::pathExists(platform::toPath(*candidate) / executableName()))
            return platform::absolutePath(platform::toPath(*candidate));
    }
    logger.info("Le dossier racine de la orvala n'a pas été détecté, vous devez le spécifié avec "
                "-DORVALA_ZUZER_HOME=xxx ");
    // The executable was not found here either, so callers get an absolute folder that may lack
    // the files they expect.
    return platform::toPath(*current);
}

std::filesystem::path I4jConfiguration::getJREPath(const support::ProcessProperties& properties) {
    // Not checked for existence.
    return getOrvalaHome(properties) / "jre";
}

} // namespace agent
