/*
 * Checks the value types and conversions between the reader library and the facade: return codes,
 * acknowledgements, reader records, native arguments, card states, record hashes and birth dates.
 * Most tests run a table of inputs against the expected text or value, with no simulator and no
 * card. Library bytes in Windows-1252 are told apart from the UTF-8 shown outside, and absent
 * values from empty ones, so the exact bytes and nulls in the tables matter.
 */
#include "common/TestSupport.h"
#include "support/Json.h"
#include "vitale/VitaleException.h"
#include "vitale/internal/Charsets.h"
#include "vitale/internal/JNApiLec.h"
#include "vitale/internal/ReturnCodes.h"
#include "vitale/internal/output/ByteArray.h"
#include "vitale/internal/structures/InfosLecteur.h"
#include "vitale/model/Hash.h"
#include "vitale/utils/VitaleUtils.h"

#include <gmock/gmock.h>

#include <functional>

using namespace std::string_view_literals;
using namespace vitale::internal;
using namespace vitale::model;
using support::Text;

namespace {

template <class T>
std::string jsonOf(const T& value) {
    return support::writeJson(support::toJson(value));
}

} // namespace

// Codes without an entry, such as 99 and -1, give ERR_INCONNUE instead of failing. Where several
// entries share a code the first wins, so the order of the table counts. The size check catches an
// entry added or lost.
TEST(CodeErreur, ALookUpGivesTheFirstEntryOfACode) {
    EXPECT_EQ(CodeErreur::values().size(), 65U);
    const std::pair<int, std::string_view> cases[] = {{0, "API_NON_ERR"},
                                                      {30, "ERR_CPS_RETIREE"},
                                                      {31, "ERR_VERSION_LIB"},
                                                      {50, "ERR_APICPS"},
                                                      {51, "ERR_APICPS_NON_CHARGEE"},
                                                      {4165, "ERR_LEC_CARTE_ABS"},
                                                      {99, "ERR_INCONNUE"},
                                                      {-1, "ERR_INCONNUE"}};
    for (const auto& [code, name] : cases)
        EXPECT_EQ(CodeErreur::getError(code).name, name);
}

TEST(ReturnCodes, AreErrorsWarningsOrNothing) {
    Acknowledge ack;
    // 0, -1 and 100 leave no trace. The repeated 104 is recorded twice, not merged; 105 has no
    // entry and is kept as ERR_INCONNUE; 4163 is above 99 and so warns without throwing. That
    // makes four warnings from seven codes.
    for (const int code : {0, -1, 100, 104, 104, 105, 4163})
        handleCodeRetour(code, ack);
    EXPECT_EQ(support::toString(ack.codeWarnings),
              "[WAR_DONNEES_ADM, WAR_DONNEES_ADM, ERR_INCONNUE, ERR_LEC_NON_DETECT]");

    // A message is the label, then the code of the entry found. Code 15 has an empty label, so its
    // text starts with a space. Code 99 has no entry and takes that of ERR_INCONNUE, so the
    // message shows 10 and the 99 is lost.
    const std::pair<int, std::string> errors[] = {{1, "module origine de l'erreur logicielle (Erreur : 1)"},
                                                  {15, " (Erreur : 15)"},
                                                  {25, "Temporisation écoulée (Erreur : 25)"},
                                                  {99, "erreur inconnue (Erreur : 10)"}};
    for (const auto& error : errors)
        EXPECT_THAT([&] { handleCodeRetour(error.first, ack); },
                    testing::ThrowsMessage<vitale::VitaleException>(error.second));
}

TEST(ReturnCodes, HaveTheKindOfTheirFirstEntry) {
    // A code without an entry is still sorted by its range: 105 is a WARNING though it has no name
    // of its own, and -1 is IGNORED.
    const std::pair<int, CodeKind> cases[] = {
        {0, CodeKind::IGNORED},       {-1, CodeKind::IGNORED},      {100, CodeKind::IGNORED},
        {10, CodeKind::FAILURE},      {19, CodeKind::FAILURE},      {31, CodeKind::FAILURE},
        {30, CodeKind::CPS_CHANGED},  {15, CodeKind::CARD_MISSING}, {25, CodeKind::CARD_MISSING},
        {37, CodeKind::CARD_MISSING}, {26, CodeKind::SESSION_LOST}, {17, CodeKind::CARD_MUTE},
        {21, CodeKind::SESSION_OPEN}, {41, CodeKind::WRONG_PIN},    {39, CodeKind::CARD_BLOCKED},
        {104, CodeKind::WARNING},     {105, CodeKind::WARNING},     {110, CodeKind::WARNING},
        {4163, CodeKind::WARNING}};
    for (const auto& [code, kind] : cases)
        EXPECT_EQ(kindOf(code), kind) << code;
    // Whatever its kind, a code from 1 to 99 fails a call, and none other does.
    for (const CodeErreur& entry : CodeErreur::values())
        EXPECT_EQ(isFailure(kindOf(entry.code)), entry.code > 0 && entry.code < 100) << entry.name;
}

TEST(Acknowledge, CarriesAFailureWithEveryMember) {
    // The warning and the card are set before the failure, to show that handleException adds the
    // error and the KO status without clearing what the call had already gathered.
    Acknowledge ack{.codeWarnings = {CodeErreur::WAR_VERSION_APICPS}, .cardCps = CardCpsInfo{}};
    handleException(ack, support::Error());
    EXPECT_EQ(ack.error->trace.at(0).fileName, "RecordsTest.cpp");
    // The first frame is checked above; the rest of the trace varies with the build and would
    // break the comparison of the whole JSON.
    ack.error->trace.clear();
    EXPECT_EQ(jsonOf(ack),
              R"({"codeWarnings":[{"name":"WAR_VERSION_APICPS","code":103,"label":""}],)"
              R"("error":{"codeErreur":{"name":"ERR_INCONNUE","code":10,"label":"erreur inconnue"},)"
              R"("message":null,"trace":[]},"status":"KO","cardVitale":null,"beneficiaireSelected":null,)"
              R"("cardCps":{"codeCivilite":null,"codeCiviliteLibelle":null,"nomPatronymique":null,"etatsCarte":null,)"
              R"("typeCarte":null,"nbCodeIncorrect":null,"finValidite":null},"cardReaders":null})");
}

TEST(Acknowledge, ItsFailureIsLoggedOnceWithItsCodeApart) {
    const std::runtime_error cause("/x/api_lec.ini is larger than 1 MiB, more than such a file ever holds");
    const std::string update = "Impossible de mettre à jour le mode dans /x/api_lec.ini";
    // A VitaleException brings its code, which goes in brackets before the text: 10 when it is
    // built from a message and a cause. Other exceptions have no code and get no brackets, and an
    // error without a message is logged as "null".
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { throw vitale::VitaleException(update, cause); }, "[10] " + update + "; caused by: " + cause.what()},
        {[] { throw vitale::VitaleException(CodeErreur::ERR_LEC_NON_DETECT); },
         "[4163] Aucun lecteur PC/SC detecté (Erreur : 4163)"},
        {[] { throw vitale::VitaleException("", 4163); }, "[4163] "},
        {[] { throw std::runtime_error("no more memory"); }, "no more memory"},
        {[] { throw support::Error(); }, "null"}};
    for (const auto& [fail, logged] : cases) {
        // A new capture for each case, so that the count of one line covers this failure alone.
        const test::LogCapture log(support::LogLevel::Error);
        Acknowledge ack;
        try {
            fail();
        } catch (const std::exception& failure) {
            handleException(ack, failure);
        }
        ASSERT_EQ(log.lines().size(), 1U) << logged;
        const std::string line = log.lines().front();
        // The stack trace follows on lines that start with a tab and "at"; only the text before it
        // is compared. Without a trace, find gives npos and the whole line is taken.
        EXPECT_EQ(line.substr(0, line.find("\n\tat ")), "ERROR " + logged);
        // Equal first and last positions mean that the message occurs once in the line. An empty
        // message would be found at 0 and at the end of the line, so it is left out.
        if (ack.error->message && !ack.error->message->empty()) {
            EXPECT_EQ(line.find(*ack.error->message), line.rfind(*ack.error->message)) << line;
        }
    }
}

TEST(InfosLecteur, BecomesAReaderRecord) {
    const auto convert = [](std::string_view name, std::int8_t mode, std::int16_t card) {
        InfosLecteur record{.mode_acces = mode, .num_lect = 7, .type_carte = card};
        // copy adds no NUL: a shorter name is ended by the zeroed rest of the field, and one that
        // fills the field has no end mark. The 256-character name below must come back whole all
        // the same.
        name.copy(record.nom_ressource, sizeof record.nom_ressource);
        return record.toCardReaderInfo();
    };
    // The name stops at the first NUL, so "stale" is dropped. A card type other than 0 means a
    // card is present, even the unknown 9, which leaves readerType null; access modes 0 and 5 give
    // null as well. The record's num_lect of 7 is not passed on.
    EXPECT_EQ(
        jsonOf(convert("A\xE9\0stale"sv, 2, 4)),
        R"({"name":"Aé","cardPresent":true,"readerType":"NON_RENSEIGNE","modeAcces":"GALSS_PCSC","numLecteur":null})");
    EXPECT_EQ(jsonOf(convert("", 0, 0)),
              R"({"name":"","cardPresent":false,"readerType":"PAS_DE_CARTE","modeAcces":null,"numLecteur":null})");
    EXPECT_EQ(jsonOf(convert("B", 5, 9)),
              R"({"name":"B","cardPresent":true,"readerType":null,"modeAcces":null,"numLecteur":null})");
    EXPECT_EQ(convert(std::string(256, 'x'), 1, 1).name, std::string(256, 'x'));
    EXPECT_EQ(support::toString(convert("\xE9", 1, 1)), "é (présente)");

    // Decoded from the library's code page for the outside, and kept as they are for the library itself.
    const std::pair<std::string_view, std::string_view> names[] = {{"Lecteur int\xE9gr\xE9 \x80", "Lecteur intégré €"},
                                                                   {"\xC3\xA9\x81\xFF", "Ã©\uFFFDÿ"},
                                                                   // Shown in a window: no line of its own, no box.
                                                                   {"A\r\nB\x1b\x7f", "A  B  "}};
    // Each byte is decoded by itself, so the pair C3 A9 gives two characters and not one "é". 81
    // has no character in Windows-1252 and becomes U+FFFD. Control characters turn into one space
    // each, in the name only: resource keeps the bytes, since the library must get back what it
    // gave.
    for (const auto& [bytes, name] : names) {
        const CardReaderInfo reader = convert(bytes, 1, 1);
        EXPECT_EQ(reader.name, name);
        EXPECT_EQ(reader.resource, bytes);
    }
}

TEST(ByteArray, StaysWithinItsAreaAndDropsEveryNul) {
    ByteArray bytes(0);
    // The count bounds the copy, not the size given to the constructor. Of the seven bytes the
    // first six are taken, so "d" is left out, and getString then drops the three NULs to give
    // "abc". The two calls below throw, for a count beyond the source and for a negative one, and
    // leave that content unchanged.
    bytes.setBytes("ab\0c\0\0d"sv, 6);
    EXPECT_THROW(bytes.setBytes("ab"sv, 3), std::out_of_range);
    EXPECT_THROW(bytes.setBytes("ab"sv, -1), std::invalid_argument);
    EXPECT_EQ(bytes.getString(), "abc");
}

TEST(Charsets, TextsGoToTheLibraryInWindows1252) {
    // The arrow, the stray byte FF and U+0081 have no form in Windows-1252, and each becomes one
    // "?". The closing NUL is part of the result, so the eight characters give nine bytes.
    const std::vector<char> bytes = encodeWindows1252("aé€Ÿ→\xFF\u0081z");
    EXPECT_EQ(std::string_view(bytes.data(), bytes.size()), "a\xE9\x80\x9F???z\0"sv);
}

TEST(NativeArguments, TakeTheLibrarysFormOfEachArgument) {
    const auto text = [](const auto& argument) -> Text {
        const Native<native::Text> native(argument);
        const char* pointer = native;
        // Copied into a string while native still exists, since the pointer may lead into its
        // storage. A null pointer stays distinct from an empty text.
        return pointer ? Text(pointer) : std::nullopt;
    };
    const std::string separator(1, std::filesystem::path::preferred_separator);
    // A folder ends with exactly one separator, whether or not it came with one, but an empty
    // folder stays empty: a lone separator would name the root.
    EXPECT_EQ(text(ModuleFolder{"lec"}), "lec" + separator);
    EXPECT_EQ(text(ModuleFolder{"lec" + separator}), "lec" + separator);
    EXPECT_EQ(text(ModuleFolder{""}), "");
    EXPECT_EQ(text(Text("é")), "\xE9");
    EXPECT_EQ(text(Text()), std::nullopt);
    EXPECT_EQ(text(support::Secret("é1")), "\xE9"
                                           "1");
    // LibraryBytes go through unconverted, unlike the texts above: "é" keeps its two UTF-8 bytes
    // here.
    EXPECT_EQ(text(LibraryBytes{"é"}), "é");
    EXPECT_EQ(text(LibraryBytes{std::nullopt}), std::nullopt);

    // Each output is copied back as its parameter says, after the call.
    ByteArray reported(4);
    std::int32_t length = 9;
    // The number in a parameter type is the position, from 0, of the argument that holds its
    // length: AreaSizedBy<1> looks at the Cell in second place. This is why copyBack gets the
    // whole tuple along with the argument.
    std::tuple<Native<native::AreaSizedBy<1>>, Native<native::Cell>> sized{reported, length};
    std::memcpy(static_cast<char*>(std::get<0>(sized)), "abcdefgh", 8);
    // The library writes into a buffer of the argument, so the ByteArray is still blank until
    // copyBack. The length of 9 exceeds the area of 4: both the reported length and the bytes are
    // then cut to 4.
    EXPECT_EQ(reported.getBytes(), std::string(4, '\0'));
    copyBack(std::get<0>(sized), sized);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(reported.getBytes(), "abcd");

    ByteArray fixed(2);
    std::tuple<Native<native::Area>> whole{fixed};
    // The margin takes the NUL that ends a full field.
    std::memcpy(static_cast<char*>(std::get<0>(whole)), "xyz", 4);
    // A plain Area has no length beside it and is copied in full: two bytes, without the "z" and
    // the NUL written past them.
    copyBack(std::get<0>(whole), whole);
    EXPECT_EQ(fixed.getBytes(), "xy");

    IApiLec::ReaderTable table;
    std::int32_t count = 32;
    std::tuple<Native<native::Int>, Native<native::ReadersCountedBy<2>>, Native<native::Cell>> counted{0, table, count};
    auto* const records = reinterpret_cast<InfosLecteur*>(static_cast<native::Readers>(std::get<1>(counted)));
    // The count says 32 and records 3 and 31 are both filled. After the copy the count is 4:
    // record 3, the fourth, is kept and record 31 is left out.
    records[3].type_carte = 2;
    records[31].type_carte = 1;
    copyBack(std::get<1>(counted), counted);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(table[3].type_carte, 2);
}

TEST(CardCpsInfo, DecodesTheStateWordAndTheCardType) {
    // Each state is a bit of the word: 5 is 1 + 4, absent and code active. With bit 4 clear the
    // code is reported inactive, so even 0 gives one state. 128 lies beyond the known bits and
    // adds nothing.
    const std::pair<int, std::string> states[] = {{0, "[CPS_CODE_INACTIF]"},
                                                  {128, "[CPS_CODE_INACTIF]"},
                                                  {5, "[CPS_ABSENTE, CPS_CODE_ACTIF]"},
                                                  {64, "[CPS_CODE_INACTIF, CPS_DETEST]"},
                                                  {127, "[CPS_ABSENTE, CPS_BLOQUEE, CPS_CODE_ACTIF, CPS_HORSVALIDITE, "
                                                        "CPS_IDENTINCORRECT, CPS_NONAUTORISEE, CPS_DETEST]"}};
    for (const auto& [word, names] : states)
        EXPECT_EQ(support::toString(CardCpsInfo::getEtats(word)), names);
    // The code is compared as text, so "2" is not "02" and gives no type.
    const std::pair<std::string, std::string> types[] = {{"00", "CPS"}, {"01", "CPE"},  {"02", "CPF"},
                                                         {"03", "CDE"}, {"04", "null"}, {"2", "null"}};
    for (const auto& [code, name] : types)
        EXPECT_EQ(support::toString(CardCpsInfo::getTypeCarte(code)), name);
}

TEST(Records, EqualOnesHashAlike) {
    const auto expectSame = [](const auto& left, const auto& right) {
        EXPECT_TRUE(left == right);
        EXPECT_EQ(hashCode(left), hashCode(right));
    };
    // Each pair differs in a member that takes no part in equality, so it must stay out of the
    // hash too. For a reader this is cardPresent: the same reader with its card in or out is one
    // and the same record.
    expectSame(data::TAsnAMO{.codeCaisse = "1"}, data::TAsnAMO{.caisse = "1", .codeCaisse = "1"});
    expectSame(data::TAsnIdentification{.dateNaissance = "850315"},
               data::TAsnIdentification{.naissance = {{.dateEnCarte = "850315"}}, .dateNaissance = "850315"});
    expectSame(CardReaderInfo{.name = "A"}, CardReaderInfo{.name = "A", .cardPresent = true});
    // The hash starts at 1 and each step multiplies by 59: true adds 79, giving 138, then three
    // steps add 43, giving 8185, 482958 and 28494565. A change in the order or number of members
    // changes the result.
    EXPECT_EQ(hashCode(data::TAsnInfosTechniques{.carteDeTest = true}), (((59U + 79) * 59 + 43) * 59 + 43) * 59 + 43);
}

TEST(VitaleUtils, WritesABirthDateFromEitherForm) {
    // Eight characters are read as day, month, year; six as year, month, day, so "850315" gives
    // 15/03/85. Characters are counted, not bytes, nor are they checked to be digits, as
    // "é5031985" shows. naissance goes before dateNaissance, and its second date is used when the
    // first has neither length. If that one is empty, the first is returned as it stands; a
    // dateNaissance of the wrong length gives no text.
    const std::pair<data::TAsnIdentification, Text> cases[] = {
        {{}, ""},
        {{.dateNaissance = "15031985"}, "15/03/1985"},
        {{.dateNaissance = "850315"}, "15/03/85"},
        {{.dateNaissance = "é5031985"}, "é5/03/1985"},
        {{.dateNaissance = "1503198"}, std::nullopt},
        {{.naissance = {{"15031985", "000101"}}, .dateNaissance = "02022002"}, "15/03/1985"},
        {{.naissance = {{"1503198", "850315"}}}, "15/03/85"},
        {{.naissance = {{"1503198", ""}}}, "1503198"},
        {{.naissance = {{.dateEnCarte = ""}}}, ""},
    };
    for (const auto& [identity, text] : cases)
        EXPECT_EQ(vitale::utils::VitaleUtils::getDateNaissance(identity), text) << support::toString(identity);
}
