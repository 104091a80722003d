#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

/// The addresses on which the local endpoint listens.
enum class Loopback { IPv4, IPv6 };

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
    /// Whether the process listens on this TCP port, on any address of the loopback's family.
    virtual bool listensOn(std::int64_t id, Loopback loopback, std::uint16_t port) = 0;
};

/// Why this process could not listen on the port of the loopback now: std::errc::address_in_use when a socket holds
/// it. No error when it could, or when the system has no such loopback.
std::error_code localPortRefusal(Loopback loopback, std::uint16_t port);

/// Lets one start of this executable at a time, for this user, go from the listing of the other instances to holding
/// its port. Released when destroyed, and by the system whichever way the process ends.
class StartLock {
public:
    /// Waits at most `patience` for the lock. Throws std::system_error when it cannot have it.
    explicit StartLock(std::chrono::milliseconds patience);
    ~StartLock();
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

private:
    std::intptr_t handle_;
};

/// The same for every process of one executable file, and a plain file name.
std::string startLockName();

/// First thing in `main`: what a process started by a bare launcher lacks. The standard streams that are closed
/// are opened on the null device, so that no file opened later takes their place; a file-size limit makes a write
/// fail as a full disk does, rather than end the process.
void prepareProcess();

/// The arguments after the program name, as UTF-8.
std::vector<std::string> launchArguments(int argc, char** argv);

/// Calls `handler`, on a thread of its own, when the system or the terminal asks the process to end.
void onTerminationRequest(std::function<void()> handler);

} // namespace platform
