#pragma once

namespace agent {

/// The hook behind the tray's update item.
class OrxInstall4jUpdater {
public:
    virtual ~OrxInstall4jUpdater() = default;

    /// Whether an update was found and its installer started.
    virtual bool checkAndForceUpdate() = 0;
};

} // namespace agent
