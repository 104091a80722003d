/*
 * Checks what attempt does with an action that may fail: success gives true and logs nothing, a
 * thrown exception gives false and one log entry, and a thrown value that is no exception reaches
 * the caller. The table pairs actions with log settings and the text expected.
 */
#include "support/Attempt.h"
#include "common/TestSupport.h"

#include <gmock/gmock.h>

using namespace support;

namespace {

const Logger logger{"fr.dizirizadev.Attempt"};

// With inFull off, the message follows the heading directly, without cause or stack; an Error
// without a message is shown as null.
const FailureLog CLOSE{.level = LogLevel::Warn, .heading = "not able to close session :", .inFull = false};

void failWithCause() {
    throw Error("Lecteur absent", std::runtime_error("slot 3"));
}

} // namespace

TEST(Attempt, LogsTheFailureItKeepsInAsAsked) {
    const struct {
        std::function<void()> action;
        FailureLog log;
        testing::Matcher<std::string> line;
    } cases[] = {
        {failWithCause, {}, testing::MatchesRegex("ERROR Lecteur absent; caused by: slot 3\n\tat .*")},
        {failWithCause,
         {.level = LogLevel::Warn},
         testing::StartsWith("WARN Lecteur absent; caused by: slot 3\n\tat ")},
        {failWithCause, CLOSE, testing::Eq("WARN not able to close session :Lecteur absent")},
        {[] { throw Error(); }, CLOSE, testing::Eq("WARN not able to close session :null")},
        {[] { throw std::runtime_error("closed"); }, CLOSE, testing::Eq("WARN not able to close session :closed")},
    };
    for (const auto& each : cases) {
        // A fresh capture for each case, so that it holds the entry of that case alone.
        const test::LogCapture log;
        EXPECT_FALSE(attempt(logger, each.action, each.log));
        EXPECT_THAT(log.lines(), testing::ElementsAre(each.line));
    }
}

TEST(Attempt, SaysNothingOfASuccessAndLetsOutWhatIsNoFailure) {
    const test::LogCapture log;
    int runs = 0;
    EXPECT_TRUE(attempt(logger, [&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_THROW(attempt(logger, [] { throw 42; }), int);
    EXPECT_THAT(log.lines(), testing::IsEmpty());
}
