/*
 * Copies text up to and including each "://", then skips the user info that follows it, so several
 * URLs in one message are handled in a single pass and text without a separator comes back as it
 * was.
 */
#include "support/Url.h"

#include "support/Text.h"

namespace support {
namespace {

constexpr auto NONE = std::string_view::npos;

bool isHostAndPort(std::string_view authority) {
    const std::size_t colon = authority.find(':');
    return colon == NONE || authority.starts_with('[') || parseInteger<std::uint16_t>(authority.substr(colon + 1));
}

/// `url` starts after the "://".
std::size_t userInfoLength(std::string_view url) {
    const std::string_view authority = url.substr(0, url.find_first_of("/?# \t\r\n"));
    // A password typed without escapes may hold the very characters that end an authority.
    const bool whole = contains(authority, "@") || isHostAndPort(authority);
    const std::size_t at = (whole ? authority : url.substr(0, url.find("://"))).rfind('@');
    return at == NONE ? 0 : at + 1;
}

} // namespace

std::string withoutUserInfo(std::string_view text) {
    constexpr std::string_view SEPARATOR = "://";
    std::string shown;
    for (std::size_t found; (found = text.find(SEPARATOR)) != NONE;) {
        shown += text.substr(0, found + SEPARATOR.size());
        text.remove_prefix(found + SEPARATOR.size());
        text.remove_prefix(userInfoLength(text));
    }
    return shown += text;
}

} // namespace support
