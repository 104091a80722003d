#include "platform/Console.h"

#include <cerrno>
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

HiddenInput::HiddenInput() {
    if (termios terminal{}; ::tcgetattr(STDIN_FILENO, &terminal) == 0) {
        previousMode_ = terminal.c_lflag;
        terminal.c_lflag = (terminal.c_lflag & ~tcflag_t{ECHO}) | ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &terminal);
    }
}

HiddenInput::~HiddenInput() {
    if (termios terminal{}; previousMode_ && ::tcgetattr(STDIN_FILENO, &terminal) == 0) {
        terminal.c_lflag = static_cast<tcflag_t>(*previousMode_);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &terminal);
    }
}

} // namespace platform::console
