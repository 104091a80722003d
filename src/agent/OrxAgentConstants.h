/*
 * Joins segments into slash-separated text: {"a", "b"} gives "a/b", or "/a/b" with a leading
 * slash.
 */
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace agent::OrxAgentConstants {

inline std::string relativePath(std::initializer_list<std::string_view> segments) {
    std::string joined;
    // Empty for the first segment only; exchange then leaves "/" for the later ones.
    const char* separator = "";
    for (const std::string_view segment : segments)
        joined.append(std::exchange(separator, "/")).append(segment);
    return joined;
}

inline std::string path(std::initializer_list<std::string_view> segments) {
    return '/' + relativePath(segments);
}

} // namespace agent::OrxAgentConstants
