#include "platform/Process.h"

#include "platform/System.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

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
    for (const int signal : {SIGINT, SIGTERM})
        ::sigaction(signal, &action, nullptr);
}

} // namespace platform
