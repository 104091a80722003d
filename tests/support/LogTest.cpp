#include "common/TestSupport.h"
#include "platform/Files.h"

#include <gmock/gmock.h>

using namespace support;

TEST(Log, FileLinesFollowThePatternAndTheLevelOfTheNearestPackage) {
    const test::TemporaryFolder folder;
    const auto file = folder.path() / "log" / "agent.log";
    const Logger early{"fr.dizirizadev.agent.configuration.PropertiesConfiguration"};
    logging::openFile(file, logging::FILE_PATTERN);
    logging::setThreadName("main");
    logging::setLevels({{"fr.dizirizadev", LogLevel::Debug}, {"fr.dizirizadev.cps", LogLevel::Warn}});

    early.debug("kept {}", 1);
    early.trace("dropped");
    Logger("fr.dizirizadev.cps.Card").info("dropped");
    Logger("fr.dizirizadev.cps.Card").warn("100% {}", "{}");
    Logger("fr.dizirizadevother.Card").debug("dropped");

    const std::string date = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}";
    EXPECT_THAT(platform::readFile(file),
                test::MatchesPattern(date + " \\[main\\] DEBUG f.d.a.c.PropertiesConfiguration - kept 1" + test::EOL +
                                     date + " \\[main\\] WARN  fr.dizirizadev.cps.Card - 100% \\{\\}" + test::EOL));
}

TEST(Log, TextFromOutsideCannotStartALineButIndentedLinesStillDo) {
    const test::TemporaryFolder folder;
    const auto file = folder.path() / "agent.log";
    logging::openFile(file, "%msg%n");
    std::vector<std::string> observed;
    logging::observe([&](LogLevel, std::string_view message) { observed.emplace_back(message); });
    const Logger logger{"fr.dizirizadev.agent.stomp.WebSocketStompSession"};
    const std::pair<std::string, std::string> cases[] = {
        {"close \r\n2026-12-30 00:00:00 - FORGED", "close \\r\\n2026-12-30 00:00:00 - FORGED"},
        {std::string("\x1b[2J\x7f\b\x00|", 8), "\\x1b[2J\\x7f\\x08\\x00|"},
        {"next line\xc2\x85"
         "2026 \xc2\xa0é\\n",
         "next line\\u00852026 \xc2\xa0é\\n"},
        {"tab\there", "tab\\there"},
        {"Échec\n\tat loadModule (Card.cpp:26)\n\tat start (Main.cpp:3)",
         "Échec\n\tat loadModule (Card.cpp:26)\n\tat start (Main.cpp:3)"},
        {"Échec: \nx\n\tat a (A.cpp:1)", "Échec: \\nx\n\tat a (A.cpp:1)"},
        {"Request : \n{\n  \"command\" : \"CPS_SIGN\"\n}", "Request : \\n{\n  \"command\" : \"CPS_SIGN\"\\n}"},
    };
    std::string expected;
    for (const auto& [message, shown] : cases) {
        logger.warn("{}", message);
        expected += shown + test::EOL;
    }
    logging::observe({});
    EXPECT_EQ(platform::readFile(file), expected);
    EXPECT_EQ(observed.size(), std::size(cases));
    EXPECT_EQ(observed.front(), cases[0].second);
}
