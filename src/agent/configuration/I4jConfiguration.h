#pragma once

#include "support/ProcessProperties.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace agent {

class LauncherRuntime;
class OrxInstall4jUpdater;

/// What the installer gives the agent: its installation folder and its updater hooks.
class I4jConfiguration {
public:
    class Launcher;

    /// The process property that names the installation folder.
    static constexpr const char* ORVALA_ZUZER_HOME = "ORVALA_ZUZER_HOME";

    /// Also what marks the installation folder.
    static std::string executableName();

    /// The first folder that holds the agent's executable, else the working folder. Absolute, never cached.
    static std::filesystem::path getOrvalaHome(const support::ProcessProperties& properties);
    static std::filesystem::path getJREPath(const support::ProcessProperties& properties);

    // The hooks, in UpdaterHooks.h.
    static std::unique_ptr<OrxInstall4jUpdater> orxMockUpdater();
    static std::unique_ptr<Launcher> i4jLauncher(LauncherRuntime& runtime, std::function<void()> exitProcess);
};

} // namespace agent
