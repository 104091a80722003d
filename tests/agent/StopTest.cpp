/*
 * Stops the agent in the child process of a death test, then checks from the parent what the stop
 * left behind: the log file in one test, the terminal mode in the other. Each child first waits
 * until the work to be interrupted is under way, and only then triggers the handler.
 */
#include "agent/system/ContextClosedHandler.h"
#include "agent/system/ShutdownManager.h"
#include "common/TestSupport.h"
#include "platform/Files.h"
#include "vitale/providers/DialogProviderConsole.h"

#include <QCoreApplication>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

using namespace agent;
using namespace std::chrono_literals;

TEST(StopDeathTest, HaltsWithStatusZeroAndAWholeLogWhileACommandIsRunning) {
    const test::TemporaryFolder folder;
    const auto logFile = folder.path() / "agent.log";

    const auto stop = [&] {
        int argc = 0;
        const QCoreApplication application(argc, nullptr);
        support::logging::openFile(logFile, "%msg%n");
        // An ordinary exit would run this and die of SIGABRT, so status 0 shows that the process
        // ended without running its exit handlers.
        std::atexit([] { std::abort(); });

        TaskScheduler scheduler("link");
        std::promise<void> running;
        scheduler.schedule(0ms, [&] {
            running.set_value();
            std::this_thread::sleep_for(1h);
        });
        // Without this wait the stop could come while the command is still queued, and a running
        // one would go untested.
        running.get_future().wait();

        const ContextClosedHandler handler(scheduler, [] { support::Logger("tray").info("icons removed"); });
        ApplicationContext context;
        context.contextClosed.subscribe([&] { handler.onApplicationEvent(); });
        ShutdownManager(context).performShutdown();
    };

    EXPECT_EXIT(stop(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(platform::readFile(logFile), "Orvala-santé - shutdown\nicons removed\nForce Halt\n");
}

TEST(StopDeathTest, GivesTheTerminalItsEchoBackWhileTheConsoleAsksForAPin) {
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    // O_NOCTTY keeps the terminal from becoming the controlling one of the test process.
    const int input = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(input, 0);
    // The mode belongs to the terminal and not to a process, so the parent sees what the child
    // left.
    const auto echoes = [&] {
        termios mode{};
        return ::tcgetattr(input, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
    };
    ASSERT_TRUE(echoes());

    const auto stop = [&] {
        ::dup2(input, STDIN_FILENO);
        // Nobody types a PIN, so the prompt is still waiting when the stop comes; detached, the
        // thread needs no join.
        std::thread([] { vitale::providers::DialogProviderConsole().getPin(std::nullopt); }).detach();
        // Echo going off is the sign that the prompt has begun.
        while (echoes())
            std::this_thread::sleep_for(1ms);
        TaskScheduler scheduler("link");
        ContextClosedHandler(scheduler, [] {}).onApplicationEvent();
    };

    EXPECT_EXIT(stop(), testing::ExitedWithCode(0), "");
    EXPECT_TRUE(echoes());
    ::close(input);
    ::close(terminal);
}
