#include "agent/configuration/UpdaterHooks.h"

#include "support/Log.h"
#include "support/Url.h"

namespace agent {
namespace {

const support::Logger logger{"fr.dizirizadev.agent.configuration.I4jConfiguration"};

constexpr const char* UPDATER_APPLICATION = "1116";

class MockUpdater : public OrxInstall4jUpdater {
public:
    bool checkAndForceUpdate() override {
        logger.debug("checkAndForceUpdate");
        return false;
    }
};

support::Text readVariable(LauncherRuntime& runtime, const std::string& name) {
    support::Text value = runtime.getCompilerVariable(name);
    logger.info("check for update : {}", support::withoutUserInfo(support::orNull(value)));
    return value;
}

void warnOf(const LauncherRuntime::Failure& failure) {
    logger.warn("{}", support::withoutUserInfo(failure.what()));
}

} // namespace

std::unique_ptr<OrxInstall4jUpdater> I4jConfiguration::orxMockUpdater() {
    return std::make_unique<MockUpdater>();
}

std::unique_ptr<I4jConfiguration::Launcher> I4jConfiguration::i4jLauncher(LauncherRuntime& runtime,
                                                                          std::function<void()> exitProcess) {
    return std::make_unique<Launcher>(runtime, std::move(exitProcess));
}

I4jConfiguration::Launcher::Launcher(LauncherRuntime& runtime, std::function<void()> exitProcess)
    : runtime_(runtime), exitProcess_(std::move(exitProcess)) {}

bool I4jConfiguration::Launcher::checkAndForceUpdate() {
    try {
        readVariable(runtime_, "sys.env");
        const support::Text url = readVariable(runtime_, "sys.updatesUrl");
        const auto descriptor = runtime_.getUpdateDescriptor(url, LauncherRuntime::DisplayMode::GUI);
        logger.debug("descriptor : {}", descriptor.entries.size());
        if (descriptor.possibleUpdateEntry) {
            update();
            return true;
        }
        logger.info("no need to update");
    } catch (const LauncherRuntime::Failure& failure) {
        warnOf(failure);
    }
    return false;
}

void I4jConfiguration::Launcher::update() {
    const auto exited = [](int) { logger.info("####### update finished"); };
    const auto prepareShutdown = [exitProcess = exitProcess_] {
        logger.info("####### prepare shutdown");
        exitProcess();
    };
    try {
        runtime_.launchApplication(UPDATER_APPLICATION, {exited, prepareShutdown});
    } catch (const LauncherRuntime::IoFailure& failure) {
        warnOf(failure);
    }
}

void I4jConfiguration::Launcher::hideSplashScreen(LauncherRuntime& runtime) {
    logger.info("splash screen hide");
    try {
        runtime.hideSplashScreen();
    } catch (const LauncherRuntime::IoFailure&) {
        // Then there is none to hide.
    }
}

} // namespace agent
