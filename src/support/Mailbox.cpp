#include "support/Mailbox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <memory>

namespace support {

bool Mailbox::isOwnThread() const {
    return QThread::currentThread() == thread();
}

void Mailbox::post(std::function<void()> job) {
    const bool own = isOwnThread();
    std::unique_ptr<QEvent> wake;
    {
        const MutexLock lock(mutex_);
        jobs_.push_back(std::move(job));
        ++posted_;
        // Behind another job, an event is on its way already, or the own thread runs the jobs and finds this one.
        // Made under the lock, which the own thread takes before Qt deletes it: else ThreadSanitizer, which does not
        // see Qt's queue, would take the deletion for a race.
        if (!own && !looking_ && jobs_.size() == 1)
            wake = std::make_unique<QEvent>(QEvent::User);
    }
    if (own)
        runWaiting();
    else if (wake)
        QCoreApplication::postEvent(this, wake.release());
}

void Mailbox::runWaiting() {
    for (;;) {
        MutexLock lock(mutex_);
        if (jobs_.empty())
            return;
        const std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
    }
}

void Mailbox::setLooking(bool looking) {
    const MutexLock lock(mutex_);
    looking_ = looking;
}

} // namespace support
