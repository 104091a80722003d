#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

/// The running processes of one executable. Failures are std::system_error.
class ProcessTable {
public:
    static ProcessTable& system();
    virtual ~ProcessTable() = default;

    virtual std::int64_t currentId() = 0;
    /// In the layout of Windows' tasklist: a line about a process starts with its image name and its id. On POSIX,
    /// only the processes of this user that run this very executable.
    virtual std::vector<std::string> list(const std::string& imageName) = 0;
    /// Ends the process by force, without waiting for it.
    virtual void terminate(std::int64_t id) = 0;
};

/// The arguments after the program name, as UTF-8.
std::vector<std::string> launchArguments(int argc, char** argv);

/// Calls `handler`, on a thread of its own, when the system or the terminal asks the process to end.
void onTerminationRequest(std::function<void()> handler);

} // namespace platform
