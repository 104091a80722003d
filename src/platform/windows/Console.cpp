#include "platform/Console.h"

#include "platform/Files.h"

#include <atomic>
#include <cstdint>
#include <windows.h>

namespace platform::console {
namespace {

HANDLE standardHandle(DWORD which) {
    if (!GetStdHandle(which))
        AllocConsole();
    return GetStdHandle(which);
}

std::optional<DWORD> modeOf(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) ? std::optional(mode) : std::nullopt;
}

} // namespace

bool isInteractive() {
    return modeOf(GetStdHandle(STD_INPUT_HANDLE)) && modeOf(GetStdHandle(STD_OUTPUT_HANDLE));
}

void write(std::string_view text) {
    const HANDLE output = standardHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    if (modeOf(output)) {
        const std::wstring wide = toPath(text).native();
        WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
        WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}

std::optional<char> readByte() {
    char byte = 0;
    DWORD count = 0;
    if (!ReadFile(standardHandle(STD_INPUT_HANDLE), &byte, 1, &count, nullptr) || count != 1)
        return std::nullopt;
    return byte;
}

namespace {

constexpr std::int64_t NONE = -1;
/// The mode of the living HiddenInput; there is at most one, since the console asks one question at a time.
std::atomic<std::int64_t> hiddenFrom = NONE;

} // namespace

void HiddenInput::restoreBeforeHalt() {
    if (const std::int64_t mode = hiddenFrom.exchange(NONE); mode != NONE)
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), static_cast<DWORD>(mode));
}

HiddenInput::HiddenInput() : previousMode_(modeOf(standardHandle(STD_INPUT_HANDLE))) {
    if (previousMode_) {
        hiddenFrom = static_cast<std::int64_t>(*previousMode_);
        SetConsoleMode(standardHandle(STD_INPUT_HANDLE), *previousMode_ & ~DWORD{ENABLE_ECHO_INPUT});
    }
}

HiddenInput::~HiddenInput() {
    if (previousMode_ && hiddenFrom.exchange(NONE) != NONE) {
        SetConsoleMode(standardHandle(STD_INPUT_HANDLE), *previousMode_);
        // The console hid the user's line end as well.
        write("\n");
    }
}

} // namespace platform::console
