#include "support/Questions.h"

#include <utility>

namespace support {
namespace {

thread_local std::uint64_t current = 0;

} // namespace

std::uint64_t questionSession() {
    return current;
}

QuestionSession::QuestionSession(std::uint64_t session) : previous_(std::exchange(current, session)) {}

QuestionSession::~QuestionSession() {
    current = previous_;
}

} // namespace support
