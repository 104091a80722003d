#include "platform/Process.h"

#include "platform/System.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace platform {
namespace {

bool runsAsThisUser(const fs::path& process) {
    struct stat status {};
    return ::stat(process.c_str(), &status) == 0 && status.st_uid == ::geteuid();
}

bool runs(const fs::path& process, const std::string& executable) {
    std::error_code gone;
    const std::string image = fs::read_symlink(process / "exe", gone);
    // An instance started before an upgrade runs a file that was replaced since.
    return !gone && (image == executable || image == executable + " (deleted)");
}

/// The sockets that listen on the port, as their links in /proc/<id>/fd read, from the kernel's table of the family.
std::vector<std::string> listeningSockets(Loopback loopback, std::uint16_t port) {
    constexpr std::string_view LISTENING = "0A";
    std::ifstream table(loopback == Loopback::IPv4 ? "/proc/net/tcp" : "/proc/net/tcp6");
    std::vector<std::string> sockets;
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, user, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> user >> timeout >> inode;
        // The local address is written ADDRESS:PORT, in hexadecimal.
        const std::size_t colon = local.rfind(':');
        if (state == LISTENING && colon != local.npos && std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port)
            sockets.push_back("socket:[" + inode + "]");
    }
    return sockets;
}

/// Only the user can change what is in it.
bool isPrivateFolder(const fs::path& folder) {
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

/// XDG_RUNTIME_DIR, else a folder of the user's own in the temporary folder.
fs::path runtimeFolder() {
    if (const auto folder = environmentVariable("XDG_RUNTIME_DIR"); folder && fs::path(*folder).is_absolute()) {
        if (isPrivateFolder(*folder))
            return *folder;
    }
    const fs::path own = fs::temp_directory_path() / ("orvala-zuzer-" + std::to_string(::geteuid()));
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), own.string());
    if (!isPrivateFolder(own))
        throw std::system_error(EPERM, std::generic_category(), own.string() + " is not a folder of this user alone");
    return own;
}

class ProcFileSystem final : public ProcessTable {
public:
    std::int64_t currentId() override { return ::getpid(); }

    std::vector<std::string> list(const std::string& imageName) override {
        const std::string executable = executablePath();
        std::vector<std::string> lines;
        for (const fs::path& process : fs::directory_iterator("/proc")) {
            const std::string id = process.filename();
            if (id.find_first_not_of("0123456789") == id.npos && runsAsThisUser(process) && runs(process, executable))
                lines.push_back(imageName + ' ' + id);
        }
        return lines;
    }

    void terminate(std::int64_t id) override { ::kill(static_cast<pid_t>(id), SIGKILL); }

    bool listensOn(std::int64_t id, Loopback loopback, std::uint16_t port) override {
        const std::vector<std::string> sockets = listeningSockets(loopback, port);
        if (sockets.empty())
            return false;
        std::error_code error;
        for (auto file = fs::directory_iterator("/proc/" + std::to_string(id) + "/fd", error);
             !error && file != fs::directory_iterator(); file.increment(error)) {
            std::error_code closed;
            if (const fs::path target = fs::read_symlink(file->path(), closed);
                !closed && std::ranges::find(sockets, target.string()) != sockets.end())
                return true;
        }
        return false;
    }
};

int terminationPipe[2];

void wakeTerminationThread(int) {
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], "", 1);
    errno = saved;
}

} // namespace

ProcessTable& ProcessTable::system() {
    static ProcFileSystem table;
    return table;
}

std::error_code localPortRefusal(Loopback loopback, std::uint16_t port) {
    const bool v6 = loopback == Loopback::IPv6;
    const int probe = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return v6 && errno == EAFNOSUPPORT ? std::error_code() : std::error_code(errno, std::generic_category());
    // As the endpoint's listener does: the connections of an instance that has ended do not hold the port.
    const int on = 1;
    ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    int refusal = 0;
    if (v6) {
        ::setsockopt(probe, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        if (::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            refusal = errno == EADDRNOTAVAIL ? 0 : errno;
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            refusal = errno;
    }
    ::close(probe);
    return refusal == 0 ? std::error_code() : std::error_code(refusal, std::generic_category());
}

StartLock::StartLock(std::chrono::milliseconds patience) {
    const fs::path file = runtimeFolder() / (startLockName() + ".lock");
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw std::system_error(errno, std::generic_category(), file.string());
    // flock, not a record lock: closing another descriptor of the same file would let go of a record lock.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if ((error != EWOULDBLOCK && error != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            ::close(descriptor);
            throw std::system_error(error == EWOULDBLOCK ? ETIMEDOUT : error, std::generic_category(), file.string());
        }
        std::this_thread::sleep_for(20ms);
    }
    handle_ = descriptor;
}

StartLock::~StartLock() {
    ::close(static_cast<int>(handle_));
}

void prepareProcess() {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        // Takes the lowest free number, which is the stream's own: those before it are open by now.
        if (::fcntl(stream, F_GETFD) < 0 && errno == EBADF) {
            [[maybe_unused]] const int opened = ::open("/dev/null", O_RDWR);
        }
    }
    ::signal(SIGXFSZ, SIG_IGN);
}

std::vector<std::string> launchArguments(int argc, char** argv) {
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

void onTerminationRequest(std::function<void()> handler) {
    if (::pipe(terminationPipe) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    for (const int end : terminationPipe)
        ::fcntl(end, F_SETFD, FD_CLOEXEC);

    std::thread([handler = std::move(handler)] {
        char byte = 0;
        while (::read(terminationPipe[0], &byte, 1) < 0 && errno == EINTR) {
        }
        handler();
    }).detach();

    // One shot: should the orderly stop hang, the same signal again ends the process.
    struct sigaction action {};
    action.sa_handler = wakeTerminationThread;
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_RESTART);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace platform
