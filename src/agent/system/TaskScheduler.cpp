/*
 * Runs delayed tasks one at a time on the event loop of its own thread. A QObject moved to that
 * thread receives the queued calls and is the context of the timers.
 */
#include "agent/system/TaskScheduler.h"

#include "support/Log.h"

#include <QTimer>

namespace agent {

TaskScheduler::TaskScheduler(const char* threadName) : owner_(new QObject) {
    thread_.setObjectName(threadName);
    owner_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::started, owner_,
                     [threadName] { support::logging::setThreadName(threadName); });
    // The owner belongs to the thread, and Qt still carries out deferred deletions there once the
    // loop has ended.
    QObject::connect(&thread_, &QThread::finished, owner_, &QObject::deleteLater);
    thread_.start();
}

TaskScheduler::~TaskScheduler() {
    // Comes before quit(), so that a timer which fires in between runs no task.
    shutdownNow();
    thread_.quit();
    thread_.wait();
}

void TaskScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> task) {
    // A timer has to be started by the thread that it fires on.
    QMetaObject::invokeMethod(owner_, [this, delay, task = std::move(task)] {
        QTimer::singleShot(delay, Qt::PreciseTimer, owner_, [this, task] {
            if (!stopped_)
                task();
        });
    });
}

} // namespace agent
