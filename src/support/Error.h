#pragma once

#include "support/Record.h"

#include <exception>

namespace support {

/// One frame of a failure, with the members the backend expects; those with no meaning here stay absent.
struct StackFrame {
    ORVALA_RECORD(StackFrame, "StackFrame");
    ORVALA_FIELDS(
        (Text, className),
        (Text, methodName),
        (Text, fileName),
        (std::int32_t, lineNumber),
        (bool, nativeMethod),
        (Text, classLoaderName),
        (Text, moduleName),
        (Text, moduleVersion));
};

/// As a last parameter `Origin origin = Origin::here()`, the place of the call. (clang 14 lacks std::source_location.)
struct Origin {
    const char* function;
    const char* file;
    int line;

    static constexpr Origin here(const char* function = __builtin_FUNCTION(), const char* file = __builtin_FILE(),
                                 int line = __builtin_LINE()) {
        return {function, file, line};
    }
};

/// Root of the agent's exceptions: a message that may be absent, where it was raised, and what caused it.
class Error : public std::exception {
public:
    explicit Error(Text message = std::nullopt, Origin origin = Origin::here());
    Error(Text message, const std::exception& cause, Origin origin = Origin::here());

    const char* what() const noexcept override { return message_ ? message_->c_str() : ""; }
    const Text& message() const { return message_; }
    /// The messages of the chain of causes, nearest first; absent without a cause.
    const Text& cause() const { return cause_; }
    /// Innermost first: where the causes were raised, then this failure.
    const std::vector<StackFrame>& stack() const { return stack_; }

private:
    Text message_;
    Text cause_;
    std::vector<StackFrame> stack_;
};

Text messageOf(const std::exception& failure);
std::vector<StackFrame> stackOf(const std::exception& failure);
/// For the log: the message, its causes and where it was raised.
std::string describe(const std::exception& failure);

} // namespace support
