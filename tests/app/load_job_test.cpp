// The load job's states, driven by a fake reader that stops at a gate until the test
// opens it, on a thread of the test's own.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "app/load_job.h"
#include "thread_waits.h"

namespace {

// A point where the reader waits until the test lets it go, and which tells the test
// that the reader has got there. Both waits end after kThreadWaitLimit, so a test that
// fails before it opens the gate, or a reader that never gets there, still ends.
class Gate {
public:
    void arriveAndWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, kThreadWaitLimit, [this] { return open_; });
    }
    // Whether the reader got there in time.
    bool waitForArrival() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kThreadWaitLimit, [this] { return arrived_; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    // Guards both flags. The one condition variable carries both signals, so each waiter checks
    // its own flag when woken.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool open_ = false;
};

// Runs the job on a thread of its own, joined by join() or, at the latest, when it goes
// out of scope (an assertion that failed meanwhile included).
class JobThread {
public:
    explicit JobThread(LoadJob& job) : thread_([&job] { job.run(); }) {}
    ~JobThread() { join(); }
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    void join() {
        if (!thread_.joinable()) return;
        const HangWatchdog watchdog("the job's run() returning");
        thread_.join();
    }

private:
    std::thread thread_;
};

LoadResult triangle() {
    LoadResult result;
    result.succeeded = true;
    result.geometry.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    result.geometry.indices = {0, 1, 2};
    return result;
}

TEST(LoadJob, RunsFromQueuedThroughRunningToDoneAndHandsItsDataOver) {
    Gate gate;
    LoadJob job([&gate](LoadProgress& progress) {
        progress.setTotalBytes(200);
        progress.advance(50);
        gate.arriveAndWait();
        progress.advance(200);
        return triangle();
    });
    EXPECT_EQ(LoadState::Queued, job.state());
    EXPECT_EQ(0.0f, job.progress().fraction()) << "no total yet";

    JobThread loader(job);
    ASSERT_TRUE(gate.waitForArrival()) << "the reader did not reach its gate within 5 s";
    EXPECT_EQ(LoadState::Running, job.state());
    EXPECT_FALSE(job.finished());
    EXPECT_EQ(50u, job.progress().bytesRead());
    EXPECT_FLOAT_EQ(0.25f, job.progress().fraction());
    EXPECT_EQ(LoadResult{}.geometry.indices, job.takeResult().geometry.indices) << "nothing before it ends";

    gate.open();
    loader.join();
    EXPECT_EQ(LoadState::Done, job.state());
    EXPECT_TRUE(job.finished());
    EXPECT_FLOAT_EQ(1.0f, job.progress().fraction());
    const LoadResult result = job.takeResult();
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(3u, result.geometry.vertexCount());
}

TEST(LoadJob, AReaderThatFindsNothingFailsWithItsReason) {
    LoadJob job([](LoadProgress&) {
        LoadResult result;
        result.reason = "no drawable triangles in it";
        return result;
    });
    job.run();
    EXPECT_EQ(LoadState::Failed, job.state());
    EXPECT_EQ("no drawable triangles in it", job.takeResult().reason);
}

TEST(LoadJob, RunningOutOfMemoryIsAFailureNotACrash) {
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not convert to a LoadResult.
    LoadJob job([](LoadProgress&) -> LoadResult { throw std::bad_alloc(); });
    job.run();
    EXPECT_EQ(LoadState::Failed, job.state());
    EXPECT_EQ("not enough memory to read it", job.takeResult().reason);
}

TEST(LoadJob, CancelWhileRunningStopsTheReaderAtItsNextChunkAndDropsItsData) {
    Gate gate;
    int chunks_after_cancel = 0;
    LoadJob job([&](LoadProgress& progress) {
        progress.setTotalBytes(1000);
        LoadResult partial = triangle();
        progress.advance(10);
        gate.arriveAndWait();
        for (std::uint64_t read = 20; read <= 1000; read += 10) {
            if (!progress.advance(read)) break;
            ++chunks_after_cancel;
        }
        return partial;
    });
    JobThread loader(job);
    ASSERT_TRUE(gate.waitForArrival()) << "the reader did not reach its gate within 5 s";
    job.cancel();
    gate.open();
    loader.join();
    EXPECT_EQ(LoadState::Cancelled, job.state());
    EXPECT_EQ(0, chunks_after_cancel) << "the first check after the cancel stops it";
    EXPECT_LT(job.progress().bytesRead(), 1000u);
    const LoadResult left = job.takeResult();
    EXPECT_FALSE(left.succeeded);
    EXPECT_TRUE(left.geometry.positions.empty()) << "a cancelled job keeps nothing of what it read";
}

TEST(LoadJob, CancelledBeforeItRunsItNeverCallsItsReader) {
    bool called = false;
    LoadJob job([&called](LoadProgress&) {
        called = true;
        return triangle();
    });
    job.cancel();
    // Still run after the cancel, as a loader would do with a job it had queued.
    job.run();
    EXPECT_FALSE(called);
    EXPECT_EQ(LoadState::Cancelled, job.state());
}

TEST(LoadJob, ACancelAfterTheEndChangesNothing) {
    LoadJob job([](LoadProgress&) { return triangle(); });
    job.run();
    job.cancel();
    EXPECT_EQ(LoadState::Done, job.state());
    EXPECT_TRUE(job.takeResult().succeeded);
}

TEST(LoadProgress, FractionStaysWithinZeroAndOneWhenTheFileGrows) {
    LoadJob job([](LoadProgress& progress) {
        progress.setTotalBytes(100);
        // 150 bytes of an announced 100 would be 1.5, which the fraction must cap at 1.
        progress.advance(150);
        return triangle();
    });
    job.run();
    EXPECT_FLOAT_EQ(1.0f, job.progress().fraction());
}

} // namespace
