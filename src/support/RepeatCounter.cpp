/*
 * Decides for each line of a site whether it is written or only counted, and turns what was
 * counted into one summary line. `counts` moves the site's run forward, while `takeQuiet` and
 * `takeAll` collect what is held. All three go through `countOf`, which resets the count, so none
 * is given out twice. Runs are keyed by the site's address and stay in the map, so a site must
 * outlive the counter's use of it.
 */
#include "support/RepeatCounter.h"

#include <algorithm>

namespace support {
namespace {

/// As their last lines came.
std::vector<RepeatCounter::Count> inOrder(std::vector<RepeatCounter::Count> counts) {
    std::ranges::stable_sort(counts, {}, &RepeatCounter::Count::time);
    return counts;
}

} // namespace

std::size_t RepeatCounter::counts(const Repeats& site, const spdlog::details::log_msg& line, const char* threadName,
                                  std::optional<Count>& due) {
    Run& run = runs_[&site];
    const std::string_view message(line.payload.data(), line.payload.size());
    const std::string_view logger(line.logger_name.data(), line.logger_name.size());
    // `written` is 0 in a run just created, so a site's first line starts a run.
    const bool goesOn =
        run.written > 0 && line.level == run.level && line.time - run.last < site.window() && logger == run.logger;
    // With ten differing lines written, the eleventh finds `written` at 10 and is counted.
    const bool counted =
        goesOn && (run.written >= WHOLE_LINES || (site.alike() == Repeats::Alike::COUNTED && message == run.message));
    if (counted) {
        ++run.counted;
    } else {
        // Also reached within a run: for a COUNTED site, A, A, A, B gives A, a count of 2, then B.
        if (run.counted > 0)
            due = countOf(site, run);
        run.written = goesOn ? run.written + 1 : 1;
        run.logger.assign(logger);
        run.level = line.level;
        run.message.assign(message);
    }
    // Counted lines move this too, so a steady stream keeps its run open beyond one window.
    run.last = line.time;
    run.threadName = threadName;
    run.threadId = line.thread_id;
    return counted ? run.counted : 0;
}

std::vector<RepeatCounter::Count> RepeatCounter::takeQuiet(Clock::time_point now) {
    std::vector<Count> due;
    for (auto& [site, run] : runs_) {
        if (run.counted > 0 && now - run.last >= site->window())
            due.push_back(countOf(*site, run));
    }
    return inOrder(std::move(due));
}

std::vector<RepeatCounter::Count> RepeatCounter::takeAll() {
    std::vector<Count> due;
    for (auto& [site, run] : runs_) {
        if (run.counted > 0)
            due.push_back(countOf(*site, run));
    }
    return inOrder(std::move(due));
}

std::optional<RepeatCounter::Clock::time_point> RepeatCounter::nextQuiet() const {
    std::optional<Clock::time_point> next;
    for (const auto& [site, run] : runs_) {
        if (run.counted > 0 && (!next || run.last + site->window() < *next))
            next = run.last + site->window();
    }
    return next;
}

RepeatCounter::Count RepeatCounter::countOf(const Repeats& site, Run& run) {
    return {run.logger, run.level,      fmt::format("… {} more {}", std::exchange(run.counted, 0), site.what()),
            run.last,   run.threadName, run.threadId};
}

} // namespace support
