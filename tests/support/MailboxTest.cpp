/*
 * Checks how a mailbox carries jobs from posting threads to the thread it belongs to, and what
 * becomes of jobs that never run. Tests post from short-lived threads, then deliver the wake-ups
 * by hand on the main thread through Qt's posted events, so each step can be checked before the
 * next. The jobs leave their traces in plain vectors without locks, which works because one thread
 * at a time touches them.
 */
#include "support/Mailbox.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <gmock/gmock.h>

#include <future>
#include <numeric>
#include <optional>
#include <thread>

using namespace support;
using namespace testing;

namespace {

/// Counts the events that the main thread's objects get, the mailbox's wake-ups among them.
struct Events : QObject {
    std::size_t count = 0;
    // Returning false lets the event go on to its receiver; true would swallow the wake-up and the
    // jobs would stay waiting.
    bool eventFilter(QObject*, QEvent*) override {
        ++count;
        return false;
    }
};

/// Goes with the last job that holds it, and tells on which thread.
struct Held {
    explicit Held(std::vector<std::thread::id>& out) : destroyedOn(out) {}
    // Without copies, one object leaves exactly one entry, however many jobs share it.
    Held(const Held&) = delete;
    ~Held() { destroyedOn.push_back(std::this_thread::get_id()); }
    std::vector<std::thread::id>& destroyedOn;
};

struct MailboxThreads : Test {
    // QCoreApplication keeps a reference to this, so it is declared first and outlives the
    // application.
    int argc = 0;
    QCoreApplication application{argc, nullptr};
    const std::thread::id mainThread = std::this_thread::get_id();
    // Optional so that a test can destroy it early with reset(). Declared after the application,
    // it is also destroyed before it.
    std::optional<Mailbox> mailbox{std::in_place};
    /// The main thread's alone: only jobs touch it.
    std::vector<int> ran;

    std::function<void()> job(int number) {
        return [this, number] { ran.push_back(number); };
    }
    void postFromAnotherThread(std::function<void()> posted) {
        // The join makes the captures by reference valid and means that the post has returned
        // before the caller goes on.
        std::thread([&] { mailbox->post(std::move(posted)); }).join();
    }
};

} // namespace

TEST_F(MailboxThreads, JobsFromSeveralThreadsRunOnItsThreadInTheOrderTheyTookItsLock) {
    constexpr int THREADS = 4;
    constexpr int EACH = 2000;
    // What each job reads, written without a lock by the thread that posts it.
    std::vector<int> written(THREADS * EACH);
    std::vector<std::thread::id> ranOn;
    // Makes the order of the posts known: the order in which they take the mailbox's lock is theirs.
    Mutex order;
    int next = 0;
    std::vector<std::thread> posters;
    for (int thread = 0; thread < THREADS; ++thread) {
        posters.emplace_back([&] {
            for (int i = 0; i < EACH; ++i) {
                // Held over both the numbering and the post. Otherwise one thread could take 5,
                // another take 6 and post it first, and the expected order would be wrong.
                const MutexLock lock(order);
                const int number = next++;
                written[static_cast<std::size_t>(number)] = number + 1;
                mailbox->post([&, number] {
                    ranOn.push_back(std::this_thread::get_id());
                    // Reads without taking a lock, so it relies on the post to make the poster's
                    // write visible here.
                    EXPECT_EQ(written[static_cast<std::size_t>(number)], number + 1);
                    ran.push_back(number);
                });
            }
        });
    }
    // Runs them while they come. The timer only ends a wait that a lost wake-up would make endless: it runs no job.
    QTimer tick;
    tick.start(20);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Ends once all 4 * 2000 = 8000 jobs have run, or after 30 seconds, when the comparison below
    // fails instead of the test hanging.
    while (ran.size() < written.size() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (std::thread& poster : posters)
        poster.join();

    std::vector<int> expected(written.size());
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(ran, expected);
    EXPECT_THAT(ranOn, Each(mainThread));
}

TEST_F(MailboxThreads, AJobPostedOnItsOwnThreadRunsWithinThePostBehindThoseThatWait) {
    EXPECT_TRUE(mailbox->isOwnThread());
    postFromAnotherThread(job(1));
    EXPECT_THAT(ran, IsEmpty());

    // Job 1 still waits, so this post runs 1 and then 2 before it returns, without the event loop.
    mailbox->post(job(2));
    EXPECT_THAT(ran, ElementsAre(1, 2));
    // The wake-up of the first finds nothing left.
    QCoreApplication::sendPostedEvents();
    EXPECT_THAT(ran, ElementsAre(1, 2));

    postFromAnotherThread(job(3));
    postFromAnotherThread(job(4));
    mailbox->runWaiting();
    EXPECT_THAT(ran, ElementsAre(1, 2, 3, 4));
}

TEST_F(MailboxThreads, JobsLeftWaitingAreDroppedUnrunWithWhatTheyHoldOnTheDestroyingThread) {
    std::vector<std::thread::id> destroyedOn;
    std::thread([&] {
        const auto held = std::make_shared<Held>(destroyedOn);
        for (int number = 0; number < 3; ++number)
            mailbox->post([this, held, number] { ran.push_back(number); });
    }).join();
    // The thread's own reference is gone, but the three waiting jobs still share the object.
    EXPECT_THAT(destroyedOn, IsEmpty());

    mailbox.reset();
    // One entry, not three: the object goes with the last of the jobs.
    EXPECT_THAT(destroyedOn, ElementsAre(mainThread));
    // Its wake-up went with it.
    QCoreApplication::sendPostedEvents();
    EXPECT_THAT(ran, IsEmpty());
}

TEST_F(MailboxThreads, MovedToAThreadOfItsOwnItRunsItsJobsThereAndMayBeDestroyedOnceThatThreadHasEnded) {
    QThread thread;
    mailbox->moveToThread(&thread);
    thread.start();
    EXPECT_FALSE(mailbox->isOwnThread());
    std::promise<QThread*> ranOn;
    std::promise<bool> own;
    mailbox->post([&] {
        // Set before ranOn, so that once ranOn is ready the get() on this one cannot block.
        own.set_value(mailbox->isOwnThread());
        ranOn.set_value(QThread::currentThread());
    });
    std::future<QThread*> runner = ranOn.get_future();
    ASSERT_EQ(runner.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(runner.get(), &thread);
    EXPECT_TRUE(own.get_future().get());

    thread.quit();
    // From here on no event loop is left to run a job, so the next one stays waiting until reset()
    // drops it on the main thread.
    thread.wait();
    std::vector<std::thread::id> destroyedOn;
    mailbox->post([held = std::make_shared<Held>(destroyedOn)] {});
    mailbox.reset();
    EXPECT_THAT(destroyedOn, ElementsAre(mainThread));
}

TEST_F(MailboxThreads, AJobThatItsThreadLooksForPostsNoWakeUpAndJobsThatWaitTogetherPostOne) {
    Events events;
    application.installEventFilter(&events);
    std::thread poster;
    mailbox->runAfterLooking([&] {
        // Read before the poster starts; read later, it could already include the post, and the
        // loop would never end.
        const std::size_t before = mailbox->posted();
        poster = std::thread([&] { mailbox->post(job(1)); });
        while (mailbox->posted() == before)
            std::this_thread::yield();
    });
    poster.join();
    EXPECT_THAT(ran, ElementsAre(1));
    QCoreApplication::sendPostedEvents();
    // Job 1 arrived while the callback was still running and ran without any event.
    EXPECT_EQ(events.count, 0U);

    postFromAnotherThread(job(2));
    QCoreApplication::sendPostedEvents();
    EXPECT_THAT(ran, ElementsAre(1, 2));
    EXPECT_EQ(events.count, 1U);

    for (int number = 3; number <= 5; ++number)
        postFromAnotherThread(job(number));
    EXPECT_THAT(ran, ElementsAre(1, 2));
    QCoreApplication::sendPostedEvents();
    // Three posts came before any event was delivered, yet the count rises from 1 to 2, not to 4.
    EXPECT_THAT(ran, ElementsAre(1, 2, 3, 4, 5));
    EXPECT_EQ(events.count, 2U);
}
