/*
 * Queues jobs under a lock and runs them outside it on the owning thread, woken by an event or
 * directly by its own post.
 */
#include "desktop/Mailbox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace desktop {

bool Mailbox::isOwnThread() const {
    return QThread::currentThread() == thread();
}

void Mailbox::post(std::function<void()> job) {
    support::MutexLock lock(mutex_);
    jobs_.push_back(std::move(job));
    if (isOwnThread()) {
        // next() takes this lock again. Draining the queue runs earlier jobs first; their events
        // then find it empty.
        lock.unlock();
        customEvent(nullptr);
    } else {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
}

void Mailbox::customEvent(QEvent*) {
    while (const std::function<void()> job = next())
        job();
}

std::function<void()> Mailbox::next() {
    const support::MutexLock lock(mutex_);
    if (jobs_.empty())
        return {};
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
}

} // namespace desktop
