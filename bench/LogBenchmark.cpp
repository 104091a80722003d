#include "Timing.h"
#include "common/TestSupport.h"
#include "support/Log.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <unistd.h>

namespace {

/// The console takes each line too: to nowhere, as for an agent started without one, rather than into the figures.
class ConsoleToNowhere {
public:
    ConsoleToNowhere() {
        std::fflush(stdout);
        const int nowhere = ::open("/dev/null", O_WRONLY);
        ::dup2(nowhere, STDOUT_FILENO);
        ::close(nowhere);
    }
    ConsoleToNowhere(const ConsoleToNowhere&) = delete;
    ~ConsoleToNowhere() {
        std::fflush(stdout);
        ::dup2(console_, STDOUT_FILENO);
        ::close(console_);
    }

private:
    const int console_ = ::dup(STDOUT_FILENO);
};

/// The two lines of a command into the log file, beside spdlog's own file sink written as the agent writes: each line
/// handed to the system before the call returns, so that a crash loses none.
void LogLinesOfACommand(benchmark::State& state) {
    const test::TemporaryFolder folder;
    support::logging::openFile(folder.path() / "dizirizadev.log", support::logging::FILE_PATTERN);
    support::logging::setLevels({{"root", support::LogLevel::Info}});
    const support::Logger logger{"fr.dizirizadev.agent.stomp.client.stomp.OrxAgentStompSessionHandler"};

    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_st>((folder.path() / "peer.log").string());
    spdlog::logger peer("fr.dizirizadev.agent.stomp.client.stomp.OrxAgentStompSessionHandler", sink);
    peer.set_pattern("%Y-%m-%d %H:%M:%S [%t] %-5l %n - %v");
    peer.flush_on(spdlog::level::trace);

    const std::string topic = "/topic/cps/0b7c3a5e-9d61-4f0e-8a52-3c1f0e6d2b94";
    const std::string destination = "/messages/cps/0b7c3a5e-9d61-4f0e-8a52-3c1f0e6d2b94";
    std::optional<ConsoleToNowhere> quiet(std::in_place);
    const Microseconds agent = timed([&] {
        for ([[maybe_unused]] const auto iteration : state) {
            logger.info("handleFrame {}, {}", topic, "CPS_IS_AVAILABLE");
            logger.info("Response : {} to {}", "booleanValue", destination);
        }
    });
    quiet.reset();
    const Microseconds bare = timed([&] {
        for (benchmark::IterationCount command = 0; command < state.iterations(); ++command) {
            peer.info("handleFrame {}, {}", topic, "CPS_IS_AVAILABLE");
            peer.info("Response : {} to {}", "booleanValue", destination);
        }
    });

    state.counters["spdlog_us"] = {bare.count(), benchmark::Counter::kAvgIterations};
    state.counters["ratio"] = agent / bare;
}
BENCHMARK(LogLinesOfACommand)->Unit(benchmark::kMicrosecond);

} // namespace
