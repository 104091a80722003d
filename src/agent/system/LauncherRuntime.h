#pragma once

#include "support/Error.h"

#include <functional>

namespace agent {

/// What the agent needs of the runtime that an installer ships with its launcher.
class LauncherRuntime {
public:
    /// The failures that the agent expects of the runtime.
    class Failure : public support::Error {
        using Error::Error;
    };
    class IoFailure : public Failure {
        using Failure::Failure;
    };
    class Cancelled : public Failure {
        using Failure::Failure;
    };

    enum class DisplayMode { GUI, CONSOLE, UNATTENDED };

    struct UpdateDescriptor {
        /// The versions on offer.
        std::vector<std::string> entries{};
        /// The one that applies to this installation.
        support::Text possibleUpdateEntry{};
    };

    /// Called later, on threads of the runtime.
    struct Callback {
        std::function<void(int exitValue)> exited;
        std::function<void()> prepareShutdown;
    };

    virtual ~LauncherRuntime() = default;

    /// A variable fixed when the installer was built.
    virtual support::Text getCompilerVariable(const std::string& name) = 0;
    /// Raises IoFailure or Cancelled.
    virtual UpdateDescriptor getUpdateDescriptor(const support::Text& url, DisplayMode mode) = 0;
    /// Starts an application of the installation, without arguments, and does not wait for it. Raises IoFailure.
    virtual void launchApplication(const std::string& id, Callback callback) = 0;
    /// Raises IoFailure when the splash screen cannot be reached.
    virtual void hideSplashScreen() = 0;
};

/// For an agent that no launcher started: never an update, no splash screen.
class NullLauncherRuntime : public LauncherRuntime {
public:
    support::Text getCompilerVariable(const std::string&) override { return std::nullopt; }
    UpdateDescriptor getUpdateDescriptor(const support::Text&, DisplayMode) override { return {}; }
    void launchApplication(const std::string& id, Callback) override {
        throw IoFailure("No launcher runtime to start the application " + id);
    }
    void hideSplashScreen() override {}
};

} // namespace agent
