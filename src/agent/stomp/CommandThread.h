#pragma once

#include "support/Mutex.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <thread>

namespace agent::stomp {

/// Runs the link's commands one at a time and in the order they came, on a thread of its own, so that the link's
/// thread goes on reading, pinging and noticing a loss while a command waits for the user.
class CommandThread {
public:
    explicit CommandThread(const char* name);
    CommandThread(const CommandThread&) = delete;
    CommandThread& operator=(const CommandThread&) = delete;
    /// Drops the jobs not yet started and waits for the running one.
    ~CommandThread();

    /// A command often comes within moments of the reply to the one before, and a reply within moments of its
    /// command: a thread that waits for one of them looks for it this long before it sleeps, which spares it the time
    /// a wake-up takes. After a job, the command thread looks only if that job came this soon after the one before:
    /// for commands that come far apart, at a backend's own pace, each look would cost as much and find nothing.
    static constexpr std::chrono::microseconds AWAKE_TIME{200};

    /// Looks for `ready` for AWAKE_TIME at most, without giving up the processor; tells whether it came.
    template <class Ready>
    static bool awaitAwake(Ready ready) {
        for (const auto until = std::chrono::steady_clock::now() + AWAKE_TIME; !ready();) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#else
            std::this_thread::yield();
#endif
        }
        return true;
    }

    /// From any thread. `cost` counts against waitForRoom's bound until the job starts. Tells whether the job starts at
    /// once, no other running nor waiting.
    bool post(std::size_t cost, std::function<void()> job) EXCLUDES(mutex_);
    /// Waits until a job of `cost` finds room under `bound` beside those not yet started, or the time is up: tells
    /// whether it did. A job always finds room alone.
    bool waitForRoom(std::size_t cost, std::size_t bound, std::chrono::milliseconds timeout) EXCLUDES(mutex_);
    /// Drops the jobs not yet started.
    void dropPending() EXCLUDES(mutex_);
    /// Waits until every job posted so far has run.
    void waitForDone() EXCLUDES(mutex_);

private:
    struct Job {
        std::size_t cost;
        std::function<void()> run;
        /// When it came.
        std::chrono::steady_clock::time_point posted;
    };

    void loop(const char* name) EXCLUDES(mutex_);

    support::Mutex mutex_;
    support::ConditionVariable changed_;
    std::deque<Job> jobs_ GUARDED_BY(mutex_);
    /// How many jobs_ holds, for the thread to look at while it is awake without the lock.
    std::atomic<std::size_t> waiting_ = 0;
    std::size_t pendingCost_ GUARDED_BY(mutex_) = 0;
    bool running_ GUARDED_BY(mutex_) = false;
    bool stopping_ GUARDED_BY(mutex_) = false;
    std::thread thread_;
};

} // namespace agent::stomp
