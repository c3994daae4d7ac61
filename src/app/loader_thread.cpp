#include "app/loader_thread.h"

#include <algorithm>
#include <utility>

#include "formats/freed_memory.h"

LoaderThread::LoaderThread(std::function<void()> job_ended, unsigned threads) : jobEnded_(std::move(job_ended)) {
    threads_.reserve(std::max(threads, 1u));
    for (unsigned i = 0; i < std::max(threads, 1u); ++i) threads_.emplace_back([this] { loop(); });
}

LoaderThread::~LoaderThread() { stop(); }

void LoaderThread::submit(std::shared_ptr<LoadJob> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stopping_) {
            queue_.push_back(std::move(job));
            wake_.notify_one();
            return;
        }
    }
    job->cancel();
    job->run(); // ends Cancelled at once, so whoever waits for it sees it finish
}

void LoaderThread::stop() {
    std::deque<std::shared_ptr<LoadJob>> never_started;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (const std::shared_ptr<LoadJob>& job : running_) job->cancel();
        never_started.swap(queue_);
        wake_.notify_all();
    }
    for (const std::shared_ptr<LoadJob>& job : never_started) {
        job->cancel();
        job->run();
    }
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

void LoaderThread::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        std::shared_ptr<LoadJob> job = std::move(queue_.front());
        queue_.pop_front();
        running_.push_back(job);
        lock.unlock();
        job->run();
        if (jobEnded_) jobEnded_();
        lock.lock();
        running_.erase(std::find(running_.begin(), running_.end(), job));
        lock.unlock();
        // The job's data stay with whoever holds it (the GUI thread, unless it let go); a
        // job nobody holds any more is freed here, off the GUI thread and the lock.
        const bool last_holder = job.use_count() == 1;
        job.reset();
        // A cancelled load leaves hundreds of megabytes free in this thread's malloc arena,
        // in pieces too small to go back to the system by themselves; without this, ten
        // cancelled loads would leave the editor that much bigger for good.
        if (last_holder) giveFreedHeapBack();
        lock.lock();
    }
}

void disposeOnLoaderThread(LoaderThread& loader, std::shared_ptr<LoadResult> data) {
    if (!data) return;
    loader.submit(std::make_shared<LoadJob>([data](LoadProgress&) mutable {
        data.reset();
        return LoadResult{};
    }));
}
