#pragma once

#include "support/Mutex.h"

#include <QObject>
#include <deque>
#include <functional>

namespace desktop {

/// Runs jobs from any thread, in order, on the thread that made it. Jobs still waiting are dropped with it.
/// It does the work of a queued call, but behind a lock that ThreadSanitizer can see, which Qt's own is not.
class Mailbox : private QObject {
public:
    bool isOwnThread() const;

    /// Never waits for the other thread. On the mailbox's own thread, the job has run when this returns.
    void post(std::function<void()> job) EXCLUDES(mutex_);

private:
    void customEvent(QEvent*) override;
    std::function<void()> next() EXCLUDES(mutex_);

    support::Mutex mutex_;
    std::deque<std::function<void()>> jobs_ GUARDED_BY(mutex_);
};

} // namespace desktop
