#include "common/TestSupport.h"
#include "platform/Files.h"

#include <fstream>
#include <gmock/gmock.h>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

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

namespace {

/// A log of numbered lines of 12 bytes, ten to a file, so that a loss or a reordering shows.
class RolledLog {
public:
    RolledLog() { logging::openFile(file(), "%msg%n", 120); }
    ~RolledLog() { logging::openFile(folder_.path() / "other.log", "%msg%n"); }

    std::filesystem::path file(std::size_t rolled = 0) const {
        return folder_.path() / (rolled ? "dizirizadev." + std::to_string(rolled) + ".log" : "dizirizadev.log");
    }
    std::string read(std::size_t rolled = 0) const { return platform::readFile(file(rolled)); }

    void write(int count) {
        // Levels in turn, or the lines would count as a flood.
        for (const int end = next_ + count; next_ < end; ++next_)
            logger_.log(next_ % 2 ? LogLevel::Warn : LogLevel::Info, "line {:05}", next_);
    }
    static std::string lines(int first, int end) {
        std::string text;
        for (int line = first; line < end; ++line)
            text += fmt::format("line {:05}{}", line, test::EOL);
        return text;
    }

private:
    test::TemporaryFolder folder_;
    Logger logger_{"fr.dizirizadev.agent.Rolled"};
    int next_ = 0;
};

} // namespace

TEST(Log, ARollDropsTheOldestFileAndMovesTheOthersUp) {
    RolledLog log;
    log.write(100);

    EXPECT_EQ(log.read(), RolledLog::lines(90, 100));
    for (std::size_t rolled = 1; rolled <= 7; ++rolled)
        EXPECT_EQ(log.read(rolled), RolledLog::lines(90 - 10 * int(rolled), 100 - 10 * int(rolled))) << rolled;
    EXPECT_FALSE(platform::pathExists(log.file(8)));
}

TEST(Log, ARollThatFailsLosesNothingSaysWhyOnceAndIsTriedAgain) {
    RolledLog log;
    log.write(80);
    // In the way of the oldest file: a folder that holds something.
    std::filesystem::remove(log.file(7));
    std::filesystem::create_directory(log.file(7));
    std::ofstream(log.file(7) / "kept") << "kept";

    log.write(30);

    const std::string current = log.read();
    EXPECT_THAT(current,
                test::ContainsPattern("^" + RolledLog::lines(70, 80) +
                                      "The log cannot be rolled over \\(cannot rename .*dizirizadev\\.6\\.log to "
                                      ".*dizirizadev\\.7\\.log[^\n]*\\): it goes on in this file" +
                                      test::EOL + RolledLog::lines(80, 110) + "$"));
    EXPECT_EQ(support::split(current, '\n').size(), 42U);
    for (std::size_t rolled = 1; rolled <= 6; ++rolled)
        EXPECT_EQ(log.read(rolled), RolledLog::lines(70 - 10 * int(rolled), 80 - 10 * int(rolled))) << rolled;
    EXPECT_EQ(platform::readFile(log.file(7) / "kept"), "kept");

    std::filesystem::remove_all(log.file(7));
    log.write(1);

    EXPECT_EQ(log.read(), RolledLog::lines(110, 111));
    EXPECT_EQ(log.read(1), current);
    EXPECT_EQ(log.read(7), RolledLog::lines(10, 20));
}

TEST(Log, ALineThatRepeatsIsWrittenOnceThenCountedAtTheNextOtherLine) {
    const test::TemporaryFolder folder;
    const auto file = folder.path() / "agent.log";
    logging::openFile(file, "%-5level %msg%n");
    std::size_t observed = 0;
    logging::observe([&](LogLevel, std::string_view) { ++observed; });
    const Logger session{"fr.dizirizadev.agent.stomp.WebSocketStompSession"};
    const Logger handler{"fr.dizirizadev.agent.stomp.client.stomp.OrxAgentStompSessionHandler"};

    session.info("started");
    session.info("started");
    for (int frame = 0; frame < 1000; ++frame)
        session.warn("Ignored a {} frame that belongs to no subscription", "MESSAGE");
    // Lines of one format that differ: the first ones stay whole.
    for (int frame = 0; frame < 1000; ++frame)
        handler.info("handleException Frame refused: {} bytes", frame);
    handler.info("handleException Frame refused: {} bytes", 0);
    handler.warn("handleException Frame refused: {} bytes", 0);
    session.warn("Ignored a {} frame that belongs to no subscription", "MESSAGE");
    logging::observe({});

    std::string expected = "INFO  started" + std::string(test::EOL) + "INFO  … 1 more like it" + test::EOL +
                           "WARN  Ignored a MESSAGE frame that belongs to no subscription" + test::EOL +
                           "WARN  … 999 more like it" + test::EOL;
    for (int frame = 0; frame < 10; ++frame)
        expected += fmt::format("INFO  handleException Frame refused: {} bytes{}", frame, test::EOL);
    expected += "INFO  … 991 more like it" + std::string(test::EOL) + "WARN  handleException Frame refused: 0 bytes" +
                test::EOL + "WARN  Ignored a MESSAGE frame that belongs to no subscription" + test::EOL;
    EXPECT_EQ(platform::readFile(file), expected);
    EXPECT_EQ(observed, 2005U);
}

TEST(LogThreads, TheCountIsWrittenAfterAQuietMomentOnTheThreadOfItsLinesAndAtAFlush) {
    const test::TemporaryFolder folder;
    const auto file = folder.path() / "agent.log";
    logging::openFile(file, "[%thread] %msg%n");
    const Logger logger{"fr.dizirizadev.agent.stomp.WebSocketStompSession"};
    const auto flood = [&](int lines) {
        std::thread([&] {
            logging::setThreadName("link");
            for (int line = 0; line < lines; ++line)
                logger.warn("Ignored a MESSAGE frame");
        }).join();
    };
    const std::string line = "[link] Ignored a MESSAGE frame" + std::string(test::EOL);
    const std::string count = "[link] … 4 more like it" + std::string(test::EOL);

    flood(5);
    EXPECT_EQ(platform::readFile(file), line);
    for (int wait = 0; wait < 100 && platform::readFile(file) == line; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(platform::readFile(file), line + count);

    // After the quiet moment, the same line begins again.
    flood(5);
    logging::flush();
    EXPECT_EQ(platform::readFile(file), line + count + line + count);
}

TEST(LogThreads, EveryLineOfThreadsThatLogAtOnceIsWrittenOrCounted) {
    const test::TemporaryFolder folder;
    const auto file = folder.path() / "agent.log";
    logging::openFile(file, "%msg%n");
    const Logger logger{"fr.dizirizadev.agent.stomp.WebSocketStompSession"};
    constexpr int THREADS = 4;
    constexpr int LINES = 5000;

    std::vector<std::thread> threads;
    for (int thread = 0; thread < THREADS; ++thread) {
        threads.emplace_back([&, thread] {
            for (int line = 0; line < LINES; ++line) {
                if (line % 1000 == thread)
                    logger.info("other");
                logger.warn("flood");
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    logging::flush();

    // A count stands for lines like the one before it.
    std::map<std::string, int> lines;
    std::string last;
    constexpr std::string_view COUNT = "… ";
    const std::string text = platform::readFile(file);
    for (std::string_view line : support::split(text, '\n')) {
        if (line.starts_with(COUNT)) {
            line.remove_prefix(COUNT.size());
            lines[last] += support::parseInteger<int>(line.substr(0, line.find(' '))).value();
        } else if (!line.empty()) {
            last = support::trim(line);
            ++lines[last];
        }
    }
    EXPECT_EQ(lines, (std::map<std::string, int>{{"flood", THREADS * LINES}, {"other", THREADS * LINES / 1000}}));
}

TEST(Log, WhatIsNoRegularFileIsRefusedAtOnceAsTheLogFile) {
    const test::TemporaryFolder folder;
    std::vector<std::pair<std::filesystem::path, std::string>> cases = {{folder.path(), "a folder"}};
#ifdef _WIN32
    cases.emplace_back("NUL", "a device");
#else
    cases.emplace_back("/dev/null", "a device");
    // No reader would ever come: an open that waited for one would never end.
    cases.emplace_back(folder.path() / "fifo", "a FIFO");
    ASSERT_EQ(::mkfifo(cases.back().first.c_str(), 0600), 0);
    cases.emplace_back(folder.path() / "socket", "a socket");
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    cases.back().first.native().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
#endif
    for (const auto& [file, kind] : cases) {
        try {
            logging::openFile(file, logging::FILE_PATTERN);
            ADD_FAILURE() << file;
        } catch (const std::exception& failure) {
            EXPECT_EQ(failure.what(), platform::toUtf8(file) + " is not a file: it is " + kind);
        }
    }
#ifndef _WIN32
    ::close(socket);
#endif
}

#ifdef _WIN32
TEST(Log, ARolledFileThatAnotherProgramHoldsOpenCostsTheOldestFileOnce) {
    RolledLog log;
    log.write(80);
    // As an editor or a virus scanner does: without sharing the right to rename it.
    const HANDLE held = CreateFileW(log.file(3).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    log.write(30);
    CloseHandle(held);

    const std::string current = log.read();
    EXPECT_THAT(current, test::ContainsPattern("^" + RolledLog::lines(70, 80) +
                                               "The log cannot be rolled over \\(cannot rename .*dizirizadev\\.3\\.log "
                                               "to .*dizirizadev\\.4\\.log[^\n]*\\): it goes on in this file\r\n" +
                                               RolledLog::lines(80, 110) + "$"));
    EXPECT_FALSE(platform::pathExists(log.file(4)));

    log.write(1);

    EXPECT_EQ(log.read(), RolledLog::lines(110, 111));
    EXPECT_EQ(log.read(1), current);
    for (std::size_t rolled = 2; rolled <= 7; ++rolled)
        EXPECT_EQ(log.read(rolled), RolledLog::lines(80 - 10 * int(rolled), 90 - 10 * int(rolled))) << rolled;
}
#endif
