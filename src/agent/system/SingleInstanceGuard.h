#pragma once

#include "platform/Process.h"

#include <ostream>

namespace agent {

/// The newest instance wins: it carries the settings of the link that has just been opened.
class SingleInstanceGuard {
public:
    SingleInstanceGuard(platform::ProcessTable& processes, std::ostream& console)
        : processes_(processes), console_(console) {}

    /// Never fails: an error is printed and the start goes on.
    void endOtherInstances();

private:
    void handleLine(const std::string& line);

    platform::ProcessTable& processes_;
    std::ostream& console_;
};

} // namespace agent
