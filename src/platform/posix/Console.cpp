#include "platform/Console.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace platform::console {

bool isInteractive() {
    return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
}

void write(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::optional<char> readByte() {
    char byte = 0;
    ssize_t count = 0;
    do {
        count = ::read(STDIN_FILENO, &byte, 1);
    } while (count < 0 && errno == EINTR);
    return count == 1 ? std::optional(byte) : std::nullopt;
}

namespace {

constexpr std::int64_t NONE = -1;
/// The mode of the living HiddenInput; there is at most one, since the console asks one question at a time.
std::atomic<std::int64_t> hiddenFrom = NONE;

void setMode(unsigned long mode) {
    if (termios terminal{}; ::tcgetattr(STDIN_FILENO, &terminal) == 0) {
        terminal.c_lflag = static_cast<tcflag_t>(mode);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &terminal);
    }
}

} // namespace

void HiddenInput::restoreBeforeHalt() {
    if (const std::int64_t mode = hiddenFrom.exchange(NONE); mode != NONE)
        setMode(static_cast<unsigned long>(mode));
}

HiddenInput::HiddenInput() {
    if (termios terminal{}; ::tcgetattr(STDIN_FILENO, &terminal) == 0) {
        previousMode_ = terminal.c_lflag;
        hiddenFrom = static_cast<std::int64_t>(*previousMode_);
        terminal.c_lflag = (terminal.c_lflag & ~tcflag_t{ECHO}) | ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &terminal);
    }
}

// Unless a halt gave the mode back already.
HiddenInput::~HiddenInput() {
    restoreBeforeHalt();
}

} // namespace platform::console
