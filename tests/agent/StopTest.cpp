#include "agent/system/ContextClosedHandler.h"
#include "agent/system/ShutdownManager.h"
#include "common/TestSupport.h"
#include "platform/Files.h"

#include <QCoreApplication>
#include <future>
#include <gtest/gtest.h>

using namespace agent;
using namespace std::chrono_literals;

TEST(StopDeathTest, HaltsWithStatusZeroAndAWholeLogWhileACommandIsRunning) {
    const test::TemporaryFolder folder;
    const auto logFile = folder.path() / "agent.log";

    const auto stop = [&] {
        int argc = 0;
        const QCoreApplication application(argc, nullptr);
        support::logging::openFile(logFile, "%msg%n");
        std::atexit([] { std::abort(); });

        TaskScheduler scheduler("link");
        std::promise<void> running;
        scheduler.schedule(0ms, [&] {
            running.set_value();
            std::this_thread::sleep_for(1h);
        });
        running.get_future().wait();

        const ContextClosedHandler handler(scheduler, [] { support::Logger("tray").info("icons removed"); });
        ApplicationContext context;
        context.contextClosed.subscribe([&] { handler.onApplicationEvent(); });
        ShutdownManager(context).performShutdown();
    };

    EXPECT_EXIT(stop(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(platform::readFile(logFile), "Orvala-santé - shutdown\nicons removed\nForce Halt\n");
}
