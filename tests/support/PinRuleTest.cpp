#include "support/PinRule.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

using support::PinRule;
using namespace std::string_view_literals;

TEST(PinRule, TakesDigitsAloneWithinTheLengthsThatTheCardGives) {
    constexpr const char* DIGITS = "Le code pin ne contient que des chiffres.";
    const std::tuple<PinRule, std::string_view, const char*> cases[] = {
        {{4, 16}, "1234", nullptr},
        {{4, 16}, "1234567890123456", nullptr},
        {{4, 16}, "123", "Le code pin compte de 4 à 16 chiffres."},
        {{4, 16}, "12345678901234567", "Le code pin compte de 4 à 16 chiffres."},
        {{4, 16}, "", "Le code pin compte de 4 à 16 chiffres."},
        // What a French keyboard gives for 1234 without Shift, and other near misses.
        {{4, 16}, "&é\"'", DIGITS},
        {{4, 16}, "12 34", DIGITS},
        {{4, 16}, "１２３４", DIGITS},
        {{4, 16}, "12\00034"sv, DIGITS},
        {{}, "abcd", DIGITS},
        {{4, 4}, "12345", "Le code pin compte 4 chiffres."},
        {{6, 0}, "12345", "Le code pin compte au moins 6 chiffres."},
        {{0, 8}, "123456789", "Le code pin compte au plus 8 chiffres."},
        {{0, 8}, "1", nullptr},
        // Bounds that say nothing.
        {{}, "12", nullptr},
        {{0, 0}, "123456789012345678901234", nullptr},
        {{16, 4}, "12", nullptr},
        {{16, 4}, "12345678901234567890", nullptr},
        {{16, 4}, "12a", DIGITS},
    };
    for (const auto& [rule, pin, refusal] : cases) {
        SCOPED_TRACE(pin);
        EXPECT_EQ(rule.refusal(pin), refusal ? std::optional<std::string>(refusal) : std::nullopt);
        EXPECT_EQ(rule.accepts(pin), refusal == nullptr);
    }
    EXPECT_EQ(PinRule(16, 4), PinRule());
}

TEST(PinRule, NamesWhatItAsksInTheWordsOfItsRefusals) {
    const std::tuple<PinRule, const char*, std::string_view> cases[] = {
        {{4, 16}, "de 4 à 16 chiffres", "123"},
        {{4, 4}, "4 chiffres", "12345"},
        {{1, 1}, "1 chiffre", "12"},
        {{6, 0}, "au moins 6 chiffres", "12345"},
        {{1, 0}, "au moins 1 chiffre", ""},
        {{0, 8}, "au plus 8 chiffres", "123456789"},
    };
    for (const auto& [rule, expectation, refused] : cases) {
        SCOPED_TRACE(expectation);
        EXPECT_EQ(rule.expectation(), expectation);
        EXPECT_EQ(rule.refusal(refused), fmt::format("Le code pin compte {}.", expectation));
    }
    EXPECT_EQ(PinRule().expectation(), "des chiffres");
}

TEST(PinRule, AnEmptyPinIsNoPinInTheWordsOfTheWayItCame) {
    constexpr PinRule rule(4, 16);
    EXPECT_EQ(rule.refusal("", "Veuillez saisir un code pin."), "Veuillez saisir un code pin.");
    EXPECT_EQ(PinRule().refusal("", "Code pin non renseigné"), "Code pin non renseigné");
    EXPECT_EQ(rule.refusal("123", "?"), "Le code pin compte de 4 à 16 chiffres.");
    EXPECT_EQ(rule.refusal("12a4", "?"), "Le code pin ne contient que des chiffres.");
    EXPECT_EQ(rule.refusal("1234", "?"), std::nullopt);
}
