/*
 * Checks that the loader runs submitted jobs one after another on a single thread of its own,
 * calls its end hook after each, and cancels what is left when it is stopped. Readers report back
 * through atomics or under a mutex, since they run on the loader's thread while the test watches
 * from its own. The objects they refer to are declared before the loader, so they outlive it.
 * Tests that need a job caught in the middle use a reader that ends only on a cancel, and wait for
 * its started flag before they act.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/loader_thread.h"

namespace {

// Carries no geometry: the succeeded flag alone is enough for a job to end as Done.
LoadResult succeeded() {
    LoadResult result;
    result.succeeded = true;
    return result;
}

// Waits, without a time limit of its own (ctest has one), until the job has ended.
void waitUntilFinished(const LoadJob& job) {
    while (!job.finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A reader that reads "chunks" until it is cancelled, telling the test it has started.
LoadReader endlessReader(std::atomic<bool>& started) {
    return [&started](LoadProgress& progress) {
        started = true;
        // A refused advance() is the only way out of this loop, so a job with this reader has to
        // be cancelled or its thread never comes free.
        for (std::uint64_t read = 1; progress.advance(read); ++read) std::this_thread::yield();
        return succeeded();
    };
}

TEST(LoaderThread, RunsJobsOneAtATimeInOrderOffTheCallersThread) {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::atomic<int> running{0};
    std::atomic<int> most_at_once{0};
    std::vector<std::shared_ptr<LoadJob>> jobs;
    LoaderThread loader;
    for (int i = 0; i < 5; ++i) {
        jobs.push_back(std::make_shared<LoadJob>([&, i](LoadProgress&) {
            // Counts this job too, so it is 1 as long as no other job is running beside it.
            const int now = ++running;
            if (now > most_at_once) most_at_once = now;
            {
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            }
            // Holds the job open for a moment, so that a second job started alongside would be
            // counted in the overlap.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --running;
            return succeeded();
        }));
        loader.submit(jobs.back());
    }
    for (const auto& job : jobs) waitUntilFinished(*job);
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
        LoaderThread loader([&] {
            std::lock_guard<std::mutex> lock(mutex);
            // The size before the push is the index of the job that has just ended: 0 at the first
            // hook, 1 at the second. This relies on jobs ending in the order they were submitted.
            ended_when_hooked.push_back(jobs[ended_when_hooked.size()]->finished());
            // Counted after the entry is written, so a count of 2 means both entries are there.
            ++hooks;
        });
        {
            // Both jobs are in the vector before either is submitted, so it does not grow while
            // the hook reads it.
            std::lock_guard<std::mutex> lock(mutex);
            jobs.push_back(std::make_shared<LoadJob>([](LoadProgress&) { return succeeded(); }));
            // A default result has not succeeded, so the hook is checked for a failed job as well.
            jobs.push_back(std::make_shared<LoadJob>([](LoadProgress&) { return LoadResult{}; }));
        }
        for (const std::shared_ptr<LoadJob>& job : jobs) loader.submit(job);
        while (hooks < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ((std::vector<bool>{true, true}), ended_when_hooked);
    EXPECT_EQ(LoadState::Done, jobs[0]->state());
    EXPECT_EQ(LoadState::Failed, jobs[1]->state());
}

TEST(LoaderThread, StopCancelsTheRunningJobAndTheQueuedOnesNeverStart) {
    std::atomic<bool> started{false};
    std::atomic<bool> queued_ran{false};
    LoaderThread loader;
    auto running = std::make_shared<LoadJob>(endlessReader(started));
    auto queued = std::make_shared<LoadJob>([&queued_ran](LoadProgress&) {
        queued_ran = true;
        return succeeded();
    });
    loader.submit(running);
    // The endless reader holds the only thread, so this job is sure to be still waiting when
    // stop() comes.
    loader.submit(queued);
    while (!started) std::this_thread::yield();

    loader.stop(); // returns only once the thread is joined
    EXPECT_EQ(LoadState::Cancelled, running->state());
    EXPECT_EQ(LoadState::Cancelled, queued->state());
    EXPECT_FALSE(queued_ran);

    auto late = std::make_shared<LoadJob>([](LoadProgress&) { return succeeded(); });
    loader.submit(late);
    EXPECT_EQ(LoadState::Cancelled, late->state()) << "a stopped loader takes no more work";
}

TEST(LoaderThread, AJobTheCallerCancelledAndDroppedIsFreedByTheLoader) {
    std::atomic<bool> started{false};
    LoaderThread loader;
    auto job = std::make_shared<LoadJob>(endlessReader(started));
    // Watches the job without keeping it alive, so it expires when the last shared owner lets go.
    const std::weak_ptr<LoadJob> watch = job;
    loader.submit(job);
    while (!started) std::this_thread::yield();
    job->cancel();
    job.reset();
    // Gives up after 5000 waits of at least 1 ms, so a job that is never freed fails the test and
    // does not hang it.
    for (int i = 0; i < 5000 && !watch.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(watch.expired()) << "the loader lets go of the job once its reader stops";
}

} // namespace
