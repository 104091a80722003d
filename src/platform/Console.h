#pragma once

#include <optional>
#include <string_view>

/// Questions on the standard input and output. On Windows, a process that has neither opens a console of its own.
namespace platform::console {

/// Whether both are a terminal.
bool isInteractive();
/// UTF-8, shown at once.
void write(std::string_view text);
/// Unbuffered, so that no copy of a PIN stays behind. Nothing at the end of the input.
std::optional<char> readByte();

/// While it lives, the terminal does not show what is typed.
class HiddenInput {
public:
    /// Gives the terminal back the mode that a living HiddenInput took from it: for a halt, which runs no destructor.
    static void restoreBeforeHalt();

    HiddenInput();
    HiddenInput(const HiddenInput&) = delete;
    ~HiddenInput();

private:
    /// Absent when the input is no terminal.
    std::optional<unsigned long> previousMode_;
};

} // namespace platform::console
