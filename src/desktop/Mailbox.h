#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

namespace desktop {

/// Runs jobs from any thread, in order, on the thread that made it. Jobs still waiting are dropped with it.
/// It does the work of a queued call, but behind a lock that ThreadSanitizer can see, which Qt's own is not.
class Mailbox : private QObject {
public:
    bool isOwnThread() const;

    /// Never waits for the other thread. On the mailbox's own thread, the job has run when this returns.
    void post(std::function<void()> job);

private:
    void customEvent(QEvent*) override;
    std::function<void()> next();

    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
};

} // namespace desktop
