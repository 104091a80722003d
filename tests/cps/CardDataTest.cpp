/*
 * Runs hex strings through the ASN.1 decoder and card records through the converter built on it.
 * The decoder turns the bytes of one card object into numbered fields, some with sons; the
 * converter takes a map from labels to such fields and fills a CpsCardInfo. Converter tests start
 * from a fresh fixture card and replace or remove single labels, so a difference in the result
 * comes from that change.
 */
#include "cps/Peers.h"
#include "cps/asn1/ASN1toCpsConverter.h"
#include "platform/Files.h"
#include "support/Error.h"
#include "support/Json.h"

#include <gmock/gmock.h>

using namespace cps;
using test::fromHex;

namespace {

using Texts = std::vector<std::string>;
using CardObjects = ASN1toCpsConverter::CardObjects;

/// "0=4652 2={0=01 1=02}", "unreadable" after the warning, or "error".
std::string decoded(const support::Bytes& value) {
    const test::LogCapture log(support::LogLevel::Warn);
    std::string text;
    try {
        for (const auto& [number, field] : ASN1Decoder::read(value)) {
            std::string sons;
            for (const auto& [sonNumber, son] : field.sons)
                sons += fmt::format("{}={} ", sonNumber, *son.getHex());
            // A field without bytes of its own has no hex and is shown by its sons in braces.
            text += fmt::format("{}={} ", number, field.getHex().value_or(fmt::format("{{{}}}", support::trim(sons))));
        }
    } catch (const support::Error&) {
        text = "error";
    }
    // Fields read and warning are joined, so a bare "unreadable" also shows that no field read
    // before the fault was kept: 61 07 80 01 41 81 03 41 42 does not give 0=41.
    return std::string(support::trim(text)) +
           support::replaceAll(log.text(), "WARN erreur lecture ASN1Entry\n", "unreadable");
}

CardObjects fixtureCard() {
    CardObjects objects;
    for (const auto& [label, value] : test::fixtureCardObjects())
        objects[label] = ASN1Decoder::read(value);
    return objects;
}

CpsCardInfo convertWithField(const char* label, int number, const support::Bytes& value) {
    CardObjects objects = fixtureCard();
    // Replaces the whole entry, so sons the fixture had under that number are gone too.
    objects[label][number] = {.bytes = value};
    return ASN1toCpsConverter::convert(objects);
}

} // namespace

// The outer tag has to be of the application class, the fields inside carry context tags whose
// number is the key. So 80 02 46 52 is field 0 with two bytes. In 9F 81 00 01 07 the number runs
// over two bytes, 1 × 128 + 0 = 128, followed by length 1 and the byte 07.
TEST(ASN1Decoder, TakesTheNumberedFieldsOfAnApplicationElement) {
    // Bytes after the outer element are ignored, and a repeated number keeps its first place but
    // takes the last value: sons 1=01, 0=02, 1=03 give {1=03 0=02}. A constructed field that wraps
    // a single byte string counts as that string, so A3 03 04 01 07 is 3=07. Malformed bytes end
    // in a warning and no fields, whereas a composite with an unfit son throws.
    const std::pair<const char*, const char*> cases[] = {
        {"61 08 80 02 46 52 81 02 45 4E", "0=4652 1=454e"},
        {"61 03 80 01 05 FF FF", "0=05"},
        {"61 02 80 00", "0="},
        {"61 06 80 01 01 80 01 02", "0=02"},
        {"61 82 00 04 80 81 01 07", "0=07"},
        {"7F 21 05 9F 81 00 01 07", "128=07"},
        {"61 0A A2 08 80 02 01 02 81 02 03 04", "2={0=0102 1=0304}"},
        {"61 0D A2 0B 81 01 01 A0 03 04 01 02 81 01 03", "2={1=03 0=02}"},
        {"61 05 A3 03 04 01 07", "3=07"},
        // Skipped.
        {"61 05 A3 03 80 01 07", ""},
        {"61 07 A3 05 24 03 04 01 07", ""},
        {"61 02 A4 00", ""},
        {"61 0D 02 01 01 A1 80 04 01 07 00 00 82 01 09", "2=09"},
        // Not a card object.
        {"", ""},
        {"30 03 80 01 41", ""},
        {"61 80 80 01 41 00 00", ""},
        // Malformed.
        {"41 01 00", "unreadable"},
        {"00 00", "unreadable"},
        {"61", "unreadable"},
        {"61 05 80 03 41 42", "unreadable"},
        {"61 07 80 01 41 81 03 41 42", "unreadable"},
        {"61 04 80 80 00 00", "unreadable"},
        {"61 05 A1 80 80 01 41", "unreadable"},
        {"61 89 01 00 00 00 00 00 00 00 00", "unreadable"},
        {"61 07 9F 88 80 80 80 00 00", "unreadable"},
        // A composite with a son that is no numbered byte string.
        {"61 07 A1 05 80 01 01 04 00", "error"},
        {"61 07 A1 05 80 01 01 A1 00", "error"},
        {"61 0B A1 09 80 01 01 A1 80 04 00 00 00", "error"},
    };
    for (const auto& [hex, expected] : cases)
        EXPECT_EQ(decoded(fromHex(hex)), expected) << hex;
}

TEST(ASN1Decoder, RefusesBottomlessNesting) {
    support::Bytes value;
    // Each pair opens an element of indefinite length inside the one before, half a million deep;
    // a reader that recursed without a limit would run out of stack here.
    for (int depth = 0; depth < 500'000; ++depth)
        value.insert(value.end(), {0x61, 0x80});
    EXPECT_EQ(decoded(value), "unreadable");
}

TEST(ASN1Entry, KeepsTheDigitsOfANumberBelowTen) {
    const auto deci = [](const char* hex) { return ASN1Decoder::ASN1Entry{.bytes = fromHex(hex)}.getDeci(); };
    // Up to nine the hex digits are kept with their leading zeros, so 00 07 gives 0007; from 0A on
    // the value is written in decimal. The zeros of a long field do not count towards its size:
    // six bytes ending in 0C still give 12.
    const std::pair<const char*, const char*> cases[] = {
        {"09", "09"}, {"00 07", "0007"}, {"0A", "10"}, {"7F FF FF FF", "2147483647"}, {"00 00 00 00 00 0C", "12"}};
    for (const auto& [hex, expected] : cases)
        EXPECT_EQ(deci(hex), expected);
    // No bytes give no number, and 80 00 00 00 is 2147483648, one more than a signed 32-bit number
    // holds.
    EXPECT_THROW(deci(""), support::Error);
    EXPECT_THROW(deci("80 00 00 00"), support::Error);
}

TEST(ASN1Entry, ShowsItsSonsInOrderAndComparesThemInAny) {
    const auto composite = [](const char* sons) {
        // The prefix opens field 0 with five bytes of sons, so each argument has to be exactly
        // five bytes long. The lambda returns a copy, which outlives the map it is taken from.
        return ASN1Decoder::read(fromHex(std::string("61 07 A0 05") + sons))[0];
    };
    // Bytes are shown as signed numbers, FF as -1, and the sons in the order they were read.
    EXPECT_EQ(composite("81 01 FF 80 00").toString(),
              "ASN1Decoder.ASN1Entry(bytes=null, sons={1=ASN1Decoder.ASN1Entry(bytes=[-1], sons={}), "
              "0=ASN1Decoder.ASN1Entry(bytes=[], sons={})})");
    EXPECT_TRUE(composite("81 01 FF 80 00") == composite("80 00 81 01 FF"));
    // Same numbers and same contents, but exchanged between the two sons, which makes them differ.
    EXPECT_FALSE(composite("81 01 FF 80 00") == composite("81 00 80 01 FF"));
}

TEST(ASN1toCpsConverter, FillsEveryMemberOfTheRecord) {
    const CpsCardInfo info = ASN1toCpsConverter::convert(fixtureCard());
    EXPECT_EQ(support::toJson(info), support::Json::parse(platform::readFile(test::fixture("cps/record.json"))));
    EXPECT_THAT(support::toString(info),
                testing::AllOf(testing::StartsWith("CpsCardInfo(idCard=CpsCardInfo.CpsIdCard(idEmet=8025000001, "),
                               testing::HasSubstr("langPs=CpsCardInfo.CpsLangPs(codesLangues=[FR, EN]), "),
                               testing::EndsWith("facturationInfo=null)], selectedActivity=0)")));
}

TEST(ASN1toCpsConverter, CutsFirstNamesAndLanguages) {
    const auto firstNames = [](const char* hex) {
        return convertWithField("CPS_NAME_PS", 3, fromHex(hex)).namePs.prenoms;
    };
    // Each FF separates, so two at the end give two empty names, and an empty field gives one.
    EXPECT_EQ(firstNames("4A 45 41 4E FF FF"), (Texts{"JEAN", "", ""}));
    EXPECT_EQ(firstNames(""), Texts{""});
    // C9, 00, 1F and 7F lie outside printable ASCII and are dropped without splitting the name.
    EXPECT_EQ(firstNames("48 C9 4C 00 1F 7F 45"), Texts{"HLE"});

    const auto languages = [](const char* text) {
        return convertWithField("CPS_LANG_PS", 0, support::toBytes(text)).langPs.codesLangues;
    };
    EXPECT_EQ(languages("FRE"), (Texts{"FR", "E"}));
    // The text is cut every two characters before blanks are trimmed: "FR", " E", "N". A separator
    // thus shifts the codes after it.
    EXPECT_EQ(languages("FR EN"), (Texts{"FR", "E", "N"}));
    EXPECT_EQ(languages("\x01\xFF"), Texts{});
}

TEST(ASN1toCpsConverter, LinksEachActivityToTheLastSituationOfItsNumber) {
    CardObjects objects = fixtureCard();
    // Fields 5 and 1 both have the link 02, field 2 has none, field 6 is primitive.
    objects["CPS_SIT_FACT"] = ASN1Decoder::read(fromHex("61 1B A5 06 80 01 02 81 01 55 A1 06 80 01 02 81 01 11"
                                                        "A2 06 81 01 22 82 01 00 86 01 03"));
    // An activity exists by its label alone: even without fields these two are counted, which
    // makes three with the fixture's.
    objects["CPS_ACTIVITY_03_PS"] = {};
    objects["CPS_ACTIVITY_05_PS"] = {};

    const auto activities = ASN1toCpsConverter::convert(objects).activitiesPs;
    ASSERT_EQ(activities.size(), 3U);
    // Field 5 wins with its 55, although field 1 with the same link stands later in the bytes.
    EXPECT_EQ(activities[0].facturationInfo.value().idFacturation, "55");
    EXPECT_FALSE(activities[1].facturationInfo);
    EXPECT_EQ(activities[2].facturationInfo.value().idFacturation, "22");
}

TEST(ASN1toCpsConverter, DoesWithoutBillingOrIdentityButNotWithoutNamesOrLanguages) {
    CardObjects objects = fixtureCard();
    objects.erase("CPS_SIT_FACT");
    objects["CPS_ID_CARD"] = {};
    const test::LogCapture log(support::LogLevel::Warn);
    const CpsCardInfo info = ASN1toCpsConverter::convert(objects);
    // The whole log is compared, so the empty identity card passes without a warning of its own.
    EXPECT_EQ(log.text(), "WARN Impossible de récupérer les informations de facturation\u00A0: null\n");
    EXPECT_TRUE(info.idCard == CpsCardInfo::CpsIdCard{});
    EXPECT_FALSE(info.activitiesPs.at(0).facturationInfo);

    // Each of the two labels is tried empty and then missing, since the converter could treat
    // these cases differently.
    for (const char* label : {"CPS_NAME_PS", "CPS_LANG_PS"}) {
        objects = fixtureCard();
        objects[label] = {};
        EXPECT_THROW(ASN1toCpsConverter::convert(objects), support::Error) << label;
        objects.erase(label);
        EXPECT_THROW(ASN1toCpsConverter::convert(objects), support::Error) << label;
    }
}
