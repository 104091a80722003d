#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cps {

/// One BER element. It points into the bytes it was read from.
struct BerElement {
    enum class Class { UNIVERSAL, APPLICATION, CONTEXT, PRIVATE };

    Class tagClass{};
    std::int32_t tagNumber = 0;
    bool constructed = false;
    bool indefinite = false;
    std::span<const std::uint8_t> content; ///< Of a primitive element.
    std::vector<BerElement> children;      ///< Of a constructed one.

    /// Tags and values on one line, for the trace.
    std::string dump() const;
};

/// Card objects are three levels deep; the bound keeps a hostile one from exhausting the stack.
inline constexpr int MAX_BER_DEPTH = 32;

/// The first element of `bytes`, whole; nothing when it is malformed at any depth.
std::optional<BerElement> readBer(std::span<const std::uint8_t> bytes);

} // namespace cps
