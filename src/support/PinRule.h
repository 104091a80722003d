#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace support {

/// What a CPS PIN may hold: decimal digits, as many as the card takes when it says how many. A PIN that breaks the
/// rule is never presented: the card would only count it as a wrong one.
class PinRule {
public:
    static constexpr std::string_view DIGITS_ONLY = "Le code pin ne contient que des chiffres.";

    /// Digits, of any length.
    PinRule() = default;
    /// With the lengths that a card gives; a 0 says nothing, and neither do a minimum above the maximum.
    PinRule(std::uint64_t minLength, std::uint64_t maxLength);

    static bool isDigit(char32_t character) { return character >= '0' && character <= '9'; }

    /// Why the PIN cannot be the card's, in words for the user; nothing when it can.
    std::optional<std::string> refusal(std::string_view pin) const;
    bool accepts(std::string_view pin) const { return !refusal(pin); }

    bool operator==(const PinRule&) const = default;

private:
    /// 0 for no bound.
    std::uint64_t min_ = 0;
    std::uint64_t max_ = 0;
};

} // namespace support
