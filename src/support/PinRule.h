#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace support {

/// What a PIN may be: decimal digits, as many as its bounds allow. Each card side sets the bounds: the CPS card's are
/// the lengths that its module gives (cps::XipkiCpsWrapper::getPinRule), the Vitale side's CPS check has its own
/// (vitale::PIN_RULE). Every way by which a PIN comes asks its side's rule, and a PIN that breaks it is never
/// presented: the card would only count it as a wrong one. The rule alone says in words why a PIN is refused.
class PinRule {
public:
    static constexpr std::string_view DIGITS_ONLY = "Le code pin ne contient que des chiffres.";

    /// Digits, of any length.
    constexpr PinRule() = default;
    /// A 0 says nothing, and neither does a minimum above the maximum.
    constexpr PinRule(std::uint64_t minLength, std::uint64_t maxLength) {
        if (minLength == 0 || maxLength == 0 || minLength <= maxLength) {
            min_ = minLength;
            max_ = maxLength;
        }
    }

    /// The rule's test of each character, for a field that refuses a key or a pasted text before it holds a PIN.
    static constexpr bool isDigit(char32_t character) { return character >= '0' && character <= '9'; }

    /// Why the PIN cannot be presented, in words for the user; nothing when it can.
    std::optional<std::string> refusal(std::string_view pin) const;
    /// The same, but for an empty PIN, which is no PIN at all: `noPin`, in the words of the way by which it came.
    std::optional<std::string> refusal(std::string_view pin, std::string_view noPin) const;
    bool accepts(std::string_view pin) const { return !refusal(pin); }
    /// What the rule asks, as the words that follow "Attendu : ", such as "de 4 à 16 chiffres".
    std::string expectation() const;

    bool operator==(const PinRule&) const = default;

private:
    /// 0 for no bound.
    std::uint64_t min_ = 0;
    std::uint64_t max_ = 0;
};

} // namespace support
