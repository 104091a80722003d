#include "vitale/internal/Charsets.h"

#include "support/Text.h"

#include <algorithm>

namespace vitale::internal {
namespace {

constexpr char32_t UNDEFINED = U'\uFFFD';

// Where each code page departs from ISO-8859-1, whose bytes are their own code points.
constexpr std::u32string_view WINDOWS_1252_FROM_80 = U"€\uFFFD‚ƒ„…†‡ˆ‰Š‹Œ\uFFFDŽ\uFFFD\uFFFD‘’“”•–—˜™š›œ\uFFFDžŸ";
constexpr std::u32string_view ISO_8859_15_FROM_A4 = U"€¥Š§š©ª«¬\u00AD®¯°±²³Žµ¶·ž¹º»ŒœŸ";
static_assert(WINDOWS_1252_FROM_80.size() == 32 && ISO_8859_15_FROM_A4.size() == 27);

bool isAscii(char byte) {
    return static_cast<unsigned char>(byte) < 0x80;
}

char32_t toCodePoint(unsigned char byte, Charset charset) {
    if (charset == Charset::WINDOWS_1252 && byte - 0x80U < WINDOWS_1252_FROM_80.size())
        return WINDOWS_1252_FROM_80[byte - 0x80U];
    if (charset == Charset::ISO_8859_15 && byte - 0xA4U < ISO_8859_15_FROM_A4.size())
        return ISO_8859_15_FROM_A4[byte - 0xA4U];
    return byte;
}

char toWindows1252(char32_t codePoint) {
    if (codePoint >= 0xA0 && codePoint <= 0xFF)
        return static_cast<char>(codePoint);
    const std::size_t index = WINDOWS_1252_FROM_80.find(codePoint);
    return codePoint == UNDEFINED || index == std::u32string_view::npos ? '?' : static_cast<char>(0x80 + index);
}

} // namespace

std::string decode(std::string_view bytes, Charset charset) {
    std::string text;
    text.reserve(bytes.size());
    for (auto next = bytes.begin(); next != bytes.end();) {
        const auto special = std::find_if_not(next, bytes.end(), isAscii);
        text.append(next, special);
        if (special == bytes.end())
            break;
        const char32_t codePoint = toCodePoint(static_cast<unsigned char>(*special), charset);
        text += support::encodeUtf8({&codePoint, 1});
        next = special + 1;
    }
    return text;
}

std::vector<char> encodeWindows1252(std::string_view text) {
    std::vector<char> bytes;
    bytes.reserve(text.size() + 1);
    for (auto next = text.begin(); next != text.end();) {
        const auto special = std::find_if_not(next, text.end(), isAscii);
        bytes.insert(bytes.end(), next, special);
        next = std::find_if(special, text.end(), isAscii);
        for (const char32_t codePoint : support::decodeUtf8({special, next}))
            bytes.push_back(toWindows1252(codePoint));
    }
    bytes.push_back('\0');
    return bytes;
}

} // namespace vitale::internal
