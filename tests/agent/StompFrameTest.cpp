/*
 * Feeds the STOMP encoder and decoder hand-written byte strings and compares the frames, errors
 * and refusals that come out. Most decoder tests put sound frames around a faulty or oversized
 * one, to show where reading resumes. One decoder keeps its state from one feed to the next, so
 * the order of the feeds matters within a test.
 */
#include "agent/stomp/StompFrame.h"

#include <gmock/gmock.h>

using namespace agent::stomp;
using namespace std::string_literals;
using namespace testing;

namespace agent::stomp {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StompFrame; elsewhere a failed comparison would no longer print the frame through toString.
void PrintTo(const StompFrame& frame, std::ostream* out) {
    *out << support::toString(frame);
}
} // namespace agent::stomp

TEST(StompFrame, EncodesEscapesAndCountsBytes) {
    // The length counts bytes, not characters: é takes two in UTF-8, hence content-length:2. The s
    // suffix keeps the closing NUL in the expected string.
    EXPECT_EQ((StompFrame{"SEND", {{"destination", "/a:b\n\\"}}, "é"}.encode()),
              "SEND\ndestination:/a\\cb\\n\\\\\ncontent-length:2\n\né\0"s);
    // A CONNECT frame keeps the colon of a:1 unescaped, and an empty body gets no content-length.
    EXPECT_EQ((StompFrame{"CONNECT", {{"host", "a:1"}}}.encode()), "CONNECT\nhost:a:1\n\n\0"s);
}

TEST(StompDecoder, GivesTheSameFramesWhereverTheBytesAreCut) {
    // The CONNECTED frame ends its lines with CR LF and keeps its backslash as it is, while
    // MESSAGE headers are unescaped. The first content-length wins over the repeated one: é, NUL,
    // two line feeds and x make 2+1+2+1 = 6 bytes, so the NUL inside the body does not end it.
    // Line ends between frames are skipped.
    const std::string bytes = "CONNECTED\r\nserver:a\\b:c\r\n\r\n\0\n\r\n"
                              "MESSAGE\ncontent-length:6\nk\\c:\\r\\n\\\\\ncontent-length:1\n\né\0\n\nx\0"
                              "MESSAGE\nempty:\n\na\n\nb\0"s;
    const std::vector<StompFrame> expected = {
        {"CONNECTED", {{"server", "a\\b:c"}}},
        {"MESSAGE", {{"content-length", "6"}, {"k:", "\r\n\\"}, {"content-length", "1"}}, "é\0\n\nx"s},
        {"MESSAGE", {{"empty", ""}}, "a\n\nb"}};

    // Step n cuts the input after byte n, so each possible cut is met at least once, even inside
    // é, an escape or a CR LF pair.
    for (std::size_t step = 1; step <= bytes.size(); ++step) {
        StompDecoder decoder;
        std::vector<StompFrame> frames;
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            const StompDecoder::Result result = decoder.feed(bytes.substr(at, step));
            EXPECT_EQ(result.error, std::nullopt);
            frames.insert(frames.end(), result.frames.begin(), result.frames.end());
        }
        EXPECT_EQ(frames, expected) << "in steps of " << step;
    }
}

TEST(StompDecoder, DropsAFaultyFrameAndKeepsItsNeighbours) {
    const std::string good = "MESSAGE\n\nok\0"s;
    // In order: unknown command, nothing before the NUL, header without a colon, undefined escape,
    // lone backslash at a line's end, no blank line, negative length, no NUL where the length
    // ends, then a body and a header that pass the bound of 64.
    for (const std::string& faulty :
         {"HELLO\n\n\0"s, "\0"s, "MESSAGE\nno colon\n\n\0"s, "MESSAGE\na:\\t\n\n\0"s, "MESSAGE\na:b\\\n\n\0"s,
          "MESSAGE\na:b\0"s, "MESSAGE\ncontent-length:-1\n\n\0"s, "MESSAGE\ncontent-length:1\n\nab\0"s,
          "MESSAGE\n\n" + std::string(64, 'x') + '\0', "MESSAGE\n" + std::string(64, 'x') + "\n\n\0"s}) {
        const StompDecoder::Result result = StompDecoder(64).feed(good + faulty + good);
        EXPECT_TRUE(result.error) << faulty;
        EXPECT_THAT(result.frames, AllOf(SizeIs(2), Each(Field(&StompFrame::body, "ok")))) << faulty;
    }

    // The stray text is reported without waiting for a NUL, and the decoder does not then skip to
    // the next NUL, which would swallow the good frame.
    StompDecoder decoder;
    EXPECT_TRUE(decoder.feed("stray text without an end").error);
    EXPECT_THAT(decoder.feed(good).frames, SizeIs(1));
}

TEST(StompDecoder, SkipsAFrameLargerThanTheBoundWithOneErrorWhereverItEnds) {
    StompDecoder decoder(1000);
    // The head takes 9 bytes, so 1008 have come without a NUL: the bound is passed before the
    // frame ends.
    EXPECT_EQ(decoder.feed("MESSAGE\n\n" + std::string(999, 'x')).error, "frame too large: more than 1000 bytes");
    for (int message = 0; message < 100; ++message) {
        const StompDecoder::Result result = decoder.feed(std::string(1000, 'x'));
        EXPECT_EQ(result.error, std::nullopt);
        EXPECT_THAT(result.frames, IsEmpty());
    }
    // The NUL after xx ends the skipped frame; what follows it is read as usual.
    const StompDecoder::Result result = decoder.feed("xx\0MESSAGE\n\nok\0"s);
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_THAT(result.frames, ElementsAre(Field(&StompFrame::body, "ok")));
}

TEST(StompDecoder, RefusesAFramePastABoundWithTheHeadersReadOfItAndItsPlace) {
    std::string manyHeaders = "MESSAGE\ndestination:/topic/cps/ID\n";
    // With the destination these make 65 headers, one more than is accepted.
    for (int header = 1; header <= 64; ++header)
        manyHeaders += "a:" + std::to_string(header) + '\n';
    const struct {
        std::string frame;
        const char* reason;
        bool broken = false;
    } cases[] = {
        {manyHeaders + "\n\0"s, "frame refused: more than 64 headers"},
        {"MESSAGE\ndestination:/topic/cps/ID\n\n" + std::string(1000, 'x') + '\0',
         "frame too large: more than 1000 bytes"},
        {"MESSAGE\ndestination:/topic/cps/ID\ncontent-length:2000\n\nx"s,
         "content-length beyond the largest frame, of 1000 bytes", true},
    };
    for (const auto& each : cases) {
        StompDecoder decoder(1000);
        const StompDecoder::Result result = decoder.feed("MESSAGE\n\nok\0"s + each.frame + "MESSAGE\n\nok\0"s);
        ASSERT_THAT(result.refused, SizeIs(1)) << each.reason;
        const StompDecoder::Refusal& refusal = result.refused.front();
        EXPECT_EQ(refusal.reason, each.reason);
        EXPECT_EQ(refusal.head.header("destination"), "/topic/cps/ID") << each.reason;
        EXPECT_EQ(refusal.head.body, "");
        // Counts the frames of the same feed that stand before the refused one, here a single one.
        EXPECT_EQ(refusal.position, 1U);
        EXPECT_EQ(result.broken, each.broken);
        // A broken link gives up whatever follows, so just the first frame comes out; after the
        // other refusals the last frame is read too.
        EXPECT_THAT(result.frames, SizeIs(each.broken ? 1 : 2)) << each.reason;
    }
    // 64 are a frame.
    EXPECT_THAT(StompDecoder().feed(manyHeaders.substr(0, manyHeaders.rfind("a:64")) + "\n\0"s).frames, SizeIs(1));
}

TEST(StompDecoder, TellsWhetherAFrameHasBegun) {
    StompDecoder decoder;
    EXPECT_FALSE(decoder.withinFrame());
    // Not one of these parts holds a NUL, so the frame stays open from its first bytes on.
    for (const std::string_view part : {"MESS", "AGE\n", "a:b\n\n", "body"}) {
        decoder.feed(part);
        EXPECT_TRUE(decoder.withinFrame()) << part;
    }
    decoder.feed("\0\n"s);
    EXPECT_FALSE(decoder.withinFrame());
}

TEST(StompDecoder, AContentLengthBeyondTheBoundBreaksTheLink) {
    StompDecoder decoder(1000);
    const StompDecoder::Result result =
        decoder.feed("MESSAGE\n\nok\0MESSAGE\ncontent-length:2147483647\n\nx\0MESSAGE\n\nok\0"s);
    EXPECT_TRUE(result.broken);
    EXPECT_THAT(result.frames, SizeIs(1));
    // Broken is lasting: even a sound frame in a later feed does not clear it.
    EXPECT_TRUE(decoder.feed("MESSAGE\n\nok\0"s).broken);

    // Without their line feeds the two head lines hold 7 and 18 bytes: 25 + 975 reaches the bound
    // of 1000 exactly, 25 + 976 passes it. The verdict falls on the head alone, before a byte of
    // body has come.
    EXPECT_FALSE(StompDecoder(1000).feed("MESSAGE\ncontent-length:975\n\n").broken);
    EXPECT_TRUE(StompDecoder(1000).feed("MESSAGE\ncontent-length:976\n\n").broken);
}
