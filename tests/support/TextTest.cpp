#include "support/Text.h"

#include <gtest/gtest.h>

using namespace support;

TEST(Text, Base64) {
    for (const auto& [plain, encoded] : {std::pair{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo\xff", "Zm9v/w=="}}) {
        EXPECT_EQ(toBase64(toBytes(plain)), encoded);
        EXPECT_EQ(fromBase64(encoded), toBytes(plain));
    }
    EXPECT_EQ(fromBase64("Zm9v\r\nZg"), toBytes("foof"));
    for (const char* bad : {"Z", "Zg=", "Zg==Zg==", "Zm9v-w==", "====", "é"})
        EXPECT_EQ(fromBase64(bad), std::nullopt) << bad;
}

TEST(Text, IllFormedUtf8IsReplaced) {
    const std::pair<const char*, const char*> cases[] = {{"aé€😀", "aé€😀"},           {"H\xe9l", "H\uFFFDl"},
                                                         {"\xc3", "\uFFFD"},         {"\xe0\x80\x80", "\uFFFD"},
                                                         {"\xed\xa0\x80", "\uFFFD"}, {"\xf4\x90\x80\x80", "\uFFFD"}};
    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ(toValidUtf8(bytes), valid);
}

TEST(Text, ALongTextIsCutOnACharactersBoundaryAndSaysItsLength) {
    const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                         {"abcd", "abcd"},
                                                         {"abcde", "abcd… (5 bytes in all)"},
                                                         {"abcé", "abc… (5 bytes in all)"},
                                                         {"abé", "abé"},
                                                         {"€€", "€… (6 bytes in all)"},
                                                         {"a€b", "a€… (5 bytes in all)"},
                                                         {"ab€", "ab… (5 bytes in all)"}};
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(withinBound(text, 4), shown) << text;
}

TEST(Text, IntegersMustFillTheText) {
    EXPECT_EQ(parseInteger<int>("+12"), 12);
    EXPECT_EQ(parseInteger<int>("-3"), -3);
    for (const char* bad : {"", "6.05", " 1", "+-1", "2147483648"})
        EXPECT_EQ(parseInteger<int>(bad), std::nullopt) << bad;
}
