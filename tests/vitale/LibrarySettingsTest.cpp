/*
 * Checks two things: the paths that SystemUtils derives for the card library and its folder on
 * each system, and the rewriting of api_lec.ini by ApiLecIni. The path tests hand a configured
 * path to setPath, and getLibPath answers from it afterwards, so a test sets the path before it
 * asks. The rewriting tests start from fixed texts, go on to names that must be refused with the
 * file untouched, and end with random files. For those, keyLines splits the text before and after
 * a rewrite into the lines a key owns and the rest, and the two halves are compared separately.
 */
#include "common/TestSupport.h"
#include "platform/Files.h"
#include "vitale/VitaleException.h"
#include "vitale/internal/ApiLecIni.h"
#include "vitale/internal/SystemUtils.h"

#include <gtest/gtest.h>

#include <random>

using namespace vitale::internal;
using platform::OperatingSystem;

namespace {

const OperatingSystem WINDOWS{"Windows 11"};
const OperatingSystem LINUX{"Linux"};

} // namespace

TEST(SystemUtils, KnowsTheDefaultPlacesOfEachSystem) {
    // The expected Windows paths begin with these two values, so the result does not depend on the
    // machine that runs the test.
    const test::ScopedEnvironment programs("PROGRAMFILES", "P:");
    const test::ScopedEnvironment profile("ALLUSERSPROFILE", "A:");
    // The configured path belongs to no object and outlives a test, so this one sets its own
    // instead of relying on the order of the tests.
    SystemUtils::setPath("");
    // The second field of a system selects the other library: on Windows api_lec64.dll becomes
    // api_lec.dll and the folder changes with it, while on Linux only the library's name loses its
    // 64.
    const std::tuple<OperatingSystem, std::string, std::string> cases[] = {
        {WINDOWS, R"(P:\santesocial\api_lec\api_lec64.dll)", R"(A:\santesocial\api_lec64\)"},
        {{"Windows 7", true}, R"(P:\santesocial\api_lec\api_lec.dll)", R"(A:\santesocial\api_lec\)"},
        {LINUX, "/opt/santesocial/api_lec/lib/libapileclux64.so", "/etc/opt/santesocial/api_lec/"},
        {{"Linux", true}, "/opt/santesocial/api_lec/lib/libapileclux.so", "/etc/opt/santesocial/api_lec/"},
        {{"Mac OS X"}, "/usr/local/lib/libapi_lec.dylib", "/Library/Application Support/santesocial/apilec/"},
        {{"SunOS"}, "api_lec.so", "/etc/opt/santesocial/api_lec/"},
    };
    for (const auto& [system, library, folder] : cases) {
        EXPECT_EQ(SystemUtils::getLibPath(system), library);
        EXPECT_EQ(SystemUtils::getModulePath(system), folder);
    }
    // A system without a known folder is an error, not a fallback to the folder of another one.
    EXPECT_THROW(SystemUtils::getModulePath({"Plan 9"}), vitale::VitaleException);
}

TEST(SystemUtils, CompletesTheConfiguredPaths) {
    // The extension is searched with its exact case and anywhere in the path: "api.DLL" gets a
    // second one, while "a.dll\api" gets none because its folder already contains ".dll".
    const std::pair<std::string, std::string> libraries[] = {
        {"api", "api.dll"}, {"api.dll", "api.dll"}, {"api.DLL", "api.DLL.dll"}, {R"(a.dll\api)", R"(a.dll\api)"}};
    for (const auto& [configured, library] : libraries) {
        SystemUtils::setPath(configured);
        EXPECT_EQ(SystemUtils::getLibPath(WINDOWS), library);
    }
    // The folder is everything up to and including the last separator, whatever follows it:
    // "C:\prog.d\lec" loses "lec" although that has no extension, and a bare file name leaves
    // nothing. Windows accepts both separators; on Linux a backslash is an ordinary character of
    // the name.
    const std::tuple<OperatingSystem, std::string, std::string> folders[] = {
        {WINDOWS, R"(C:\lec\api_lec.ini)", R"(C:\lec\)"},
        {WINDOWS, "C:/lec/api_lec.ini", "C:/lec/"},
        {WINDOWS, R"(C:\lec\)", R"(C:\lec\)"},
        {WINDOWS, R"(C:\prog.d\lec)", R"(C:\prog.d\)"},
        {WINDOWS, "api_lec.ini", ""},
        {LINUX, R"(/lec/a\b.ini)", "/lec/"}};
    for (const auto& [system, configured, folder] : folders)
        EXPECT_EQ(SystemUtils::toModulePath(configured, system), folder);
}

TEST(ApiLecIni, ChangesOnlyTheModeAndTheReaders) {
    // The names hold characters with a meaning in regular expressions and their replacements, so
    // they must be written literally.
    const ApiLecIni settings{.flipFlop = true, .vitaleReader = "V $1\\", .cpsReader = "C[x]"};
    // A mode text is replaced wherever it stands, even in a comment, and its line ending is kept.
    // A reader line is rewritten from its key onwards, and the whole run of line breaks after it
    // becomes one CR LF: the blank line before "[next]" disappears, and a last line without an
    // ending gains one. "Mode = " with spaces is no match.
    const std::pair<std::string, std::string> cases[] = {
        {"Mode=CPS_EN_LIGNE\n;Mode=CPS_EN_LIGNE", "Mode=FLIP_FLOP\n;Mode=FLIP_FLOP"},
        {"Ressource_Vitale=old\r\n\r\n[next]\r\n", "Ressource_Vitale=V $1\\\r\n[next]\r\n"},
        {"; Ressource_CPS=a\nRessource_CPS=b", "; Ressource_CPS=C[x]\r\nRessource_CPS=C[x]\r\n"},
        {"caf\xE9\n\nMode = CPS_EN_LIGNE", "caf\xE9\n\nMode = CPS_EN_LIGNE"},
        // The first key of a line owns the rest of it.
        {"Ressource_CPS=a Ressource_Vitale=b\n", "Ressource_CPS=C[x]\r\n"},
    };
    for (const auto& [before, after] : cases)
        EXPECT_EQ(settings.applyTo(before), after);
    // With flipFlop at its default the replacement runs the other way.
    EXPECT_EQ(ApiLecIni{}.applyTo("Mode=FLIP_FLOP"), "Mode=CPS_EN_LIGNE");
}

TEST(ApiLecIni, AReaderNamedAfterAKeyOrAModeChangesNoOtherLine) {
    const std::string file = "[CONFIG]\r\nMode=CPS_EN_LIGNE\r\nRessource_Vitale=V\r\nRessource_CPS=C\r\n[END]\r\n";
    // Each name contains the other reader's key. Replacing one key after the other over the whole
    // text would find the key inside the name just written and cut that name short.
    const ApiLecIni settings{.vitaleReader = "Lecteur Ressource_CPS=x",
                             .cpsReader = "Mode=FLIP_FLOP Ressource_Vitale="};
    const std::string rewritten = settings.applyTo(file);
    EXPECT_EQ(rewritten, "[CONFIG]\r\nMode=CPS_EN_LIGNE\r\nRessource_Vitale=Lecteur Ressource_CPS=x\r\n"
                         "Ressource_CPS=Mode=FLIP_FLOP Ressource_Vitale=\r\n[END]\r\n");
    // Written again, the names stay as they are.
    EXPECT_EQ(settings.applyTo(rewritten), rewritten);
    // The mode text inside a reader's value is part of a name and must stay; only the one on the
    // last line, which no key owns, becomes FLIP_FLOP.
    const ApiLecIni modes{.flipFlop = true, .vitaleReader = "Mode=CPS_EN_LIGNE", .cpsReader = "Mode=CPS_EN_LIGNE"};
    EXPECT_EQ(
        modes.applyTo("Ressource_Vitale=Mode=CPS_EN_LIGNE\r\nRessource_CPS=Mode=CPS_EN_LIGNE\r\nMode=CPS_EN_LIGNE"),
        "Ressource_Vitale=Mode=CPS_EN_LIGNE\r\nRessource_CPS=Mode=CPS_EN_LIGNE\r\nMode=FLIP_FLOP");
}

TEST(ApiLecIni, ANameThatCannotStandOnOneLineIsRefusedAndTheFileKept) {
    const test::TemporaryFolder folder;
    const std::string before = "Mode=CPS_EN_LIGNE\r\nRessource_Vitale=V\r\nRessource_CPS=C\r\n";
    const std::filesystem::path file = folder.write("api_lec.ini", before);
    // Each name is paired with its form in the message: control characters appear as escapes, and
    // the single byte E9 as the letter é. The last name needs its explicit length, since a plain
    // literal would end at the zero byte.
    const std::pair<std::string, std::string> names[] = {{"Lecteur\r\n[x]", "Lecteur\\r\\n[x]"},
                                                         {"Lecteur\n", "Lecteur\\n"},
                                                         {"L\x1B[2J", "L\\x1b[2J"},
                                                         {"L\x7F", "L\\x7f"},
                                                         {"L\tCaf\xE9", "L\\tCafé"},
                                                         {std::string("L\0x", 3), "L\\x00x"}};
    for (const auto& [name, shown] : names) {
        const std::string refusal = "Le nom du lecteur « " + shown +
                                    " » contient un saut de ligne ou un caractère de contrôle : il ne peut pas être "
                                    "écrit dans api_lec.ini";
        // Either field alone must cause the refusal, so each name is tried in both, beside a
        // harmless one.
        for (const ApiLecIni& settings :
             {ApiLecIni{.vitaleReader = name, .cpsReader = "C"}, ApiLecIni{.vitaleReader = "V", .cpsReader = name}}) {
            try {
                settings.writeTo(folder.path().string() + "/");
                // Reached only when writeTo did not throw.
                ADD_FAILURE() << shown;
            } catch (const vitale::VitaleException& failure) {
                EXPECT_EQ(failure.what(), refusal);
                EXPECT_EQ(failure.getCodeRetour(), 10);
            }
        }
    }
    // Compared after all twelve attempts: the names have to be checked before the file is opened
    // for writing, or it would already be truncated.
    EXPECT_EQ(platform::readFile(file), before);
}

namespace {

// The order counts: the random test takes the first key for the Vitale reader and the other for
// the CPS reader.
constexpr std::string_view KEYS[] = {"Ressource_Vitale=", "Ressource_CPS="};

/// The file without the lines that a key owns, and the value of each of those lines, in order.
std::pair<std::string, std::vector<std::pair<std::string_view, std::string>>> keyLines(std::string_view text) {
    std::string others;
    std::vector<std::pair<std::string_view, std::string>> values;
    // Everything before done has been dealt with. For "aRessource_CPS=b\r\n\r\nc" the first turn
    // finds the key at 1, keeps "a", takes the value "b" and moves done to 20; the second finds no
    // key, adds "c" and returns "ac" with that one value.
    for (std::size_t done = 0;;) {
        std::size_t at = std::string_view::npos;
        std::string_view key;
        for (const std::string_view each : KEYS) {
            // The earliest key wins, so a second key on the same line is part of the value. A key
            // that is not found gives npos, the largest value, and can never win.
            if (const std::size_t found = text.find(each, done); found < at)
                std::tie(at, key) = std::pair(found, each);
        }
        // Without a further key the length is cut to what remains, so the tail is added before the
        // return.
        others.append(text.substr(done, at - done));
        if (at == std::string_view::npos)
            return {others, values};
        const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        values.emplace_back(key, text.substr(at + key.size(), end - at - key.size()));
        // Skips the whole run of line breaks, because a rewrite reduces it to one; counting them
        // as other text would report a difference.
        done = std::min(text.find_first_not_of("\r\n", end), text.size());
    }
}

} // namespace

TEST(ApiLecIni, AnyRewriteKeepsEveryByteButTheValuesOfItsKeys) {
    // Whole pieces only: a mode text made of two pieces would be no mode text in the file.
    const std::vector<std::string> fileParts = {"Ressource_Vitale=",
                                                "Ressource_CPS=",
                                                "Mode=CPS_EN_LIGNE",
                                                "Mode=FLIP_FLOP",
                                                "\r",
                                                "\n",
                                                "[x]",
                                                " ",
                                                "\xE9",
                                                "; ",
                                                "a",
                                                "="};
    // No part contains a line break, as applyTo is given only names that fit on one line.
    const std::vector<std::string> nameParts = {
        "Lecteur", " ", "Ressource_CPS=", "Ressource_Vitale=", "Mode=FLIP_FLOP", "Mode=CPS_EN_LIGNE", "\xE9", "x", "="};
    // A fixed seed makes a failing round repeatable.
    constexpr unsigned SEED = 20'240'611;
    std::mt19937 random(SEED);
    const auto pick = [&](const std::vector<std::string>& parts, std::size_t most) {
        std::string text;
        for (std::size_t count = std::uniform_int_distribution<std::size_t>(0, most)(random); count > 0; --count)
            text += parts[std::uniform_int_distribution<std::size_t>(0, parts.size() - 1)(random)];
        return text;
    };
    for (int round = 0; round < 5'000; ++round) {
        const std::string before = pick(fileParts, 40);
        const ApiLecIni settings{
            .flipFlop = round % 2 == 0, .vitaleReader = pick(nameParts, 4), .cpsReader = pick(nameParts, 4)};
        const std::string after = settings.applyTo(before);
        SCOPED_TRACE(testing::Message() << "seed " << SEED << ", round " << round << ": "
                                        << testing::PrintToString(before) << " with "
                                        << testing::PrintToString(settings.vitaleReader) << " and "
                                        << testing::PrintToString(settings.cpsReader));

        const auto [othersBefore, oldValues] = keyLines(before);
        const auto [othersAfter, newValues] = keyLines(after);
        EXPECT_EQ(othersAfter, settings.flipFlop
                                   ? support::replaceAll(othersBefore, "Mode=CPS_EN_LIGNE", "Mode=FLIP_FLOP")
                                   : support::replaceAll(othersBefore, "Mode=FLIP_FLOP", "Mode=CPS_EN_LIGNE"));
        // Must stop the test on a mismatch, since the loop below uses one size to index both
        // lists.
        ASSERT_EQ(newValues.size(), oldValues.size());
        for (std::size_t line = 0; line < newValues.size(); ++line) {
            EXPECT_EQ(newValues[line].first, oldValues[line].first);
            EXPECT_EQ(newValues[line].second,
                      newValues[line].first == KEYS[0] ? settings.vitaleReader : settings.cpsReader);
        }
        // A second rewrite must find nothing to change, even when the names contain keys or mode
        // texts.
        EXPECT_EQ(settings.applyTo(after), after);
        // Ends at the first failing round, so that one fault is not reported thousands of times.
        if (testing::Test::HasFailure())
            break;
    }
}
