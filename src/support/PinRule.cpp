#include "support/PinRule.h"

#include <algorithm>
#include <fmt/core.h>

namespace support {

PinRule::PinRule(std::uint64_t minLength, std::uint64_t maxLength) {
    if (minLength == 0 || maxLength == 0 || minLength <= maxLength) {
        min_ = minLength;
        max_ = maxLength;
    }
}

std::optional<std::string> PinRule::refusal(std::string_view pin) const {
    if (!std::ranges::all_of(pin, [](char character) { return isDigit(static_cast<unsigned char>(character)); }))
        return std::string(DIGITS_ONLY);
    if ((min_ == 0 || pin.size() >= min_) && (max_ == 0 || pin.size() <= max_))
        return std::nullopt;
    if (min_ == max_)
        return fmt::format("Le code pin compte {} chiffres.", min_);
    if (max_ == 0)
        return fmt::format("Le code pin compte au moins {} chiffres.", min_);
    if (min_ == 0)
        return fmt::format("Le code pin compte au plus {} chiffres.", max_);
    return fmt::format("Le code pin compte de {} à {} chiffres.", min_, max_);
}

} // namespace support
