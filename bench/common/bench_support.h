#pragma once

// What the goal benchmarks share: timing, medians, a hidden GL window set up as the
// editor sets up its own, peak-memory readings, and the one line per goal that
// scripts/bench.sh gathers into its table.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct GLFWwindow;

using BenchClock = std::chrono::steady_clock;

double millisecondsSince(BenchClock::time_point start);

// Milliseconds one call of work takes.
double timeMilliseconds(const std::function<void()>& work);

double median(std::vector<double> values);

// "min-max" of values, for the spread a reader should know about.
std::string rangeOf(const std::vector<double>& values, int decimals = 1);

// A hidden 1000x800 window with a current OpenGL 4.5 core context, glad loaded with the
// editor's own hooks. Exits the program when there is no display or no such context.
GLFWwindow* hiddenGlWindow();

// Runs work in a child process forked from this one and returns the figures it gave,
// or nothing when the child failed. Loads are timed this way, each in a fresh process:
// on this machine the first touch of new memory is a large part of a load, and a second
// load in one process would reuse the pages the first one left. The child makes its own
// GL window, so this process must not have made one before.
std::vector<double> figuresFromFreshProcess(const std::function<std::vector<double>()>& work);

// Resets the kernel's peak-RSS mark of this process to its current RSS (clear_refs).
bool resetPeakMemory();
// VmRSS and VmHWM of this process in bytes, 0 when unreadable.
std::uint64_t residentBytes();
std::uint64_t peakResidentBytes();

// One result line for scripts/bench.sh: the goal, the measured value, the comparison
// ("<=" or "<") and the target, how it was measured, and the spread of the measured
// value over the rounds ("-" when there is none to give). Tabs separate the fields.
void printGoal(const std::string& goal, double measured, const std::string& comparison, double target,
               const std::string& detail, const std::string& spread = "-");

// A measurement printed for information below the table, with no goal of its own.
void printInfo(const std::string& what, double measured, const std::string& detail);

// "min-max" of the ratio of each round's two figures: the spread of a ratio of medians
// whose contenders ran in turn, round by round.
std::string ratioSpread(const std::vector<double>& measured, const std::vector<double>& baseline, int decimals = 3);

// The processors this process may run on that were idlest over a short look (a tenth of
// a second of /proc/stat), at most count of them and each on a core of its own (a
// hyperthread's sibling shares its core's work), idlest first.
std::vector<int> idlestCpus(int count);

// Keeps this process and the threads it starts to cpus; false when it cannot.
bool pinToCpus(const std::vector<int>& cpus);

// "3,7" for the processors this process may run on.
std::string allowedCpus();

// User and system time this process has taken so far, all its threads together.
double cpuSeconds();
