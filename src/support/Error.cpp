#include "support/Error.h"

#include <fmt/core.h>

namespace support {
namespace {

StackFrame frameOf(const Origin& origin) {
    // The backend has no use for the folders of the build machine.
    const std::string_view path = origin.file;
    return {.methodName = origin.function,
            .fileName = std::string(path.substr(path.find_last_of("/\\") + 1)),
            .lineNumber = origin.line};
}

std::string withCauses(const std::exception& failure) {
    const auto* error = dynamic_cast<const Error*>(&failure);
    const std::string message = orNull(messageOf(failure));
    return error && error->cause() ? message + "; caused by: " + *error->cause() : message;
}

} // namespace

Error::Error(Text message, Origin origin) : message_(std::move(message)), stack_{frameOf(origin)} {}

Error::Error(Text message, const std::exception& cause, Origin origin)
    : message_(std::move(message)), cause_(withCauses(cause)), stack_(stackOf(cause)) {
    stack_.push_back(frameOf(origin));
}

Text messageOf(const std::exception& failure) {
    const auto* error = dynamic_cast<const Error*>(&failure);
    return error ? error->message() : Text(failure.what());
}

std::vector<StackFrame> stackOf(const std::exception& failure) {
    const auto* error = dynamic_cast<const Error*>(&failure);
    return error ? error->stack() : std::vector<StackFrame>{};
}

std::string describe(const std::exception& failure) {
    std::string text = withCauses(failure);
    for (const StackFrame& frame : stackOf(failure))
        text += fmt::format("\n\tat {} ({}:{})", orNull(frame.methodName), orNull(frame.fileName), frame.lineNumber);
    return text;
}

} // namespace support
