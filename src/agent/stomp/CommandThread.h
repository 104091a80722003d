#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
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

    /// From any thread. `cost` counts in pendingCost() until the job starts.
    void post(std::size_t cost, std::function<void()> job);
    /// Waits until a job of `cost` finds room under `bound` beside those not yet started, or the time is up: tells
    /// whether it did. A job always finds room alone.
    bool waitForRoom(std::size_t cost, std::size_t bound, std::chrono::milliseconds timeout);
    /// Drops the jobs not yet started.
    void dropPending();
    /// Waits until every job posted so far has run.
    void waitForDone();

private:
    struct Job {
        std::size_t cost;
        std::function<void()> run;
    };

    void loop(const char* name);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    std::size_t pendingCost_ = 0;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace agent::stomp
