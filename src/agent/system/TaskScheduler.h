#pragma once

#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>

namespace agent {

/// A thread with an event loop. The backend link lives on it: its socket, its reconnect attempts and its pings; the
/// commands that it receives run on a stomp::CommandThread.
class TaskScheduler {
public:
    explicit TaskScheduler(const char* threadName);
    /// Waits for the running task.
    ~TaskScheduler();

    /// From any thread.
    void schedule(std::chrono::milliseconds delay, std::function<void()> task);

    /// No task starts from now on; one that runs is not waited for.
    void shutdownNow() { stopped_ = true; }

    /// For the objects that tasks make: they are destroyed, at the latest, with the thread.
    QObject* owner() const { return owner_; }

private:
    QThread thread_;
    QObject* owner_;
    std::atomic<bool> stopped_ = false;
};

} // namespace agent
