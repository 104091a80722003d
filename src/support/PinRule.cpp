#include "support/PinRule.h"

#include <algorithm>
#include <fmt/core.h>

namespace support {
namespace {

std::string digits(std::uint64_t count) {
    return fmt::format("{} chiffre{}", count, count == 1 ? "" : "s");
}

} // namespace

std::optional<std::string> PinRule::refusal(std::string_view pin) const {
    if (!std::ranges::all_of(pin, [](char character) { return isDigit(static_cast<unsigned char>(character)); }))
        return std::string(DIGITS_ONLY);
    if ((min_ == 0 || pin.size() >= min_) && (max_ == 0 || pin.size() <= max_))
        return std::nullopt;
    return fmt::format("Le code pin compte {}.", expectation());
}

std::optional<std::string> PinRule::refusal(std::string_view pin, std::string_view noPin) const {
    return pin.empty() ? std::optional<std::string>(noPin) : refusal(pin);
}

std::string PinRule::expectation() const {
    if (min_ == 0 && max_ == 0)
        return "des chiffres";
    if (min_ == max_)
        return digits(min_);
    if (max_ == 0)
        return "au moins " + digits(min_);
    if (min_ == 0)
        return "au plus " + digits(max_);
    return fmt::format("de {} à {} chiffres", min_, max_);
}

} // namespace support
