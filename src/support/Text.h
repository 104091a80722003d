#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace support {

/// A UTF-8 text that may be absent, which the backend tells from an empty one.
using Text = std::optional<std::string>;
using Bytes = std::vector<std::uint8_t>;

inline std::string orNull(const Text& text) {
    return text.value_or("null");
}

inline bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

inline Bytes toBytes(std::string_view text) {
    return {text.begin(), text.end()};
}

inline std::string_view asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

/// Without the characters up to U+0020 at either end.
std::string_view trim(std::string_view text);
/// ASCII letters only.
std::string toLower(std::string_view text);
bool equalsIgnoreCase(std::string_view left, std::string_view right);
/// Empty pieces are kept; the pieces point into `text`.
std::vector<std::string_view> split(std::string_view text, char separator);
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);
/// The C0 and C1 controls and DEL as visible escapes ("\\n", "\\x1b", "\\u0085"), so that a text from outside cannot
/// start a line of its own where it is shown. A backslash stays as it is.
std::string escapeControls(std::string_view text);
/// The same controls of a UTF-8 text each as a blank, for a text that a window shows: a line feed would break its
/// line, the others show as boxes.
std::string blankControls(std::string_view text);

/// For a text from outside that the log shows: whole when it holds at most `bound` bytes, else its beginning, cut on
/// a character's boundary, then "… (61440 bytes in all)".
std::string withinBound(std::string_view text, std::size_t bound);

/// The whole text as a decimal integer with an optional sign; nothing when it is not one or does not fit.
template <class Integer>
std::optional<Integer> parseInteger(std::string_view text) {
    if (text.starts_with('+') && !text.starts_with("+-"))
        text.remove_prefix(1);
    Integer value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

/// Standard alphabet, padded, on one line.
std::string toBase64(std::span<const std::uint8_t> bytes);
/// Nothing when the text is not Base64. White space is skipped and the padding may be missing.
std::optional<Bytes> fromBase64(std::string_view text);

/// Every ill-formed sequence becomes U+FFFD.
std::string toValidUtf8(std::string_view bytes);
/// The code points of a UTF-8 text; U+FFFD for every ill-formed sequence.
std::u32string decodeUtf8(std::string_view bytes);
std::string encodeUtf8(std::u32string_view codePoints);

} // namespace support
