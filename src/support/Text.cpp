/*
 * Works on text as raw bytes: trimming, splitting, replacing, hiding control characters, Base64
 * and UTF-8. Decoding goes through `takeCodePoint`, which takes at least one byte per call, so
 * `decodeUtf8` ends on any input; `toValidUtf8` is that decoding followed by `encodeUtf8`.
 * `escapeControls` and `blankControls` share one scan and differ only in the replacement they hand
 * to it. `trim` and `split` return views, so the caller's text must outlive their results.
 */
#include "support/Text.h"

#include <algorithm>
#include <fmt/core.h>
#include <openssl/evp.h>

namespace support {
namespace {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

bool isBlank(char c) {
    // Unsigned, since bytes from 0x80 up are negative where char is signed and would pass as
    // blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

char lowerCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Takes one code point off the front of a text that is not empty.
char32_t takeCodePoint(std::string_view& bytes) {
    const auto lead = static_cast<unsigned char>(bytes.front());
    bytes.remove_prefix(1);
    if (lead < 0x80)
        return lead;
    // 0x80 to 0xBF cannot begin a character, 0xC0 and 0xC1 begin only overlong forms, and leads
    // above 0xF4 pass U+10FFFF.
    if (lead < 0xC2 || lead > 0xF4)
        return REPLACEMENT_CHARACTER;

    const int following = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    // Keeps the lead's payload bits. For E2 82 AC, `following` is 2 and the mask 0x0F, so the code
    // grows from 0x2 to 0x82 to 0x20AC.
    char32_t code = lead & (0x3F >> following);
    for (int i = 0; i < following; ++i) {
        // The offending byte is not taken, so it is decoded afresh: E2 41 gives U+FFFD and then
        // "A".
        if (bytes.empty() || (bytes.front() & 0xC0) != 0x80)
            return REPLACEMENT_CHARACTER;
        code = code << 6 | (bytes.front() & 0x3F);
        bytes.remove_prefix(1);
    }
    // Indexed by the number of following bytes, the smallest code that needs that length. E0 80 80
    // decodes to 0, below 0x800, and is refused as overlong.
    constexpr char32_t shortest[] = {0, 0x80, 0x800, 0x10000};
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < shortest[following] || code > 0x10FFFF || surrogate ? REPLACEMENT_CHARACTER : code;
}

} // namespace

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string toLower(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), lowerCase);
    return lower;
}

bool equalsIgnoreCase(std::string_view left, std::string_view right) {
    return std::ranges::equal(left, right, {}, lowerCase, lowerCase);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    // "a,,b" gives "a", "" and "b"; the rest after the last separator is added below, so an empty
    // text gives one empty piece.
    for (std::size_t end; (end = text.find(separator)) != std::string_view::npos; text.remove_prefix(end + 1))
        pieces.push_back(text.substr(0, end));
    pieces.push_back(text);
    return pieces;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    // An empty `from` would be found at 0 forever without shortening the text. What `to` puts in
    // is not searched again, as it goes straight to `result`.
    for (std::size_t at; !from.empty() && (at = text.find(from)) != std::string_view::npos;) {
        result.append(text.substr(0, at)).append(to);
        text.remove_prefix(at + from.size());
    }
    return result.append(text);
}

namespace {

/// Each C0 and C1 control and DEL replaced by what `replacement` gives for its code point.
template <class Replacement>
std::string replaceControls(std::string_view text, Replacement replacement) {
    std::string replaced;
    replaced.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const unsigned char next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
        // A C1 control takes two bytes in UTF-8, C2 and then its own code. Bytes 0x80 to 0x9F
        // after another lead belong to other characters and are copied.
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) { // U+0080 to U+009F
            replaced += replacement(next);
            ++at;
        } else if (byte < 0x20 || byte == 0x7F) {
            replaced += replacement(byte);
        } else {
            replaced += text[at];
        }
    }
    return replaced;
}

} // namespace

std::string escapeControls(std::string_view text) {
    return replaceControls(text, [](unsigned char code) -> std::string {
        switch (code) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            return code >= 0x80 ? fmt::format("\\u{:04x}", code) : fmt::format("\\x{:02x}", code);
        }
    });
}

std::string blankControls(std::string_view text) {
    return replaceControls(text, [](unsigned char) { return ' '; });
}

std::string withinBound(std::string_view text, std::size_t bound) {
    if (text.size() <= bound)
        return std::string(text);
    std::size_t size = bound;
    // `text[size]` is the first byte left out; while it continues a character, the cut moves back
    // to that character's lead. "a€" with a bound of 2 keeps only "a".
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
        --size;
    return fmt::format("{}… ({} bytes in all)", text.substr(0, size), text.size());
}

std::string toBase64(std::span<const std::uint8_t> bytes) {
    // Four characters for each group of three bytes begun: 4 bytes give 8. The terminating NUL
    // that EVP_EncodeBlock adds falls on the string's own terminator.
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), static_cast<int>(bytes.size()));
    return text;
}

// Not OpenSSL's decoder: that one takes "=" anywhere and stops silently at "-", so other bytes than the backend
// meant could be signed.
std::optional<Bytes> fromBase64(std::string_view text) {
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes bytes;
    std::uint32_t bits = 0;
    std::size_t digits = 0;
    std::size_t padding = 0;
    for (const char c : text) {
        if (isBlank(c))
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const std::size_t digit = alphabet.find(c);
        // Once padding has begun, only more padding or blanks may follow.
        if (digit == std::string_view::npos || padding > 0)
            return std::nullopt;
        bits = bits << 6 | static_cast<std::uint32_t>(digit);
        // The first digit of each four completes no byte, the others one each. For "TW", 19 and 22
        // make 1238, and shifted right by 4 that is 77, "M". Older bits above the byte are dropped
        // by the cast.
        if (const std::size_t position = digits++ % 4; position > 0)
            bytes.push_back(static_cast<std::uint8_t>(bits >> (6 - 2 * position)));
    }
    // A single digit left over holds 6 bits, too few for a byte. Padding, when present, must fill
    // the last group exactly: two for 2 digits left, one for 3, none for 0.
    if (digits % 4 == 1 || (padding > 0 && padding != (4 - digits % 4) % 4))
        return std::nullopt;
    return bytes;
}

std::string toValidUtf8(std::string_view bytes) {
    return encodeUtf8(decodeUtf8(bytes));
}

std::u32string decodeUtf8(std::string_view bytes) {
    std::u32string codePoints;
    while (!bytes.empty())
        codePoints += takeCodePoint(bytes);
    return codePoints;
}

std::string encodeUtf8(std::u32string_view codePoints) {
    constexpr unsigned leads[] = {0x00, 0xC0, 0xE0, 0xF0};
    std::string text;
    for (const char32_t code : codePoints) {
        int following = code < 0x80 ? 0 : code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
        // The shift binds tighter than the `|`. U+20AC has two following bytes: 0xE0 | 0x2 gives
        // E2, then the loop adds 82 and AC.
        text += static_cast<char>(leads[following] | code >> 6 * following);
        while (following-- > 0)
            text += static_cast<char>(0x80 | (code >> 6 * following & 0x3F));
    }
    return text;
}

} // namespace support
