#pragma once

#include "support/Log.h"

#include <map>
#include <optional>
#include <spdlog/details/log_msg.h>
#include <string>
#include <vector>

namespace support {

/// The runs of lines of each Repeats site, and what they count.
///
/// A line of a site goes on with the site's run when it comes at the same level within the site's window of the
/// run's last line. In a run, a line with the text of the last line written (unless the site writes such lines as the
/// others), or any line past the first ten written, is counted rather than written. The count is due before the next
/// line of the site that is written, once the site has had no line for its window, or at the end; it is written as a
/// line of the run's logger, level and thread, at the time of the last line it counts. Lines of no site never count,
/// nor end a run.
///
/// Not thread-safe: the log's one mutex guards it.
class RepeatCounter {
public:
    using Clock = spdlog::log_clock;

    /// "… N more <what>".
    struct Count {
        std::string logger;
        spdlog::level::level_enum level;
        std::string message;
        Clock::time_point time;
        const char* threadName;
        std::size_t threadId;
    };

    /// How many lines the run of `site` has counted with `line`; none when `line` is to be written, and then `due` is
    /// the count to write before it, if any. `threadName` is that of the line's thread.
    std::size_t counts(const Repeats& site, const spdlog::details::log_msg& line, const char* threadName,
                       std::optional<Count>& due);
    /// The counts of the sites that have had no line for their window at `now`.
    std::vector<Count> takeQuiet(Clock::time_point now);
    /// Every count still held.
    std::vector<Count> takeAll();
    /// When the next count falls due for quiet, while one is held.
    std::optional<Clock::time_point> nextQuiet() const;

private:
    /// Past it, the next line of a run is no longer written whole.
    static constexpr std::size_t WHOLE_LINES = 10;

    struct Run {
        std::string logger;
        spdlog::level::level_enum level = spdlog::level::off;
        std::string message;
        Clock::time_point last;
        const char* threadName = nullptr;
        std::size_t threadId = 0;
        std::size_t written = 0;
        std::size_t counted = 0;
    };

    static Count countOf(const Repeats& site, Run& run);

    std::map<const Repeats*, Run> runs_;
};

} // namespace support
