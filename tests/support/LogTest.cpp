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
