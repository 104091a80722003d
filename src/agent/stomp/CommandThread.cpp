#include "agent/stomp/CommandThread.h"

#include "support/Error.h"
#include "support/Log.h"

namespace agent::stomp {
namespace {

const support::Logger logger{"fr.dizirizadev.agent.stomp.CommandThread"};

} // namespace

CommandThread::CommandThread(const char* name) : thread_([this, name] { loop(name); }) {}

CommandThread::~CommandThread() {
    {
        const support::MutexLock lock(mutex_);
        stopping_ = true;
        jobs_.clear();
        pendingCost_ = 0;
    }
    changed_.notifyAll();
    thread_.join();
}

bool CommandThread::post(std::size_t cost, std::function<void()> job) {
    const auto now = std::chrono::steady_clock::now();
    bool alone = false;
    {
        const support::MutexLock lock(mutex_);
        alone = jobs_.empty() && !running_;
        jobs_.push_back({cost, std::move(job), now});
        waiting_ = jobs_.size();
        pendingCost_ += cost;
    }
    changed_.notifyAll();
    return alone;
}

bool CommandThread::waitForRoom(std::size_t cost, std::size_t bound, std::chrono::milliseconds timeout) {
    const support::MutexLock lock(mutex_);
    return changed_.waitFor(mutex_, timeout,
                            [&]() REQUIRES(mutex_) { return pendingCost_ == 0 || pendingCost_ + cost <= bound; });
}

void CommandThread::dropPending() {
    std::deque<Job> dropped;
    {
        const support::MutexLock lock(mutex_);
        dropped.swap(jobs_);
        waiting_ = 0;
        pendingCost_ = 0;
    }
    changed_.notifyAll();
}

void CommandThread::waitForDone() {
    const support::MutexLock lock(mutex_);
    changed_.wait(mutex_, [this]() REQUIRES(mutex_) { return jobs_.empty() && !running_; });
}

void CommandThread::loop(const char* name) {
    support::logging::setThreadName(name);
    // When the job before ended; none has at first.
    std::chrono::steady_clock::time_point lastEnd;
    support::MutexLock lock(mutex_);
    for (;;) {
        changed_.wait(mutex_, [this]() REQUIRES(mutex_) { return stopping_ || !jobs_.empty(); });
        if (stopping_)
            return;
        // Found awake, or it would have been: the next one may come as soon.
        const bool soon = jobs_.front().posted - lastEnd < AWAKE_TIME;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        waiting_ = jobs_.size();
        pendingCost_ -= job.cost;
        running_ = true;
        changed_.notifyAll();
        lock.unlock();
        try {
            job.run();
        } catch (const std::exception& failure) {
            logger.error("{}", support::describe(failure));
        }
        // Before the lock: what the job holds goes with it, on this thread.
        job = {};
        lock.lock();
        running_ = false;
        changed_.notifyAll();
        lock.unlock();
        lastEnd = std::chrono::steady_clock::now();
        if (soon)
            awaitAwake([this] { return waiting_ != 0; });
        lock.lock();
    }
}

} // namespace agent::stomp
