#include "common/TestSupport.h"
#include "platform/Files.h"
#include "support/Json.h"
#include "vitale/internal/VitaleXmlMapper.h"
#include "vitale/utils/VitalePopulator.h"

#include <gtest/gtest.h>

using namespace std::string_literals;
using namespace vitale::model;
using support::Text;
using vitale::internal::VitaleXmlMapper;

namespace {

/// Labels tell what was asked; the code "?" has none.
const vitale::utils::VitalePopulator POPULATOR([](std::int32_t table, const std::string& code, std::int32_t position) {
    return code == "?" ? Text() : fmt::format("{}/{}/{}", table, code, position);
});

std::string withSerial(const std::string& serial) {
    return "<r><tech><numSerie>" + serial + "</numSerie></tech></r>";
}

std::string declaring(const std::string& encoding) {
    return "<?xml version='1.0' encoding='" + encoding + "'?>";
}

std::string utf16(std::u16string_view text, bool bigEndian) {
    std::string bytes;
    for (const char16_t unit : text)
        bytes += {static_cast<char>(bigEndian ? unit >> 8 : unit), static_cast<char>(bigEndian ? unit : unit >> 8)};
    return bytes;
}

} // namespace

TEST(CardData, AFullCardBecomesTheJsonOfTheReply) {
    const std::string xml = platform::readFile(test::fixture("vitale/full-card.xml")) + std::string(100, '\0');
    CardVitaleInfo card{.data = VitaleXmlMapper::readCard(xml)};
    POPULATOR.populate(card);

    const auto expected = support::Json::parse(platform::readFile(test::fixture("vitale/full-card.json")));
    EXPECT_EQ(support::writeIndentedJson(support::toJson(card)), support::writeIndentedJson(expected));
}

TEST(CardData, IsDecodedAsItDeclaresAndEndsWithItsRoot) {
    const std::u16string wide = u"\uFEFF<r><tech><numSerie>é😀</numSerie></tech></r>";
    const std::pair<std::string, std::string> cases[] = {
        {withSerial("é"), "é"},
        {"\xEF\xBB\xBF" + declaring("UTF-8") + withSerial("é"), "é"},
        {declaring("windows-1252") + withSerial("\xE9\x80\x8C\x9F"), "é€ŒŸ"},
        {declaring("ISO-8859-15") + withSerial("\xE9\xA4\xBC\xBE"), "é€ŒŸ"},
        {utf16(wide, false), "é😀"},
        {utf16(wide, true), "é😀"},
        {"<v:r xmlns:v='urn:v'><v:tech><v:numSerie>1</v:numSerie></v:tech></v:r>", "1"},
        {withSerial("1") + "\0<stale>\xFF"s, "1"},
        {withSerial("1") + "stale</tech></r>", "1"},
        {withSerial("1") + "</r>", "1"},
        {withSerial("1") + "<", "1"},
    };
    for (const auto& [xml, serial] : cases)
        EXPECT_EQ(VitaleXmlMapper::readCard(xml).tech.value().numSerie, serial) << xml;
}

TEST(CardData, AFaultyDocumentIsRefused) {
    const std::string cases[] = {
        "",
        "\0\0\0"s,
        "text",
        "text<r/>",
        "<r><tech>",
        "<r><tech></r>",
        "<r><tech/></r",
        "<!DOCTYPE r><r/>",
        "<!DOCTYPE r [<!ENTITY e SYSTEM 'file:///etc/passwd'>]>" + withSerial("&e;"),
        withSerial("&unknown;"),
        withSerial("a & b"),
        withSerial("&#0;"),
        withSerial("&#xD800;"),
        // Characters that XML 1.0 forbids, as references and as they are.
        withSerial("&#x1b;"),
        withSerial("&#27;"),
        withSerial("&#xFFFE;"),
        withSerial("&#xFFFF;"),
        withSerial("\x1b"),
        withSerial("\xEF\xBF\xBE"),
        "<r a='\x01'><tech/></r>",
        withSerial("\xE9"),
        declaring("EBCDIC") + "<r/>",
        "<r><tech>text</tech></r>",
        "<r><listeBenef>text</listeBenef></r>",
        "<r><tech><carteDeTest>oui</carteDeTest></tech></r>",
        support::replaceAll(std::string(10'000, '.'), ".", "<a>") +
            support::replaceAll(std::string(10'000, '.'), ".", "</a>"),
    };
    for (const std::string& xml : cases)
        EXPECT_THROW(VitaleXmlMapper::readCard(xml), support::Error) << xml.substr(0, 100);
}

TEST(CardData, TheLabelsOfTheFundAndTheCentreDependOnTheScheme) {
    const auto labelled = [](const data::TAsnAMO& amo) {
        CardVitaleInfo card{.data = {{.listeBenef = {{{.amo = amo}}}}}};
        POPULATOR.populate(card);
        return *card.data->listeBenef->front().amo;
    };
    const std::pair<std::string, Text> cases[] = {
        {"1", "2/1751012/0"}, {"02", {}}, {"03", "OC"}, {"4", {}}, {"05", "2/05751012/0"}};
    for (const auto& [scheme, label] : cases) {
        const data::TAsnAMO amo =
            labelled({.codeRegime = scheme, .caisse = "751", .centreCarte = "012", .codeCentre = "012"});
        EXPECT_EQ(amo.centreCarteLibelle, label) << scheme;
        EXPECT_EQ(amo.codeCentreLibelle, label) << scheme;
    }
    EXPECT_EQ(labelled({.caisse = "751"}).caisseLibelle, "1/751/0");
    EXPECT_THROW(labelled({.centreCarte = "012"}), support::Error);
}

TEST(LibraryInformation, IsReadStrictlyAndWithoutTrimming) {
    const auto read = [](const std::string& xml) { return support::toString(VitaleXmlMapper::readInformation(xml)); };
    EXPECT_EQ(read("<i xmlns='urn:i'><apiLecVitale><version> 6.\0"s +
                   "1</version><tableHab>\xE9</tableHab></apiLecVitale>"
                   "<runningInfos><a>b</a></runningInfos></i>"),
              "InformationAPI(apiLecVitale=InformationAPI.ApiLecVitale(version= 6.1, tableLibVitale=null, "
              "tableLibOrgDest=null, tableHab=\uFFFD), runningInfos={a=b})");
    for (const char* xml :
         {"<i><apiLecVitale/><autre/></i>", "<i autre='1'/>", "<i><apiLecVitale><autre/></apiLecVitale></i>",
          "<i><apiLecVitale><version><autre/></version></apiLecVitale></i>", "<!DOCTYPE i><i/>"})
        EXPECT_THROW(read(xml), support::Error) << xml;
}
