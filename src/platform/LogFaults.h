#pragma once

#include "platform/LogFile.h"

/// What the two halves of the log file's layer share, inside the platform layer: the faults that a test injects.
namespace platform::logfile::faults {

struct Fault {
    std::errc error;
    /// A write that does part of its work: it writes the first half of its bytes, and the next write fails.
    bool partly = false;
};

/// How the call is to fail, if a test makes it fail.
std::optional<Fault> next(Call call);

} // namespace platform::logfile::faults
