#pragma once

#include <cstdint>

namespace support {

/// The link session on whose behalf the calling thread asks the user its questions: the sessions are numbered from 1,
/// and 0 is none. A window that asks keeps the number with its question, so that the loss of a session ends its own
/// questions and never those of a later one.
std::uint64_t questionSession();

/// For its life, the questions that the calling thread asks belong to `session`.
class QuestionSession {
public:
    explicit QuestionSession(std::uint64_t session);
    QuestionSession(const QuestionSession&) = delete;
    QuestionSession& operator=(const QuestionSession&) = delete;
    ~QuestionSession();

private:
    std::uint64_t previous_;
};

} // namespace support
