#pragma once

#include "agent/ApplicationContext.h"

#include <chrono>
#include <thread>

namespace agent {

class ShutdownManager {
public:
    explicit ShutdownManager(const ApplicationContext& context) : context_(context) {}

    /// Does not return: closing the context halts the process.
    void performShutdown() const {
        // Lets the desktop take the tray icon away.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        context_.close();
    }

private:
    const ApplicationContext& context_;
};

} // namespace agent
