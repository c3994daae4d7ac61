#pragma once

// Runs a piece of a test under a CPU-time and memory bound, so a runaway row fails that
// row instead of the whole test program or the machine.
//
// The bounds are CPU time, not wall-clock time: on a busy machine, or under the
// sanitizers, a row waits longer for the processor but does not use more of it, so the
// bound holds without flaking. The tight figures (2 s and 1 GiB in the normal build) are
// goals measured by scripts/bench.sh; the tests' bounds below add a margin that holds
// under the sanitizers.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "thread_waits.h"

// What one row cost, and whether it stayed inside the test's bounds.
struct RowCost {
    double cpuSeconds = 0;     // user and system time of the row
    std::size_t peakBytes = 0; // peak resident memory beyond what the process had before
};

struct BoundedRun : RowCost {
    bool finished = false; // exited normally: neither killed by a bound nor crashed
    std::string result;    // what the body returned
    std::string failure;   // why it did not finish: a bound, a signal, or the body threw
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define EDITOR_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define EDITOR_UNDER_SANITIZER 1
#endif
#endif

// The goals of the normal build, reported by the benchmarks.
constexpr double kRowGoalSeconds = 2;
constexpr std::size_t kRowGoalBytes = std::size_t{1} << 30;

// The tests' bounds. Sanitizer builds run several times slower and keep freed memory in
// quarantine for a while, so they get more of both.
#ifdef EDITOR_UNDER_SANITIZER
constexpr double kRowCpuSeconds = 30;
constexpr std::size_t kRowBytes = std::size_t{2} << 30;
#else
constexpr double kRowCpuSeconds = 10;
constexpr std::size_t kRowBytes = kRowGoalBytes;
#endif

// A row that neither uses CPU nor ends (a read that blocks forever) is stopped after
// this much wall-clock time: far beyond any row's need on any machine.
constexpr unsigned kRowHangSeconds = 120;

// Runs body in a forked child whose CPU time is capped at kRowCpuSeconds (the kernel
// stops it with SIGXCPU) and, outside AddressSanitizer builds (whose shadow memory needs a
// huge address space), whose address space is capped at kRowBytes beyond its size at the
// start. The parent measures CPU time and peak memory either way, and kills a child that
// is still alive after kRowHangSeconds. body must not touch the GL context or the GUI:
// they stay the parent's.
BoundedRun runBounded(const std::function<std::string()>& body);

// The same bound for a piece that must run in the test's own process (it needs the GL
// context or the GUI). While it lives, the address space may grow by at most kRowBytes
// (outside AddressSanitizer builds); finish() gives what the piece cost. A piece still
// running after kRowHangSeconds cannot be stopped alone: the program is ended with a line
// naming the row.
class InProcessBound {
public:
    explicit InProcessBound(std::string row);
    ~InProcessBound();
    InProcessBound(const InProcessBound&) = delete;
    InProcessBound& operator=(const InProcessBound&) = delete;

    RowCost finish();

private:
    std::string row_;
    double startCpuSeconds_ = 0;
    std::size_t startResidentBytes_ = 0;
    unsigned long long previousLimit_ = 0;
    bool limited_ = false;
    std::unique_ptr<HangWatchdog> watchdog_;
};

// Checks a row's cost against the tests' bounds (a gtest failure naming the row, not an
// abort) and, when the environment variable EDITOR_ROW_COSTS names a file, appends
// "<cpu seconds>\t<peak bytes>\t<row>" to it for the benchmark table.
void expectWithinRowBounds(const RowCost& cost, const std::string& row);
