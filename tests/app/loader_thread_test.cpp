/*
 * Runs jobs on real loader threads and checks, from the test's own thread, their order, how many
 * overlap, when the end hook runs and what a stop or a cancel leaves behind. Readers report back
 * through atomics or under a mutex, since they run on another thread. The endless read keeps a
 * loader busy until a cancel reaches it through its progress, so no test has to guess how long a
 * job takes. In each test, whatever the readers refer to is declared before the loader, so the
 * loader is destroyed first and has stopped before those objects go.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/loader_thread.h"
#include "thread_waits.h"

namespace {

// Success without any geometry is enough for a job to end as Done; a default LoadResult ends as
// Failed, which the end hook's test uses.
LoadResult succeeded() {
    LoadResult result;
    result.succeeded = true;
    return result;
}

// The loader thread under test, whose stop when the test ends is a bounded wait too.
class WatchedLoaderThread : public LoaderThread {
public:
    using LoaderThread::LoaderThread;
    WatchedLoaderThread(const WatchedLoaderThread&) = delete;
    WatchedLoaderThread& operator=(const WatchedLoaderThread&) = delete;
    // Stopping here, and not leaving it to the base class, keeps the join within the watchdog's
    // life: the base destructor runs only after this body's locals are gone. In tests that stop
    // the loader themselves this is a second stop.
    ~WatchedLoaderThread() {
        const HangWatchdog watchdog("the loader thread's stop at the end of the test returning");
        stop();
    }
};

// A read that goes on, chunk after chunk, until it is cancelled. It tells the test when it
// has started, and gives up after kThreadWaitLimit so that a cancel that never reaches it
// fails the test instead of hanging whoever joins the loader thread.
struct EndlessRead {
    // Both flags are written on a loader thread and read on the test's, hence atomic.
    std::atomic<bool> started{false};
    std::atomic<bool> gaveUp{false};

    // The reader keeps a pointer to this object, so the object must stay in place until the job
    // has ended.
    LoadReader reader() {
        return [this](LoadProgress& progress) {
            started = true;
            // The limit counts from the start of the read, so time spent in the queue does not use
            // it up.
            const auto give_up_at = std::chrono::steady_clock::now() + kThreadWaitLimit;
            // A cancel makes advance() return false, which ends the loop with gaveUp still false;
            // that is how a test tells a cancelled read from one that ran out of time.
            for (std::uint64_t read = 1; progress.advance(read); ++read) {
                if (std::chrono::steady_clock::now() >= give_up_at) {
                    gaveUp = true;
                    break;
                }
                std::this_thread::yield();
            }
            // The result claims success even after a cancel, so a job that ends as Cancelled owes
            // that to the cancel and not to its reader.
            return succeeded();
        };
    }
};

TEST(LoaderThread, RunsJobsOneAtATimeInOrderOffTheCallersThread) {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::atomic<int> running{0};
    std::atomic<int> most_at_once{0};
    std::vector<std::shared_ptr<LoadJob>> jobs;
    WatchedLoaderThread loader;
    for (int i = 0; i < 5; ++i) {
        // The index is captured by value, because the loop may have moved on by the time the job
        // runs.
        jobs.push_back(std::make_shared<LoadJob>([&, i](LoadProgress&) {
            // Counts this job in, so a second one overlapping it would read 2 here.
            const int now = ++running;
            if (now > most_at_once) most_at_once = now;
            {
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            }
            // Holds the job open for a moment, so that jobs run side by side would overlap and
            // show in the count.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --running;
            return succeeded();
        }));
        loader.submit(jobs.back());
    }
    for (std::size_t i = 0; i < jobs.size(); ++i)
        ASSERT_TRUE(waitUntil([&] { return jobs[i]->finished(); })) << "job " << i << " did not end within 5 s";
    for (const auto& job : jobs) EXPECT_EQ(LoadState::Done, job->state());
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), order);
    EXPECT_EQ(1, most_at_once.load());
    for (const std::thread::id id : threads) {
        EXPECT_NE(std::this_thread::get_id(), id);
        EXPECT_EQ(threads[0], id) << "one loader thread";
    }
}

// The hook is how a waiting GUI thread learns of a result: by the time it runs, the job's
// state must already say how it ended, or the woken thread would find it still running.
TEST(LoaderThread, TheEndHookRunsAfterEachJobHasEnded) {
    std::mutex mutex;
    std::vector<std::shared_ptr<LoadJob>> jobs;
    std::vector<bool> ended_when_hooked;
    std::atomic<int> hooks{0};
    {
        WatchedLoaderThread loader([&] {
            std::lock_guard<std::mutex> lock(mutex);
            // The hook is not told which job ended, so the number of calls so far serves as the
            // index: with one thread and jobs in order, the first call looks at jobs[0] and the
            // second at jobs[1].
            ended_when_hooked.push_back(jobs[ended_when_hooked.size()]->finished());
            // Raised last, so that both entries are in place once the test reads 2.
            ++hooks;
        });
        {
            // Both jobs are in the vector before either is submitted, so the hook never looks into
            // a vector that is still growing.
            std::lock_guard<std::mutex> lock(mutex);
            jobs.push_back(std::make_shared<LoadJob>([](LoadProgress&) { return succeeded(); }));
            jobs.push_back(std::make_shared<LoadJob>([](LoadProgress&) { return LoadResult{}; }));
        }
        for (const std::shared_ptr<LoadJob>& job : jobs) loader.submit(job);
        ASSERT_TRUE(waitUntil([&] { return hooks == 2; })) << "the end hook ran " << hooks << " of 2 times within 5 s";
    }
    // No lock is needed here: the loader's destructor, at the brace above, has joined the thread
    // that ran the hook.
    EXPECT_EQ((std::vector<bool>{true, true}), ended_when_hooked);
    EXPECT_EQ(LoadState::Done, jobs[0]->state());
    EXPECT_EQ(LoadState::Failed, jobs[1]->state());
}

TEST(LoaderThread, StopCancelsTheRunningJobAndTheQueuedOnesNeverStart) {
    EndlessRead read;
    std::atomic<bool> queued_ran{false};
    WatchedLoaderThread loader;
    auto running = std::make_shared<LoadJob>(read.reader());
    auto queued = std::make_shared<LoadJob>([&queued_ran](LoadProgress&) {
        queued_ran = true;
        return succeeded();
    });
    loader.submit(running);
    loader.submit(queued);
    // Without this wait the stop could find the first job still queued, and the test would show
    // nothing about a running one.
    ASSERT_TRUE(waitUntil([&] { return read.started.load(); })) << "the loader thread did not start the job within 5 s";

    {
        const HangWatchdog watchdog("stop() returning");
        loader.stop(); // returns only once the thread is joined
    }
    EXPECT_FALSE(read.gaveUp) << "the running job's reader was never told to stop: stop() did not cancel it, or its "
                                 "progress did not pass the cancel on";
    EXPECT_EQ(LoadState::Cancelled, running->state());
    EXPECT_EQ(LoadState::Cancelled, queued->state());
    EXPECT_FALSE(queued_ran);

    auto late = std::make_shared<LoadJob>([](LoadProgress&) { return succeeded(); });
    loader.submit(late);
    // Checked without a wait, so submit() itself must have cancelled the job by the time it
    // returns.
    EXPECT_EQ(LoadState::Cancelled, late->state()) << "a stopped loader takes no more work";
}

// Several threads: jobs start in their order, as many at once as there are threads, and
// stop cancels every one of them that runs before it returns.
TEST(LoaderThread, SeveralThreadsRunThatManyJobsAtOnceAndStopCancelsThemAll) {
    constexpr unsigned kThreads = 3;
    // One read more than there are threads, so the last, reads[3], has to stay in the queue.
    EndlessRead reads[kThreads + 1];
    std::vector<std::shared_ptr<LoadJob>> jobs;
    WatchedLoaderThread loader({}, kThreads);
    for (EndlessRead& read : reads) {
        jobs.push_back(std::make_shared<LoadJob>(read.reader()));
        loader.submit(jobs.back());
    }
    ASSERT_TRUE(waitUntil([&] { return reads[0].started && reads[1].started && reads[2].started; }))
        << "three threads did not each start one of the first three jobs within 5 s";
    // Nothing signals that a job has not started, so a fourth one gets 20 ms in which to show
    // itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(reads[kThreads].started) << "more jobs ran at once than there are threads";

    {
        const HangWatchdog watchdog("stop() returning");
        loader.stop();
    }
    for (unsigned i = 0; i <= kThreads; ++i) {
        EXPECT_EQ(LoadState::Cancelled, jobs[i]->state()) << "job " << i;
        EXPECT_FALSE(reads[i].gaveUp) << "job " << i << "'s reader was never told to stop";
    }
    EXPECT_FALSE(reads[kThreads].started) << "a queued job started after the stop";
}

TEST(LoaderThread, AJobTheCallerCancelledAndDroppedIsFreedByTheLoader) {
    EndlessRead read;
    WatchedLoaderThread loader;
    auto job = std::make_shared<LoadJob>(read.reader());
    // A weak pointer watches the job without keeping it alive, so it expires when the last owner
    // lets go.
    const std::weak_ptr<LoadJob> watch = job;
    loader.submit(job);
    ASSERT_TRUE(waitUntil([&] { return read.started.load(); })) << "the loader thread did not start the job within 5 s";
    job->cancel();
    // Gives up the test's own reference, which would otherwise keep the job from ever expiring.
    job.reset();
    EXPECT_TRUE(waitUntil([&] { return watch.expired(); }))
        << "the loader did not let go of the job within 5 s of its cancel";
    EXPECT_FALSE(read.gaveUp) << "the job's reader was never told to stop: its progress did not pass the cancel on";
}

} // namespace
