#pragma once

#include "agent/system/TaskScheduler.h"

namespace agent {

/// Halts the process instead of taking the components down: a card call or a dialog may block them for ever.
class ContextClosedHandler {
public:
    ContextClosedHandler(TaskScheduler& scheduler, std::function<void()> unregisterTrayIcons)
        : scheduler_(scheduler), unregisterTrayIcons_(std::move(unregisterTrayIcons)) {}

    /// Listens for the context-closed event.
    [[noreturn]] void onApplicationEvent() const;

private:
    TaskScheduler& scheduler_;
    std::function<void()> unregisterTrayIcons_;
};

} // namespace agent
