#include "support/Mutex.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

using namespace support;

namespace {

struct MutexThreads : testing::Test {
    Mutex mutex;
    ConditionVariable changed;
    bool ready GUARDED_BY(mutex) = false;

    /// Whether another thread could take the mutex now.
    bool isFree() {
        return std::async(std::launch::async,
                          [this] {
                              if (!mutex.try_lock())
                                  return false;
                              mutex.unlock();
                              return true;
                          })
            .get();
    }
};

} // namespace

TEST_F(MutexThreads, AWaitLetsGoOfTheMutexAndHoldsItAgainWhenItReturns) {
    MutexLock lock(mutex);
    std::future<void> setter = std::async(std::launch::async, [this] {
        const MutexLock held(mutex);
        ready = true;
        changed.notifyAll();
    });
    changed.wait(mutex, [this]() REQUIRES(mutex) { return ready; });
    EXPECT_TRUE(ready);
    EXPECT_FALSE(isFree());

    ready = false;
    EXPECT_FALSE(changed.waitFor(mutex, std::chrono::milliseconds(10), [this]() REQUIRES(mutex) { return ready; }));
    EXPECT_FALSE(isFree());
    lock.unlock();
    EXPECT_TRUE(isFree());
    setter.get();
}

TEST_F(MutexThreads, APredicateThatThrowsLeavesTheMutexToItsLockWhichLetsGoOnce) {
    {
        const MutexLock lock(mutex);
        EXPECT_THROW(changed.wait(mutex, []() -> bool { throw std::runtime_error("predicate"); }), std::runtime_error);
        EXPECT_FALSE(isFree());
    }
    EXPECT_TRUE(isFree());
}
