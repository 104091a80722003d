#pragma once

#include "support/ThreadSafety.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace support {

/// A std::mutex that the thread-safety analysis knows as a lock. It is Lockable, so std::lock_guard and library
/// templates that take a mutex type accept it; the project's own code takes it through MutexLock.
class CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

    /// Checks nothing when it runs: tells the analysis that the caller holds the lock where it cannot see it, as in a
    /// lambda run at once under its caller's lock.
    void assertHeld() const ASSERT_CAPABILITY(this) {}

private:
    friend class ConditionVariable;

    std::mutex mutex_;
};

/// Holds a Mutex for its scope; `unlock` lets go of it early, and `lock` takes it again.
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    /// Of a mutex that the caller has just locked (a `try_lock` that succeeded).
    MutexLock(Mutex& mutex, std::adopt_lock_t) REQUIRES(mutex) : mutex_(mutex) {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;
    ~MutexLock() RELEASE() {
        if (held_)
            mutex_.unlock();
    }

    void unlock() RELEASE() {
        held_ = false;
        mutex_.unlock();
    }
    void lock() ACQUIRE() {
        mutex_.lock();
        held_ = true;
    }

private:
    Mutex& mutex_;
    bool held_ = true;
};

/// A std::condition_variable on a Mutex. The waits let go of the mutex and hold it again when they return.
///
/// A predicate runs with the mutex held, but the analysis reads a lambda on its own: write it
/// `[&]() REQUIRES(mutex_) { return ready_; }`.
class ConditionVariable {
public:
    void notifyOne() noexcept { changed_.notify_one(); }
    void notifyAll() noexcept { changed_.notify_all(); }

    void wait(Mutex& mutex) REQUIRES(mutex) {
        Adopted held(mutex);
        changed_.wait(held.lock);
    }

    // The predicate is only called with the mutex held, inside the standard wait, where the analysis cannot follow.
    template <class Predicate>
    void wait(Mutex& mutex, Predicate ready) REQUIRES(mutex) NO_THREAD_SAFETY_ANALYSIS {
        Adopted held(mutex);
        changed_.wait(held.lock, std::move(ready));
    }

    /// Whether the predicate holds; false when the time ran out first.
    template <class Rep, class Period, class Predicate>
    bool waitFor(Mutex& mutex, std::chrono::duration<Rep, Period> timeout, Predicate ready)
        REQUIRES(mutex) NO_THREAD_SAFETY_ANALYSIS {
        Adopted held(mutex);
        return changed_.wait_for(held.lock, timeout, std::move(ready));
    }

private:
    /// The standard wait needs the std::mutex in a unique_lock. The lock stays the caller's: released, never
    /// unlocked, also when a predicate throws.
    struct Adopted {
        explicit Adopted(Mutex& mutex) : lock(mutex.mutex_, std::adopt_lock) {}
        Adopted(const Adopted&) = delete;
        Adopted& operator=(const Adopted&) = delete;
        ~Adopted() { lock.release(); }

        std::unique_lock<std::mutex> lock;
    };

    std::condition_variable changed_;
};

} // namespace support
