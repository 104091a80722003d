/*
 * Turns UTF-8 into WINDOWS-1252, one byte per character, with '?' for what is malformed or has no
 * byte there. toWindows1252 decodes each sequence to a code point, and toByte finds its byte.
 */
#include "CodePage.h"

#include <algorithm>
#include <array>
#include <utility>

namespace reader_simulator {
namespace {

/// Where WINDOWS-1252 leaves ISO-8859-1, whose bytes are their own code points.
constexpr std::array<std::pair<char32_t, unsigned char>, 27> BETWEEN_80_AND_9F{{
    {U'€', 0x80}, {U'‚', 0x82}, {U'ƒ', 0x83}, {U'„', 0x84}, {U'…', 0x85}, {U'†', 0x86}, {U'‡', 0x87},
    {U'ˆ', 0x88}, {U'‰', 0x89}, {U'Š', 0x8A}, {U'‹', 0x8B}, {U'Œ', 0x8C}, {U'Ž', 0x8E}, {U'‘', 0x91},
    {U'’', 0x92}, {U'“', 0x93}, {U'”', 0x94}, {U'•', 0x95}, {U'–', 0x96}, {U'—', 0x97}, {U'˜', 0x98},
    {U'™', 0x99}, {U'š', 0x9A}, {U'›', 0x9B}, {U'œ', 0x9C}, {U'ž', 0x9E}, {U'Ÿ', 0x9F},
}};

char toByte(char32_t codePoint) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<char>(codePoint);
    // Code points 0x80 to 0x9F are not in the table either, so they become '?'.
    const auto found = std::find_if(BETWEEN_80_AND_9F.begin(), BETWEEN_80_AND_9F.end(),
                                    [&](const auto& entry) { return entry.first == codePoint; });
    return found == BETWEEN_80_AND_9F.end() ? '?' : static_cast<char>(found->second);
}

/// Of the sequence that this byte starts; 0 for a byte that starts none.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >> 5 == 0b110)
        return 2;
    if (lead >> 4 == 0b1110)
        return 3;
    return lead >> 3 == 0b11110 ? 4 : 0;
}

} // namespace

std::string toWindows1252(std::string_view utf8) {
    std::string bytes;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const std::size_t length = sequenceLength(lead);
        // Checked before the loop, which would otherwise read past the end on a cut sequence.
        bool wellFormed = length != 0 && at + length <= utf8.size();
        // The mask keeps the lead's payload bits. For C3 A9, 0xC3 & 0x1F is 3, and 3 << 6 | 0x29
        // gives 0xE9.
        char32_t codePoint = length == 1 ? lead : lead & (0x7FU >> length);
        for (std::size_t i = 1; wellFormed && i < length; ++i) {
            const auto next = static_cast<unsigned char>(utf8[at + i]);
            wellFormed = next >> 6 == 0b10;
            codePoint = codePoint << 6 | (next & 0x3FU);
        }
        bytes += wellFormed ? toByte(codePoint) : '?';
        // After an error only one byte is skipped, so a valid character right behind it is not
        // lost. A final E2 82 gives two '?'.
        at += wellFormed ? length : 1;
    }
    return bytes;
}

} // namespace reader_simulator
