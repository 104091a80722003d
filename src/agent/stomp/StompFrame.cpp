#include "agent/stomp/StompFrame.h"

#include "support/Secret.h"

#include <stdexcept>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace agent::stomp {
namespace {

struct MalformedFrame : std::runtime_error {
    using runtime_error::runtime_error;
};

/// Past a bound: dropped up to its NUL, wherever that comes.
struct FrameTooLarge : MalformedFrame {
    using MalformedFrame::MalformedFrame;
};

struct ContentTooLong : MalformedFrame {
    explicit ContentTooLong(std::size_t bound)
        : MalformedFrame("content-length beyond the largest frame, of " + std::to_string(bound) + " bytes") {}
};

FrameTooLarge frameTooLarge(std::size_t bound) {
    return FrameTooLarge("frame too large: more than " + std::to_string(bound) + " bytes");
}

constexpr std::string_view SERVER_COMMANDS[] = {"CONNECTED", "MESSAGE", "RECEIPT", "ERROR"};

// Each character, and the letter that stands for it after a backslash.
constexpr std::string_view SPECIALS = "\r\n:\\";
constexpr std::string_view ESCAPES = "rnc\\";

/// The two opening frames keep the syntax of STOMP 1.0.
bool escapesHeaders(std::string_view command) {
    return command != "CONNECT" && command != "CONNECTED";
}

std::string escape(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        if (const std::size_t special = SPECIALS.find(c); special != SPECIALS.npos)
            escaped += {'\\', ESCAPES[special]};
        else
            escaped += c;
    }
    return escaped;
}

std::string unescape(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            plain += text[i];
            continue;
        }
        const std::size_t special = ++i < text.size() ? ESCAPES.find(text[i]) : ESCAPES.npos;
        if (special == ESCAPES.npos)
            throw MalformedFrame("undefined escape in a header");
        plain += SPECIALS[special];
    }
    return plain;
}

std::string_view withoutCarriageReturn(std::string_view line) {
    return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
}

/// Drops `bytes` up to their first NUL and with it, or all of them; tells whether a NUL came.
bool dropThroughNul(std::string_view& bytes) {
    const std::size_t end = bytes.find('\0');
    bytes.remove_prefix(end == bytes.npos ? bytes.size() : end + 1);
    return end != std::string_view::npos;
}

/// Past it, a body that grows takes the most it may need at once: pages it does not fill cost nothing, while each
/// step costs the memory of both steps.
constexpr std::size_t LARGE_BODY = 1 << 20;

/// Grows `into`, up to `limit`, without leaving a copy of it in freed memory: a body may hold a PIN.
void appendWithoutCopies(std::string& into, std::string_view bytes, std::size_t limit) {
    if (into.size() + bytes.size() > into.capacity()) {
        std::string larger;
        const std::size_t step = 2 * into.capacity() < LARGE_BODY ? 2 * into.capacity() : limit;
        larger.reserve(std::max(into.size() + bytes.size(), std::min(step, limit)));
        larger.append(into);
        support::wipe(into.data(), into.size());
        into.swap(larger);
    }
    into.append(bytes);
}

void checkCommand(std::string_view line, bool complete) {
    const auto matches = [&](std::string_view known) { return complete ? known == line : known.starts_with(line); };
    if (std::ranges::none_of(SERVER_COMMANDS, matches))
        throw MalformedFrame("unknown command");
}

} // namespace

void releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

support::Text StompFrame::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

std::string StompFrame::encode() const {
    std::string bytes = command + '\n';
    for (const auto& [name, value] : headers)
        bytes += (escapesHeaders(command) ? escape(name) + ':' + escape(value) : name + ':' + value) + '\n';
    if (!body.empty())
        bytes += "content-length:" + std::to_string(body.size()) + '\n';
    return bytes + '\n' + body + '\0';
}

StompDecoder::Result StompDecoder::feed(std::string_view bytes) {
    Result result;
    while (!bytes.empty() && state_ != State::BROKEN) {
        try {
            if (state_ == State::SKIPPING) {
                if (dropThroughNul(bytes))
                    state_ = State::COMMAND;
            } else if (state_ != State::BODY) {
                readLine(bytes);
            } else if (readBody(bytes)) {
                result.frames.push_back(std::move(frame_));
                reset();
            }
        } catch (const ContentTooLong& fault) {
            refuse(result, fault.what());
            state_ = State::BROKEN;
        } catch (const FrameTooLarge& fault) {
            refuse(result, fault.what());
            state_ = State::SKIPPING;
        } catch (const MalformedFrame& fault) {
            result.error = fault.what();
            reset();
            dropThroughNul(bytes);
        }
    }
    result.broken = state_ == State::BROKEN;
    return result;
}

bool StompDecoder::withinFrame() const {
    return state_ == State::HEADERS || state_ == State::BODY || state_ == State::SKIPPING || !line_.empty();
}

void StompDecoder::refuse(Result& result, std::string reason) {
    result.error = reason;
    support::wipe(frame_.body.data(), frame_.body.size());
    frame_.body.clear();
    if (!frame_.command.empty())
        result.refused.push_back({std::move(frame_), std::move(reason), result.frames.size()});
    reset();
}

void StompDecoder::reset() {
    support::wipe(frame_.body.data(), frame_.body.size());
    support::wipe(line_.data(), line_.size());
    state_ = State::COMMAND;
    frameSize_ = 0;
    line_.clear();
    contentLength_.reset();
    frame_ = {};
}

void StompDecoder::readLine(std::string_view& bytes) {
    take(bytes, bytes.find_first_of(std::string_view("\n\0", 2)), line_);
    if (bytes.empty()) {
        // Without waiting for the line's end, so that stray text does not swallow the next frame.
        if (state_ == State::COMMAND)
            checkCommand(withoutCarriageReturn(line_), false);
        return;
    }
    if (bytes.front() == '\0')
        throw MalformedFrame("frame ends within its headers");
    bytes.remove_prefix(1);
    acceptLine(withoutCarriageReturn(line_));
    line_.clear();
}

void StompDecoder::acceptLine(std::string_view line) {
    if (state_ == State::COMMAND) {
        frameSize_ = line.size();
        if (line.empty()) // A heart-beat, or the line ends allowed after a frame.
            return;
        checkCommand(line, true);
        frame_.command = line;
        state_ = State::HEADERS;
    } else if (!line.empty()) {
        if (frame_.headers.size() == MAX_HEADERS)
            throw FrameTooLarge("frame refused: more than " + std::to_string(MAX_HEADERS) + " headers");
        const std::size_t colon = line.find(':');
        if (colon == 0 || colon == line.npos)
            throw MalformedFrame("header line without name and colon");
        const auto decode = [&](std::string_view text) {
            return escapesHeaders(frame_.command) ? unescape(text) : std::string(text);
        };
        frame_.headers.emplace_back(decode(line.substr(0, colon)), decode(line.substr(colon + 1)));
    } else {
        if (const support::Text length = frame_.header("content-length")) {
            contentLength_ = support::parseInteger<std::size_t>(*length);
            if (!contentLength_)
                throw MalformedFrame("invalid content-length");
            if (*contentLength_ > maxFrameSize_ - frameSize_)
                throw ContentTooLong(maxFrameSize_);
        }
        // Never within the object, where a move would leave a copy.
        frame_.body.reserve(std::max<std::size_t>(contentLength_.value_or(0), 64));
        state_ = State::BODY;
    }
}

bool StompDecoder::readBody(std::string_view& bytes) {
    take(bytes, contentLength_ ? *contentLength_ - frame_.body.size() : bytes.find('\0'), frame_.body);
    if (bytes.empty())
        return false;
    if (bytes.front() != '\0')
        throw MalformedFrame("body longer than its content-length");
    bytes.remove_prefix(1);
    return true;
}

void StompDecoder::take(std::string_view& bytes, std::size_t count, std::string& into) {
    count = std::min(count, bytes.size());
    if (count > maxFrameSize_ - frameSize_)
        throw frameTooLarge(maxFrameSize_);
    frameSize_ += count;
    appendWithoutCopies(into, bytes.substr(0, count), maxFrameSize_);
    bytes.remove_prefix(count);
}

} // namespace agent::stomp
