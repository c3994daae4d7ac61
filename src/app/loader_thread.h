#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/load_job.h"

// The thread that runs load jobs, in the order they were submitted, one after another; or
// several threads that start them in that order and run as many at once as there are
// threads (a scene's files read side by side). The GUI thread submits a job and watches
// its state from its frames; nothing else passes between them.
class LoaderThread {
public:
    // jobEnded, if given, is called on the loader thread after each job has ended, when
    // its state says so: the GUI thread, which may be waiting for events between frames,
    // can be woken to take the result at once.
    explicit LoaderThread(std::function<void()> job_ended = {}, unsigned threads = 1);
    // Stops as stop() does.
    ~LoaderThread();
    LoaderThread(const LoaderThread&) = delete;
    LoaderThread& operator=(const LoaderThread&) = delete;

    // Queues job to run after those before it. A stopped loader cancels it instead.
    void submit(std::shared_ptr<LoadJob> job);

    // Cancels the running jobs and every queued one, then joins the threads. A running
    // job's reader sees the cancel at its next chunk; queued jobs never start.
    void stop();

    // What is called after each job has ended, for a loader of the same GUI thread.
    const std::function<void()>& jobEnded() const { return jobEnded_; }

private:
    void loop();

    const std::function<void()> jobEnded_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<LoadJob>> queue_;
    std::vector<std::shared_ptr<LoadJob>> running_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Frees data on the loader thread, which has nothing else to do meanwhile, rather than in
// a frame: the data of a big file take a while to free.
void disposeOnLoaderThread(LoaderThread& loader, std::shared_ptr<LoadResult> data);
