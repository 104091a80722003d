#pragma once

#include "platform/Process.h"

#include <ostream>

namespace agent {

/// The newest instance wins: it carries the settings of the link that has just been opened.
class SingleInstanceGuard {
public:
    SingleInstanceGuard(platform::ProcessTable& processes, std::ostream& console)
        : processes_(processes), console_(console) {}

    /// An error is printed and the start goes on, but for a `port` that this start cannot have, even once the others
    /// have ended: then it throws and ends none, so that the running agent stays. 0 asks for none.
    void endOtherInstances(std::uint16_t port);

private:
    void checkPort(std::uint16_t port, const std::vector<std::string>& listing);
    void handleLine(const std::string& line);

    platform::ProcessTable& processes_;
    std::ostream& console_;
};

} // namespace agent
