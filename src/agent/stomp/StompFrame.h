#pragma once

#include "support/Record.h"

namespace agent::stomp {

/// A STOMP 1.1 or 1.2 frame.
struct StompFrame {
    ORVALA_RECORD(StompFrame, "StompFrame");
    ORVALA_FIELDS(
        (std::string, command),
        (support::TextMap, headers),
        (std::string, body));

    /// Of a repeated header, the first counts.
    support::Text header(std::string_view name) const;

    /// With a content-length header when there is a body.
    std::string encode() const;
};

/// A frame of megabytes is spread over hundreds of messages, whose freed blocks glibc would keep scattered in its heap
/// between longer-lived ones: gives them back at once.
void releaseFreedMemory();
inline constexpr std::size_t LARGE_FRAME = 1 << 20;

/// Puts the frames that a server sends back together, however they were cut into WebSocket messages.
class StompDecoder {
public:
    /// Past it, a frame is refused: each header costs memory of its own, however short.
    static constexpr std::size_t MAX_HEADERS = 64;

    /// A frame dropped for a bound, with the headers read of it before: enough to answer it.
    struct Refusal {
        StompFrame head;
        std::string reason;
        /// How many of the frames came before it.
        std::size_t position;
    };

    struct Result {
        std::vector<StompFrame> frames;
        std::vector<Refusal> refused;
        /// Why some bytes were dropped. It quotes none of them: they may hold a PIN.
        support::Text error;
        /// A frame announced more bytes than a frame may hold: nothing that follows can be trusted, and the decoder
        /// takes no more.
        bool broken = false;
    };

    explicit StompDecoder(std::size_t maxFrameSize = 2147483647) : maxFrameSize_(maxFrameSize) {}
    StompDecoder(const StompDecoder&) = delete;
    StompDecoder& operator=(const StompDecoder&) = delete;
    /// Wipes what it holds of a frame not yet complete.
    ~StompDecoder() { reset(); }

    /// A faulty frame is dropped up to its NUL, or up to the end of these bytes, and decoding goes on from there; a
    /// frame that grows past the bound is dropped up to its NUL, however many calls that takes. The bodies handed out
    /// left no copy behind: the caller wipes them.
    Result feed(std::string_view bytes);
    /// Whether some bytes of a frame have come, and not yet its end.
    bool withinFrame() const;

private:
    enum class State { COMMAND, HEADERS, BODY, SKIPPING, BROKEN };

    // Each takes what it can use off the front of `bytes`.
    void readLine(std::string_view& bytes);
    bool readBody(std::string_view& bytes);
    void acceptLine(std::string_view line);
    void take(std::string_view& bytes, std::size_t count, std::string& into);
    void reset();
    void refuse(Result& result, std::string reason);

    std::size_t maxFrameSize_;
    State state_ = State::COMMAND;
    std::size_t frameSize_ = 0;
    std::string line_;
    std::optional<std::size_t> contentLength_;
    StompFrame frame_;
};

} // namespace agent::stomp
