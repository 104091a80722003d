/*
 * Reads BER by recursive descent. readBer() takes one element with its descendants from the start
 * of the bytes and ignores what follows it. A Reader consumes its span from the front through
 * take(), which checks the bounds; malformed input throws Malformed, and readBer() turns that into
 * an empty result.
 */
#include "cps/asn1/BerReader.h"

#include <fmt/format.h>
#include <limits>

namespace cps {
namespace {

constexpr std::uint8_t CONSTRUCTED = 0x20;
constexpr std::uint8_t HIGH_TAG = 0x1F;
constexpr std::uint8_t MORE = 0x80;
constexpr std::uint8_t INDEFINITE = 0x80;
constexpr std::uint8_t RESERVED_LENGTH = 0xFF;

// Never leaves readBer().
struct Malformed {};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : rest_(bytes) {}

    BerElement element(int depth) {
        // Bounds the recursion, so that deeply nested input cannot exhaust the stack. The
        // outermost element has depth 1.
        if (depth > MAX_BER_DEPTH)
            throw Malformed{};
        BerElement read = identifier();
        const std::uint8_t lengthByte = next();
        read.indefinite = lengthByte == INDEFINITE;

        if (read.indefinite) {
            // Only nested elements can be followed up to an end marker, so a primitive one needs a
            // length.
            if (!read.constructed)
                throw Malformed{};
            // The children come from this same reader, as their extent is not known beforehand.
            // Input that ends before the marker 00 00 throws in next().
            while (!skipEndOfContents())
                read.children.push_back(element(depth + 1));
        } else if (read.constructed) {
            // The inner reader sees the bytes of this element alone, so a child cannot run past
            // its parent.
            for (Reader inner(take(length(lengthByte))); !inner.rest_.empty();)
                read.children.push_back(inner.element(depth + 1));
        } else {
            read.content = take(length(lengthByte));
        }
        return read;
    }

private:
    BerElement identifier() {
        const std::uint8_t first = next();
        BerElement read;
        read.tagClass = static_cast<BerElement::Class>(first >> 6);
        read.constructed = (first & CONSTRUCTED) != 0;
        // Five set bits mean that the number follows in further bytes: 7F 49 is application tag
        // 73.
        read.tagNumber = (first & HIGH_TAG) == HIGH_TAG ? highTagNumber() : first & HIGH_TAG;
        // An end-of-contents marker with nothing to end.
        if (read.tagClass == BerElement::Class::UNIVERSAL && read.tagNumber == 0)
            throw Malformed{};
        return read;
    }

    std::int32_t highTagNumber() {
        std::int32_t number = 0;
        for (bool more = true; more;) {
            const std::uint8_t byte = next();
            more = (byte & MORE) != 0;
            // Tested before the shift, which could otherwise exceed 31 bits. Each byte adds seven
            // bits: 81 48 gives 1 * 128 + 72 = 200.
            if (number > std::numeric_limits<std::int32_t>::max() >> 7)
                throw Malformed{};
            number = number << 7 | (byte & ~MORE);
            // BER forbids a leading group of zeros.
            if (number == 0)
                throw Malformed{};
        }
        return number;
    }

    std::size_t length(std::uint8_t first) {
        if (first < INDEFINITE)
            return first;
        if (first == RESERVED_LENGTH)
            throw Malformed{};
        std::uint64_t value = 0;
        // The low seven bits count the length bytes: 82 01 00 gives 256. They are taken before the
        // loop runs, so rest_ is already what follows them, and the test at each step stops a long
        // run of bytes from overflowing the value.
        for (const std::uint8_t byte : take(static_cast<std::uint8_t>(first & ~INDEFINITE))) {
            value = value << 8 | byte;
            if (value > rest_.size())
                throw Malformed{};
        }
        return static_cast<std::size_t>(value);
    }

    bool skipEndOfContents() {
        const bool found = rest_.size() >= 2 && rest_[0] == 0 && rest_[1] == 0;
        if (found)
            take(2);
        return found;
    }

    std::uint8_t next() { return take(1).front(); }

    std::span<const std::uint8_t> take(std::size_t count) {
        if (count > rest_.size())
            throw Malformed{};
        const auto taken = rest_.first(count);
        rest_ = rest_.subspan(count);
        return taken;
    }

    std::span<const std::uint8_t> rest_;
};

} // namespace

std::string BerElement::dump() const {
    // In the order of the two class bits. The context class has no name, so its tag 3 prints as
    // "[3]".
    constexpr const char* classNames[] = {"UNIVERSAL ", "APPLICATION ", "", "PRIVATE "};
    std::string text = fmt::format("[{}{}] ", classNames[static_cast<int>(tagClass)], tagNumber);
    if (!constructed)
        return text + fmt::format("{:02x}", fmt::join(content, ""));
    text += "{ ";
    for (const BerElement& child : children)
        text += child.dump() + ' ';
    return text + '}';
}

std::optional<BerElement> readBer(std::span<const std::uint8_t> bytes) {
    try {
        return Reader(bytes).element(1);
    } catch (const Malformed&) {
        return std::nullopt;
    }
}

} // namespace cps
