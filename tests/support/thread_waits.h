#pragma once

// Bounded waits for tests that hand work to another thread. What they wait for takes that
// thread microseconds, so the limit is far beyond its need on a loaded two-core machine
// under ThreadSanitizer, and a wait that would never end fails within seconds, saying
// what did not happen, instead of hanging until ctest's timeout names nothing.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

constexpr std::chrono::seconds kThreadWaitLimit{5};

// Polls done() until it holds or limit has passed; whether it held.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kThreadWaitLimit);

// For a wait that cannot be given a limit of its own (a join, a call that returns only
// once another thread has ended): ends the program with "<test>: <what> did not happen
// within <limit>" if it still lives after limit. The default leaves room for a test's
// own bounded waits, of kThreadWaitLimit, to fail first with their messages.
class HangWatchdog {
public:
    explicit HangWatchdog(std::string what, std::chrono::seconds limit = 2 * kThreadWaitLimit);
    ~HangWatchdog();
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};
