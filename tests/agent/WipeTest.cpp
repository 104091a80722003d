// Replaces the allocator's entry points to look into each block as it is freed; the sanitizers keep those entry
// points for themselves, so this runs without them.
#include "agent/model/OrxAgentRequest.h"
#include "agent/stomp/StompFrame.h"

#include <cstring>
#include <gmock/gmock.h>
#include <malloc.h>

using namespace agent;

namespace {

std::string_view watched;
int copiesFreed = 0;

/// And clears it, so that a block given out again holds only what its new owner writes.
void inspect(void* block) noexcept {
    if (!block)
        return;
    const std::string_view bytes(static_cast<const char*>(block), malloc_usable_size(block));
    if (!watched.empty() && bytes.find(watched) != watched.npos)
        ++copiesFreed;
    std::memset(block, 0, bytes.size());
}

/// How many freed blocks held `secret` while `run` ran.
template <class Run>
int copiesLeftBy(std::string_view secret, Run run) {
    copiesFreed = 0;
    watched = secret;
    run();
    watched = {};
    return copiesFreed;
}

constexpr std::string_view PIN = "q7#PIN#q7";

std::string login(std::size_t padding) {
    return R"({"command":"CPS_LOGIN","pin":")" + std::string(PIN) + R"(","reason":")" + std::string(padding, 'x') +
           "\"}";
}

} // namespace

void* operator new(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    inspect(block);
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    inspect(block);
    std::free(block);
}

TEST(Wipe, TheDecoderLeavesNoCopyOfABodyWhereverItIsCut) {
    for (const std::size_t padding : {std::size_t{0}, std::size_t{100}, std::size_t{100'000}}) {
        const std::string bytes = "MESSAGE\n\n" + login(padding) + '\0';
        std::vector<stomp::StompFrame> frames;
        const int copies = copiesLeftBy(PIN, [&] {
            stomp::StompDecoder decoder;
            for (std::size_t at = 0; at < bytes.size(); at += 7) {
                for (auto& frame : decoder.feed(std::string_view(bytes).substr(at, 7)).frames)
                    frames.push_back(std::move(frame));
            }
            // What the session does once it has handled the frames.
            for (auto& frame : frames)
                support::wipe(frame.body.data(), frame.body.size());
            frames.clear();
        });
        EXPECT_EQ(copies, 0) << padding;
    }
}

TEST(Wipe, ADecoderEndedWithinAFrameLeavesNoCopyOfIt) {
    const std::string bytes = "MESSAGE\n\n" + login(1000);
    EXPECT_EQ(copiesLeftBy(PIN, [&] { stomp::StompDecoder().feed(bytes); }), 0);
}

TEST(Wipe, ThePinGoesStraightIntoItsSecretAndNotIntoTheTree) {
    // The parser keeps a record of the last token it read, out of reach: here a longer one overwrites it.
    const std::string body = login(40);
    std::string asAnotherMember = body;
    asAnotherMember.replace(asAnotherMember.find("\"pin\""), 5, "\"pun\"");

    EXPECT_EQ(copiesLeftBy(PIN, [&] { EXPECT_EQ(OrxAgentRequest::fromJson(body).pin, support::Secret(PIN)); }), 0);
    EXPECT_GT(copiesLeftBy(PIN, [&] { OrxAgentRequest::fromJson(asAnotherMember); }), 0);
}
