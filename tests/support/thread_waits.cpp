#include "thread_waits.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <gtest/gtest.h>

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

namespace {

// The running test's full name, read on the test's own thread.
std::string currentTestName() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return test == nullptr ? std::string("outside a test") : std::string(test->test_suite_name()) + "." + test->name();
}

} // namespace

HangWatchdog::HangWatchdog(std::string what, std::chrono::seconds limit) {
    std::string line =
        currentTestName() + ": " + what + " did not happen within " + std::to_string(limit.count()) + " s\n";
    thread_ = std::thread([this, line = std::move(line), limit] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ended_.wait_for(lock, limit, [this] { return done_; })) {
            // The hung wait cannot be undone from here, and unwinding past it would leave
            // threads running on the test's locals: the program ends.
            std::fputs(line.c_str(), stderr);
            std::abort();
        }
    });
}

HangWatchdog::~HangWatchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    ended_.notify_one();
    thread_.join();
}
