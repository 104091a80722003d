#pragma once

#include "support/Mutex.h"

#include <QObject>
#include <atomic>
#include <deque>
#include <functional>

namespace support {

/// Runs jobs posted from any thread on its own thread, in order: the thread that made it, or the one it was moved to
/// before the first post. It does the work of a queued call, but a job changes hands under a support::Mutex, which
/// ThreadSanitizer and clang's lock analysis see, where Qt's own event queue is built without ThreadSanitizer: all that
/// a thread wrote before it posted a job, the job sees.
///
/// Order: the jobs run in the order they took the lock, so those of one thread in the order that thread posted them.
/// A job posted on the own thread runs within post(), after those that were waiting, within another job too. One
/// posted elsewhere waits for the own thread's event loop: the first job of an empty mailbox posts it one event, which
/// runs every job waiting when it comes. A job must not throw: Qt lets no exception through its event loop.
///
/// Destruction: on its own thread, or once that thread has ended, and after the last post. The jobs still waiting
/// are dropped unrun, with what they hold, on the destroying thread.
class Mailbox : private QObject {
public:
    Mailbox() = default;
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;
    ~Mailbox() override = default;

    /// From its thread, before the first post.
    void moveToThread(QThread* thread) { QObject::moveToThread(thread); }
    bool isOwnThread() const;

    /// From any thread; never waits for the own thread.
    void post(std::function<void()> job) EXCLUDES(mutex_);
    /// On its own thread: runs the jobs that wait, and those posted while they run, until none waits.
    void runWaiting() EXCLUDES(mutex_);

    /// How many jobs have been posted so far: a thread that expects one can watch it without the lock.
    std::size_t posted() const { return posted_; }

    /// On its own thread: `look` waits for a job without sleeping (posted() tells it when one came), then the jobs that
    /// wait run. Meanwhile a job posts no event: the thread looks for it already, and the event would find nothing.
    template <class Look>
    void runAfterLooking(Look look) EXCLUDES(mutex_) {
        setLooking(true);
        look();
        setLooking(false);
        runWaiting();
    }

private:
    void customEvent(QEvent*) override { runWaiting(); }
    void setLooking(bool looking) EXCLUDES(mutex_);

    Mutex mutex_;
    std::deque<std::function<void()>> jobs_ GUARDED_BY(mutex_);
    std::atomic<std::size_t> posted_ = 0;
    bool looking_ GUARDED_BY(mutex_) = false;
};

} // namespace support
