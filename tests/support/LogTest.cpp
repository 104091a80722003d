/*
 * Runs the log on real files and reads back what it wrote: its patterns and levels, the escaping
 * of foreign text, the counting of repeats, the rolling, and what happens when the file is unfit,
 * taken away or cannot be written. The log is shared by the whole process, so opening a file,
 * setting levels or setting an observer also affects what runs later, and several tests undo it at
 * their end. Rolling is checked with numbered lines, where a loss or a change of order is visible.
 * The last test repeats one scenario while the file's calls fail in turn.
 */
#include "common/TestSupport.h"
#include "platform/Files.h"
#include "platform/LogFile.h"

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

namespace {

const std::string DATE = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}";

// Ends each text with the system's line end, as the log does, so that the result can be compared
// with a file byte for byte.
std::string lines(std::initializer_list<std::string_view> texts) {
    std::string text;
    for (const std::string_view line : texts)
        text.append(line).append(test::EOL);
    return text;
}

/// Past the time between two checks of the file against its path.
void waitForTheNextCheck() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
}

} // namespace

TEST(Log, FileLinesFollowThePatternAndTheLevelOfTheNearestPackage) {
    const test::TemporaryFolder folder;
    const auto file = folder.path() / "log" / "agent.log";
    // Made before the file is opened and the levels are set: a logger follows both as they are
    // when it logs, not as they were when it was made.
    const Logger early{"fr.dizirizadev.agent.configuration.PropertiesConfiguration"};
    logging::openFile(file, logging::FILE_PATTERN);
    logging::setThreadName("main");
    // The longest matching name decides: the lines of cps need WARN, although the package above it
    // lets DEBUG through.
    logging::setLevels({{"fr.dizirizadev", LogLevel::Debug}, {"fr.dizirizadev.cps", LogLevel::Warn}});

    early.debug("kept {}", 1);
    early.trace("dropped");
    Logger("fr.dizirizadev.cps.Card").info("dropped");
    // The braces in the argument are plain text and are not filled in a second time.
    Logger("fr.dizirizadev.cps.Card").warn("100% {}", "{}");
    // Begins with the same letters but is no subpackage, since a name matches up to a dot; the
    // DEBUG level does not reach it.
    Logger("fr.dizirizadevother.Card").debug("dropped");

    // The pattern shortens the packages of the long logger name to their initials and leaves the
    // shorter name whole. WARN is padded to five characters.
    EXPECT_THAT(platform::readFile(file),
                test::MatchesPattern(DATE + " \\[main\\] DEBUG f.d.a.c.PropertiesConfiguration - kept 1" + test::EOL +
                                     DATE + " \\[main\\] WARN  fr.dizirizadev.cps.Card - 100% \\{\\}" + test::EOL));
}

TEST(Log, NothingIsWrittenAtOff) {
    const test::TemporaryFolder folder;
    const auto file = folder.path() / "agent.log";
    logging::openFile(file, "%level %msg%n");
    logging::setLevels({{"root", LogLevel::Trace}, {"fr.dizirizadev.cps", LogLevel::Off}});
    const Logger logger{"fr.dizirizadev.agent.Off"};

    // OFF is a threshold for packages and not a level that a line can have, so it is refused even
    // where TRACE is let through.
    EXPECT_FALSE(logger.isEnabled(LogLevel::Off));
    logger.log(LogLevel::Off, "never");
    Logger("fr.dizirizadev.cps.Card").error("never");
    logger.log(LogLevel::Error, "written");
    // The levels outlive the test, so they are put back.
    logging::setLevels({});

    EXPECT_EQ(platform::readFile(file), lines({"ERROR written"}));
}

TEST(Log, TextFromOutsideCannotStartALineButIndentedLinesStillDo) {
    const test::TemporaryFolder folder;
    const auto file = folder.path() / "agent.log";
    logging::openFile(file, "%msg%n");
    std::vector<std::string> observed;
    // The observer gets the message after the escaping, without the line end, as the comparison at
    // the end shows.
    logging::observe([&](LogLevel, std::string_view message) { observed.emplace_back(message); });
    const Logger logger{"fr.dizirizadev.agent.stomp.WebSocketStompSession"};
    // A line break stays if a tab or a space follows it, as in a stack or indented JSON, and is
    // written as \n otherwise. Other control characters are escaped too, including U+0085, which
    // some viewers show as a new line; the no-break space and a backslash that was already there
    // are kept. The explicit length of 8 carries the zero byte into the string.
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
    // The observer refers to a local vector, so it has to be taken off before that is gone.
    logging::observe({});
    EXPECT_EQ(platform::readFile(file), expected);
    EXPECT_EQ(observed.size(), std::size(cases));
    EXPECT_EQ(observed.front(), cases[0].second);
}

namespace {

/// A log of numbered lines of 11 bytes (12 on Windows), ten to a file, so that a loss or a reordering shows. Its start
/// has the lines given.
class RolledLog {
public:
    explicit RolledLog(std::initializer_list<std::string_view> start = {}) {
        // The limit of 120 bytes holds ten lines of 12 bytes exactly. With lines of 11 bytes ten
        // make 110, and an eleventh would reach 121, so a file has ten lines on either system.
        logging::openFile(file(), "%msg%n", 120);
        for (const std::string_view line : start)
            logger_.info("{}", line);
        // The lines logged up to here are the start, which is repeated at the head of the files
        // that follow.
        logging::startIsOver();
    }
    // Takes the log off the rolled file while the folder still exists: the members are destroyed
    // after this body.
    ~RolledLog() { logging::openFile(folder_.path() / "other.log", "%msg%n"); }

    const std::filesystem::path& folder() const { return folder_.path(); }
    // Zero means the current file, and a number n the one that has been rolled n times,
    // dizirizadev.n.log.
    std::filesystem::path file(std::size_t rolled = 0) const {
        return folder_.path() / (rolled ? fmt::format("dizirizadev.{}.log", rolled) : "dizirizadev.log");
    }
    std::string read(std::size_t rolled = 0) const { return platform::readFile(file(rolled)); }

    // The numbering goes on from one call to the next, so a number stands for one line of the
    // whole log.
    void write(int count) {
        // Levels in turn, as the lines of a command come.
        for (const int end = next_ + count; next_ < end; ++next_)
            logger_.log(next_ % 2 ? LogLevel::Warn : LogLevel::Info, "line {:05}", next_);
    }
    // The text of the lines from first up to, but not including, end: lines(90, 100) has ten.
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

    // A file is rolled when the next line no longer fits, so after 100 lines the current file is
    // full, with 90 to 99. The seventh holds 20 to 29, and 0 to 19 have been dropped.
    EXPECT_EQ(log.read(), RolledLog::lines(90, 100));
    for (std::size_t rolled = 1; rolled <= 7; ++rolled)
        EXPECT_EQ(log.read(rolled), RolledLog::lines(90 - 10 * int(rolled), 100 - 10 * int(rolled))) << rolled;
    EXPECT_FALSE(platform::pathExists(log.file(8)));
}

TEST(Log, ARollThatFailsLosesNothingSaysWhyOnceAndIsTriedAgain) {
    RolledLog log;
    // Fills the current file with 70 to 79 and the seven rolled ones with 60 to 69 down to 0 to 9,
    // so the next line needs a roll.
    log.write(80);
    // In the way of the oldest file: a folder that holds something.
    std::filesystem::remove(log.file(7));
    std::filesystem::create_directory(log.file(7));
    std::ofstream(log.file(7) / "kept") << "kept";

    // The first of these lines asks for the roll. The sixth file cannot take the seventh's name,
    // so all thirty go into the current file, past its limit.
    log.write(30);

    const std::string current = log.read();
    EXPECT_THAT(current,
                test::ContainsPattern(std::string("^") + RolledLog::lines(70, 80) +
                                      "The log cannot be rolled over \\(cannot rename .*dizirizadev\\.6\\.log to "
                                      ".*dizirizadev\\.7\\.log[^\n]*\\): it goes on in this file" +
                                      test::EOL + RolledLog::lines(80, 110) + "$"));
    // Ten lines, the one that gives the reason, thirty more, and the empty piece after the last
    // line end: 42 pieces, so the reason was written once.
    EXPECT_EQ(support::split(current, '\n').size(), 42U);
    // None of the other files has moved, which leaves the numbering as it was before the attempt.
    for (std::size_t rolled = 1; rolled <= 6; ++rolled)
        EXPECT_EQ(log.read(rolled), RolledLog::lines(70 - 10 * int(rolled), 80 - 10 * int(rolled))) << rolled;
    EXPECT_EQ(platform::readFile(log.file(7) / "kept"), "kept");

    std::filesystem::remove_all(log.file(7));
    // The current file is already over its limit, so a single line is enough to have the roll
    // tried again.
    log.write(1);

    EXPECT_EQ(log.read(), RolledLog::lines(110, 111));
    // The overlong file is rolled as a whole, with the reason still in it.
    EXPECT_EQ(log.read(1), current);
    // These lines were in the sixth file, which can now move up.
    EXPECT_EQ(log.read(7), RolledLog::lines(10, 20));
}

TEST(Log, EachFileThatFollowsAnotherBeginsWithTheLinesOfTheStart) {
    // Of the size of the other lines.
    RolledLog log({"start 0001", "start 0002"});
    // Makes four files: the two lines of the start with 0 to 7, then 8 to 17, 18 to 27, and 28 and
    // 29 in the current one.
    log.write(30);

    const std::string start = lines({"The lines of this agent's start, as written then:", "start 0001", "start 0002",
                                     "The lines of the start end here"});
    // The first file holds the start itself, which counts towards its size; the copies do not.
    EXPECT_EQ(log.read(3), lines({"start 0001", "start 0002"}) + RolledLog::lines(0, 8));
    EXPECT_EQ(log.read(2), start + RolledLog::lines(8, 18));
    EXPECT_EQ(log.read(1), start + RolledLog::lines(18, 28));
    EXPECT_EQ(log.read(), start + RolledLog::lines(28, 30));
}

namespace {

// Such an object stands for one place that logs; the lines logged with it are counted together,
// and its text completes the line that gives the count.
const Repeats NO_SUBSCRIPTION{"frames that belong to no subscription"};
const Repeats REFUSED{"frames refused"};

} // namespace

TEST(Log, OnlyTheLinesOfASiteThatHoldsWhatABackendSendsAreCounted) {
    const test::TemporaryFolder folder;
    const auto file = folder.path() / "agent.log";
    logging::openFile(file, "%-5level %msg%n");
    std::size_t observed = 0;
    logging::observe([&](LogLevel, std::string_view) { ++observed; });
    const Logger session{"fr.dizirizadev.agent.stomp.WebSocketStompSession"};
    const Logger handler{"fr.dizirizadev.agent.stomp.client.stomp.OrxAgentStompSessionHandler"};
    const char* const reasons[] = {"Alias non renseigné.",
                                   "Algorithme de signature non renseigné.",
                                   "Code pin de la carte non renseigné.",
                                   "Erreur de saisie du code PIN",
                                   "Contenu à signer non renseigné.",
                                   "Lecteur introuvable",
                                   "Carte absente"};

    // The same text a thousand times: the first is written and the other 999 are counted.
    for (int frame = 0; frame < 1000; ++frame)
        session.warn(NO_SUBSCRIPTION, "Ignored a {} frame that belongs to no subscription", "MESSAGE");
    // Failures of commands, every one whole, however alike, and wherever they fall in a run of another site.
    for (int round = 0; round < 3; ++round) {
        for (const char* reason : reasons)
            handler.error("{}", reason);
    }
    // The texts differ here, so the first ten are written, and the remaining 990 are counted.
    for (int frame = 0; frame < 1000; ++frame)
        handler.info(REFUSED, "handleException Frame refused: {} bytes", frame);
    // Another text of the same place ends the run: the count of 999 is written first, then this
    // line.
    session.warn(NO_SUBSCRIPTION, "Ignored a {} frame that belongs to no subscription", "RECEIPT");
    // Ends the other run in the same way. The count comes at INFO, the level of the lines it
    // counts, and not at the WARN of this line.
    handler.warn(REFUSED, "handleException Frame refused: {} bytes", 0);
    // Each shown, even when alike, up to ten in a row.
    static const Repeats failures{"failures of the link", std::chrono::minutes(1), Repeats::Alike::WRITTEN};
    for (int attempt = 0; attempt < 12; ++attempt)
        handler.error(failures, "transport Error :{}", "Connexion refusée");
    // No later line of the link follows, so the flush is what brings out the count of its last two
    // failures.
    logging::flush();
    logging::observe({});

    std::string expected = lines({"WARN  Ignored a MESSAGE frame that belongs to no subscription"});
    for (int round = 0; round < 3; ++round) {
        for (const char* reason : reasons)
            expected += lines({"ERROR " + std::string(reason)});
    }
    for (int frame = 0; frame < 10; ++frame)
        expected += fmt::format("INFO  handleException Frame refused: {} bytes{}", frame, test::EOL);
    expected += lines({"WARN  … 999 more frames that belong to no subscription",
                       "WARN  Ignored a RECEIPT frame that belongs to no subscription",
                       "INFO  … 990 more frames refused", "WARN  handleException Frame refused: 0 bytes"});
    for (int attempt = 0; attempt < 10; ++attempt)
        expected += lines({"ERROR transport Error :Connexion refusée"});
    expected += lines({"ERROR … 2 more failures of the link"});
    EXPECT_EQ(platform::readFile(file), expected);
    // The observer is told of each line, written or counted, but not of the counts themselves:
    // 1000 + 21 + 1000 + 2 + 12 = 2035.
    EXPECT_EQ(observed, 2035U);
}

TEST(LogThreads, TheCountIsWrittenAfterAQuietMomentOnTheThreadOfItsLinesAndAtAFlush) {
    const test::TemporaryFolder folder;
    const auto file = folder.path() / "agent.log";
    logging::openFile(file, "[%thread] %msg%n");
    const Logger logger{"fr.dizirizadev.agent.stomp.WebSocketStompSession"};
    // Logs from a new thread that has ended by the time this returns, so the name in a later count
    // must have been kept with the lines.
    const auto flood = [&](int lines) {
        std::thread([&] {
            logging::setThreadName("link");
            for (int line = 0; line < lines; ++line)
                logger.warn(NO_SUBSCRIPTION, "Ignored a MESSAGE frame");
        }).join();
    };
    const std::string line = "[link] Ignored a MESSAGE frame" + std::string(test::EOL);
    const std::string count = "[link] … 4 more frames that belong to no subscription" + std::string(test::EOL);

    flood(5);
    // Directly after the five lines the first is in the file, and the other four are still being
    // counted.
    EXPECT_EQ(platform::readFile(file), line);
    // Waits up to ten seconds for the file to change and goes on as soon as it does.
    for (int wait = 0; wait < 100 && platform::readFile(file) == line; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(platform::readFile(file), line + count);

    // After the quiet moment, the same line begins again.
    flood(5);
    // Brings the second count out at once, without a quiet moment.
    logging::flush();
    EXPECT_EQ(platform::readFile(file), line + count + line + count);
}

TEST(LogThreads, EveryLineOfThreadsThatLogAtOnceIsWrittenOrCounted) {
    const test::TemporaryFolder folder;
    const auto file = folder.path() / "agent.log";
    logging::openFile(file, "%msg%n");
    const Logger logger{"fr.dizirizadev.agent.stomp.WebSocketStompSession"};
    static const Repeats floods{"floods"};
    constexpr int THREADS = 4;
    constexpr int LINES = 5000;

    std::vector<std::thread> threads;
    for (int thread = 0; thread < THREADS; ++thread) {
        // The thread number is copied, since the loop changes its variable; the rest is taken by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, thread] {
            for (int line = 0; line < LINES; ++line) {
                // Five times in each thread, and at other positions in each, a line of no counted
                // place falls into the flood.
                if (line % 1000 == thread)
                    logger.info("other");
                logger.warn(floods, "flood");
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // The counts still open have to be in the file before it is read.
    logging::flush();

    std::map<std::string, int> counted;
    const std::string text = platform::readFile(file);
    for (std::string_view line : support::split(text, '\n')) {
        line = support::trim(line);
        std::match_results<std::string_view::const_iterator> count;
        // A count adds its number to the floods that were written one by one, so the sum does not
        // depend on how the threads took turns.
        if (std::regex_match(line.begin(), line.end(), count, std::regex("… (\\d+) more floods")))
            counted["flood"] += std::stoi(count[1].str());
        else if (!line.empty())
            ++counted[std::string(line)];
    }
    // In numbers: 20,000 floods and 20 others.
    EXPECT_EQ(counted, (std::map<std::string, int>{{"flood", THREADS * LINES}, {"other", THREADS * LINES / 1000}}));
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
    // The FIFO is made at the path just added to the table, so the two cannot differ.
    ASSERT_EQ(::mkfifo(cases.back().first.c_str(), 0600), 0);
    cases.emplace_back(folder.path() / "socket", "a socket");
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    // Copies at most one byte less than the field holds; the zeros set before then end the path.
    cases.back().first.native().copy(address.sun_path, sizeof address.sun_path - 1);
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
#endif
    for (const auto& [file, kind] : cases) {
        try {
            // Has to throw; the line after it is reached if the log accepts such a path.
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

TEST(Log, ALineThatCannotBeWrittenIsCountedAndToldOnceWritingWorksAgain) {
    if (!test::FullDisk::SUPPORTED)
        GTEST_SKIP() << "no way here to fill the disk of one process";
    RolledLog log;
    log.write(3);
    {
        // Half a line short of room for the next one.
        const test::FullDisk disk(36 + 6);
        log.write(4);
    }
    // The first line that can be written again, number 7, is preceded by the count of the four.
    log.write(1);

    EXPECT_THAT(log.read(), test::MatchesPattern(RolledLog::lines(0, 3) + "4 lines lost since " + DATE +
                                                 ": the log could not take them \\(cannot write .*dizirizadev\\.log: "
                                                 "File too large\\)" +
                                                 test::EOL + RolledLog::lines(7, 8)));
}

TEST(Log, AFileDeletedMovedOrReplacedIsFollowedByANewOneThatRollsAsUsual) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows lets no other program remove, rename or replace the file while the log holds it";
#endif
    const struct {
        const char* what;
        void (*remove)(const RolledLog& log);
        const char* said;
        /// What the file at the path holds before the new lines.
        const char* before;
    } cases[] = {
        {"deleted", [](const RolledLog& log) { std::filesystem::remove(log.file()); }, "deleted", ""},
        {"moved away", [](const RolledLog& log) { std::filesystem::rename(log.file(), log.folder() / "kept.log"); },
         "moved away", ""},
        {"replaced",
         [](const RolledLog& log) {
             // Puts a file with one line in the place of the log, by a rename over it as some
             // editors do when they save.
             std::ofstream(log.folder() / "new.log", std::ios::binary) << RolledLog::lines(99999, 100000);
             std::filesystem::rename(log.folder() / "new.log", log.file());
         },
         "replaced by another file", "line 99999"},
    };
    for (const auto& [what, remove, said, before] : cases) {
        SCOPED_TRACE(what);
        RolledLog log({"start"});
        log.write(2);
        remove(log);
        // The log compares its file with the path at intervals, so it would not notice a change
        // made just before a line.
        waitForTheNextCheck();

        // With the next call this makes 19 lines, 2 to 20, enough for one roll. The new file takes
        // ten of them, or nine if the replacing file already held a line, since that counts
        // towards the size.
        log.write(1);
        log.write(18);

        // The file of the start has gone: its lines come first.
        EXPECT_THAT(log.read(1),
                    test::MatchesPattern((*before ? std::string(before) + test::EOL : "") + "The log file was " + said +
                                         " under the agent after " + DATE +
                                         ": the lines since went with it, and the log goes on in this new file" +
                                         test::EOL + "The lines of this agent's start, as written then:" + test::EOL +
                                         "start" + test::EOL + "The lines of the start end here" + test::EOL +
                                         RolledLog::lines(2, 2 + 10 - int(std::string_view(before).size() > 0))));
        EXPECT_THAT(log.read(), testing::EndsWith(RolledLog::lines(19, 21)));
    }
}

#ifdef _WIN32
TEST(Log, ARolledFileThatAnotherProgramHoldsOpenCostsTheOldestFileOnce) {
    RolledLog log;
    log.write(80);
    // As an editor or a virus scanner does: without sharing the right to rename it.
    const HANDLE held = CreateFileW(log.file(3).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    // The roll drops the seventh file and moves the sixth, fifth and fourth up before it meets the
    // one held open. The thirty lines then go on in the current file.
    log.write(30);
    CloseHandle(held);

    const std::string current = log.read();
    EXPECT_THAT(current, test::ContainsPattern("^" + RolledLog::lines(70, 80) +
                                               "The log cannot be rolled over \\(cannot rename .*dizirizadev\\.3\\.log "
                                               "to .*dizirizadev\\.4\\.log[^\n]*\\): it goes on in this file\r\n" +
                                               RolledLog::lines(80, 110) + "$"));
    // The failed roll has left a gap at the fourth place.
    EXPECT_FALSE(platform::pathExists(log.file(4)));

    log.write(1);

    EXPECT_EQ(log.read(), RolledLog::lines(110, 111));
    EXPECT_EQ(log.read(1), current);
    // The gap has been filled by the third file, so the later ones stayed where they were: the
    // seventh still has 10 to 19, and 0 to 9 is the only loss.
    for (std::size_t rolled = 2; rolled <= 7; ++rolled)
        EXPECT_EQ(log.read(rolled), RolledLog::lines(80 - 10 * int(rolled), 90 - 10 * int(rolled))) << rolled;
}
#endif

#ifndef _WIN32
TEST(Log, ALinkThatAnotherUserCanChangeIsNeverFollowed) {
    const test::TemporaryFolder folder;
    const std::filesystem::path own = folder.write("private.txt", "private");
    const std::filesystem::path shared = folder.path() / "shared";
    std::filesystem::create_directory(shared);
    // Any user may put a link there, or put one in the place of another file.
    ::chmod(shared.c_str(), 0777);
    const std::filesystem::path file = shared / "dizirizadev.log";
    const Logger logger{"fr.dizirizadev.agent.Linked"};

    // The link leads to a private file of this user, which the log would write into if it followed
    // it.
    std::filesystem::create_symlink(own, file);
    try {
        logging::openFile(file, "%msg%n");
        ADD_FAILURE() << "the link was followed";
    } catch (const std::system_error& failure) {
        EXPECT_THAT(failure.what(), test::ContainsPattern("dizirizadev\\.log, a link that another user can change"));
    }

    // Planted while the log is open.
    std::filesystem::remove(file);
    logging::openFile(file, "%msg%n");
    // Ends the start before any line is logged, so the new file below has no copied lines to begin
    // with.
    logging::startIsOver();
    logger.info("before");
    std::filesystem::remove(file);
    std::filesystem::create_symlink(own, file);
    // After this wait the log looks at the path again and finds the link instead of its file.
    waitForTheNextCheck();
    logger.info("lost");
    logger.info("lost");
    std::filesystem::remove(file);
    // The link is gone, so the log can create its file again; the count of the two lost lines
    // comes before this one.
    logger.info("after");
    logging::openFile(folder.path() / "other.log", "%msg%n");

    // Neither the opening nor the lines logged while the link was there have touched the private
    // file.
    EXPECT_EQ(platform::readFile(own), "private");
    EXPECT_THAT(platform::readFile(file),
                test::MatchesPattern("2 lines lost since " + DATE +
                                     ": the log could not take them \\(cannot write .*dizirizadev\\.log, a link that "
                                     "another user can change: .*\\)" +
                                     test::EOL + "after" + test::EOL));
}

TEST(Log, ALinkOfTheAgentsOwnIsFollowedAndTheFileRollsBesideItsTarget) {
    RolledLog placed;
    const test::TemporaryFolder folder;
    const std::filesystem::path link = folder.path() / "dizirizadev.log";
    std::filesystem::create_symlink(placed.file(), link);
    // The limit is given again, since this opening takes the place of the one made by the
    // RolledLog.
    logging::openFile(link, "%msg%n", 120);
    logging::startIsOver();
    const Logger logger{"fr.dizirizadev.agent.Linked"};
    for (int line = 0; line < 15; ++line)
        logger.log(line % 2 ? LogLevel::Warn : LogLevel::Info, "line {:05}", line);

    // Found through the folder of the target: the rolled file was made there and not beside the
    // link.
    EXPECT_EQ(placed.read(1), RolledLog::lines(0, 10));
    EXPECT_EQ(placed.read(), RolledLog::lines(10, 15));
    // The roll renamed the target and left the link in place, so it still leads to the current
    // file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}
#endif

namespace {

using platform::logfile::Call;

/// Start, commands, rolls and a stop, as the log takes them, while the calls of its file layer fail as `fault` says.
/// Gives the lines that the log was handed, in order; none when the file could not be opened at the start, which
/// leaves the agent with the console alone.
std::vector<std::string> runScenario(const std::filesystem::path& folder,
                                     std::function<std::optional<std::errc>(Call)> fault) {
    std::vector<std::string> handed;
    const Logger logger{"fr.dizirizadev.agent.Scenario"};
    // Keeps a text in the list whatever became of it in the file, so that the two can be compared
    // afterwards.
    const auto log = [&](LogLevel level, std::string text) {
        logger.log(level, "{}", text);
        handed.push_back(std::move(text));
    };
    // Set before the file is opened, so that the opening can fail as well.
    platform::logfile::injectFaults(std::move(fault));
    try {
        logging::openFile(folder / "dizirizadev.log", "%msg%n", 400);
    } catch (const std::system_error&) {
        platform::logfile::injectFaults({});
        // The list is still empty here, which tells the caller that the file could not be opened.
        return handed;
    }
    for (int line = 0; line < 4; ++line)
        log(LogLevel::Info, fmt::format("start line {}", line));
    logging::startIsOver();
    for (int command = 0; command < 24; ++command) {
        log(LogLevel::Debug, fmt::format("handleFrame /topic/cps/session, CPS_SIGN {:02}", command));
        log(command % 3 ? LogLevel::Debug : LogLevel::Error, fmt::format("Response : booleanValue {:02}", command));
    }
    log(LogLevel::Info, "stop");
    // Still under the faults, so that the end of the log meets them like the rest; they are lifted
    // before the next file is opened, which has to succeed.
    logging::flush();
    platform::logfile::injectFaults({});
    logging::openFile(folder / "other.log", "%msg%n");
    return handed;
}

/// Every line that the log was handed is whole in a file, once, or counted in a line that says that lines were lost;
/// no line is torn, and the copies of the start are whole.
void expectEveryLineWholeOrCounted(const std::filesystem::path& folder, const std::vector<std::string>& handed) {
    // The lines that the log writes about itself. The group matches in a count of lost lines and
    // stays unmatched when the line is about a roll, which then adds nothing.
    static const std::regex OWN("The log cannot be rolled over \\(.*\\): it goes on in this file|(\\d+) lines? lost "
                                "since [-0-9: ]+: the log could not take them \\(.*\\)");
    // A multiset, so that a line written twice is seen as two.
    std::multiset<std::string> found;
    int lost = 0;
    // The scenario has to stay within these files, since a line in a further one would be taken
    // for missing.
    for (const std::string name : {"dizirizadev.log", "dizirizadev.1.log", "dizirizadev.2.log", "dizirizadev.3.log",
                                   "dizirizadev.4.log", "dizirizadev.5.log", "dizirizadev.6.log"}) {
        if (!platform::pathExists(folder / name))
            continue;
        const std::string text = platform::readFile(folder / name);
        // A line cut short at the end of a file would lack its line end.
        ASSERT_TRUE(text.empty() || text.ends_with(test::EOL)) << name << " ends with a torn line:\n" << text;
        bool inStart = false;
        for (std::string_view line : support::split(text, '\n')) {
            line = support::trim(line);
            std::match_results<std::string_view::const_iterator> match;
            if (line.empty()) {
            } else if (line == "The lines of this agent's start, as written then:") {
                ASSERT_FALSE(inStart) << name;
                inStart = true;
            } else if (line == "The lines of the start end here") {
                ASSERT_TRUE(inStart) << name;
                inStart = false;
            } else if (inStart) {
                // Copies of the start are checked but not collected; otherwise the lines of the
                // start would seem to have been written several times.
                ASSERT_TRUE(line.starts_with("start line")) << name << ": " << line;
            } else if (std::regex_match(line.begin(), line.end(), match, OWN)) {
                lost += match[1].matched ? std::stoi(match[1].str()) : 0;
            } else {
                ASSERT_THAT(handed, testing::Contains(std::string(line))) << name << " holds a torn line:\n" << text;
                found.emplace(line);
            }
        }
        ASSERT_FALSE(inStart) << name << " holds half a copy of the start";
    }
    int missing = 0;
    for (const std::string& line : handed) {
        // A line that was reported as failed and then written again would be found twice.
        EXPECT_LE(found.count(line), 1U) << line;
        missing += found.count(line) == 0;
    }
    // A line of the log's own that was lost (why a roll failed) is counted as well.
    EXPECT_GE(lost, missing);
    // Up to three lines of the log's own may be in the count without being in the list.
    EXPECT_LE(lost, missing + 3);
    // It ran on: once the calls worked again, the file took the last line, or the count of those it could not.
    const std::string current = platform::readFile(folder / "dizirizadev.log");
    // The trim takes off the last line end, without which the last piece would be empty.
    const std::string_view last = support::split(support::trim(current), '\n').back();
    EXPECT_THAT(std::string(support::trim(last)),
                testing::AnyOf(testing::Eq("stop"), testing::HasSubstr(" lost since ")));
}

} // namespace

TEST(LogFaults, EveryCallOfTheFileThatFailsInTurnLosesNoLineWithoutSayingSo) {
    logging::setLevels({{"root", LogLevel::Debug}});
    int calls = 0;
    {
        const test::TemporaryFolder folder;
        // A first run without faults counts the calls that can be made to fail. CHECK is left out
        // here and below, so the numbers mean the same calls in both.
        runScenario(folder.path(), [&](Call call) {
            calls += call != Call::CHECK;
            return std::nullopt;
        });
        ASSERT_TRUE(platform::pathExists(folder.path() / "dizirizadev.3.log")) << "the scenario rolls the log over";
    }
    // Guards the loops below: with few calls counted they would pass without having tested much.
    ASSERT_GT(calls, 60);

    // One call, as a disk that fails for a moment; then several in a row, as a disk that stays full for a while.
    for (const int length : {1, 4, 20}) {
        for (const std::errc error :
             {std::errc::no_space_on_device, std::errc::read_only_file_system, std::errc::io_error}) {
            // Moves a window of failing calls over the whole scenario. With length 4 and failing
            // 3, calls 3 to 6 fail and the seventh works again.
            for (int failing = 1; failing <= calls; ++failing) {
                SCOPED_TRACE(fmt::format("calls {} to {} fail with {}", failing, failing + length - 1,
                                         std::make_error_code(error).message()));
                const test::TemporaryFolder folder;
                int call = 0;
                const std::vector<std::string> handed =
                    runScenario(folder.path(), [&](Call kind) -> std::optional<std::errc> {
                        if (kind == Call::CHECK)
                            return std::nullopt;
                        ++call;
                        return call >= failing && call < failing + length ? std::optional(error) : std::nullopt;
                    });
                // An empty list means that the file did not open, which is accepted only if the
                // very first call was among those that failed.
                if (handed.empty())
                    EXPECT_EQ(failing, 1) << "the file could not be opened";
                else
                    expectEveryLineWholeOrCounted(folder.path(), handed);
                // An ASSERT in the helper leaves the helper alone, so the failure is looked for
                // here; the first window that fails ends the test instead of hundreds of them
                // reporting the same.
                if (HasFatalFailure() || HasFailure())
                    return;
            }
        }
    }
    logging::setLevels({});
}
