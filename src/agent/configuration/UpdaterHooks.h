#pragma once

#include "agent/configuration/I4jConfiguration.h"
#include "agent/system/LauncherRuntime.h"
#include "agent/system/OrxInstall4jUpdater.h"

namespace agent {

/// The updater hook of an agent started by an installer's launcher. The wiring uses the mock hook instead.
class I4jConfiguration::Launcher : public OrxInstall4jUpdater {
public:
    /// `exitProcess` is called on a thread of the runtime, when the updater needs the agent gone.
    Launcher(LauncherRuntime& runtime, std::function<void()> exitProcess);

    bool checkAndForceUpdate() override;
    /// To be called once every component is made.
    void onApplicationEvent() { hideSplashScreen(runtime_); }
    static void hideSplashScreen(LauncherRuntime& runtime);

private:
    void update();

    LauncherRuntime& runtime_;
    std::function<void()> exitProcess_;
};

} // namespace agent
