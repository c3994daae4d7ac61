/*
 * Measures and caps one piece of test work, either in a forked child that reports through a pipe
 * or in the calling process. For a child, the parent reads the pipe until end of file or the
 * deadline, kills the child if the deadline came first, then reaps it and takes its resource usage
 * from that same call. The report's layout is shared by runChild, which writes it, and runBounded,
 * which parses it, so the two must change together. The in-process form instead takes starting
 * figures in its constructor, subtracts them in finish() and puts the old limit back in its
 * destructor.
 */
#include "bounded_run.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <utility>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define EDITOR_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Nested in its own #if because a preprocessor without __has_feature cannot parse the call, even
// after a defined() test in the same condition.
#define EDITOR_UNDER_ASAN 1
#endif
#endif

namespace {

// write may take only part of a long text, so each pass goes on from the count already written.
void writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t got = ::write(fd, text.data() + written, text.size() - written);
        if (got <= 0) return;
        written += static_cast<std::size_t>(got);
    }
}

// Reads until the writer closes the pipe or the deadline passes; false on the deadline.
bool readAllUntil(int fd, std::chrono::steady_clock::time_point deadline, std::string& text) {
    char buffer[4096];
    for (;;) {
        // Worked out afresh on each pass, so interrupted polls and partial reads cannot stretch
        // the deadline. The cast drops fractions: less than 1 ms left counts as passed.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            // A read of 0 is end of file, which comes once no process holds the write end open.
            return true;
        }
    }
}

#ifndef EDITOR_UNDER_ASAN
// The first number in statm is the total program size in pages: 1000 pages of 4096 bytes give
// 4096000. The result is 0 when the file cannot be read.
std::size_t addressSpaceBytes() {
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}
#endif

// A line "<key>: <n> kB" of /proc/self/status, in bytes.
std::size_t statusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t key_length = std::strlen(key);
    while (std::getline(status, line)) {
        // The colon test keeps a key from matching a longer name that merely begins with it.
        // strtoull skips the blanks and stops before " kB", so 2048 kB returns 2097152.
        if (line.compare(0, key_length, key) == 0 && line.size() > key_length && line[key_length] == ':') {
            return std::strtoull(line.c_str() + key_length + 1, nullptr, 10) * 1024;
        }
    }
    return 0;
}

// Linux gives ru_maxrss in kilobytes, as a high-water mark that does not fall when memory is
// released.
long maxResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// This clock sums the CPU time of all threads in the process, not just the caller's.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void limitAddressSpaceGrowth(std::size_t bytes) {
#ifndef EDITOR_UNDER_ASAN
    rlimit limit{};
    // RLIMIT_AS bounds the total address space, so the present size has to be added to the
    // allowance. Lowering the hard limit too keeps an unprivileged body from raising it again.
    limit.rlim_cur = limit.rlim_max = addressSpaceBytes() + bytes;
    setrlimit(RLIMIT_AS, &limit);
#else
    (void)bytes;
#endif
}

// The child's part: its starting peak, then 'R' and the result or 'E' and what was thrown.
[[noreturn]] void runChild(int fd, const std::function<std::string()>& body) {
    // Read before the body runs, so that the parent can subtract what the process already held.
    const long start_kilobytes = maxResidentKilobytes();
    limitAddressSpaceGrowth(kRowBytes);
    // The kernel sends SIGXCPU at the soft limit, whose default action ends the child.
    rlimit cpu{};
    // RLIMIT_CPU takes whole seconds, hence the rounding up. With a bound of 10, the soft limit is
    // 10 and the hard one 11.
    cpu.rlim_cur = static_cast<rlim_t>(std::ceil(kRowCpuSeconds));
    cpu.rlim_max = cpu.rlim_cur + 1;
    setrlimit(RLIMIT_CPU, &cpu);
    std::string message;
    char kind = 'R';
    try {
        message = body();
    } catch (const std::exception& error) {
        kind = 'E';
        message = error.what();
    } catch (...) {
        kind = 'E';
        message = "an exception";
    }
    // A start of 5120 kB and the result "ok" are sent as "5120", a newline and "Rok".
    writeAll(fd, std::to_string(start_kilobytes) + "\n" + kind + message);
    ::close(fd);
    // No exit handlers: they belong to the parent (the test framework, the leak check).
    _exit(0);
}

std::string describeKill(int signal) {
    if (signal == SIGXCPU) return "used more than " + std::to_string(static_cast<int>(kRowCpuSeconds)) + " s of CPU";
    if (signal == SIGKILL) return "did not end within " + std::to_string(kRowHangSeconds) + " s";
    return std::string("killed by ") + strsignal(signal);
}

} // namespace

BoundedRun runBounded(const std::function<std::string()>& body) {
    BoundedRun run;
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        run.failure = "no pipe";
        return run;
    }
    // The child works on its own copy of memory: what body changes there does not reach the
    // parent, only the reported text does.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        runChild(pipe_fds[1], body);
    }
    ::close(pipe_fds[1]);
    // The parent's write end is already closed here; while it stayed open, the reading below would
    // never see end of file.
    if (child < 0) {
        ::close(pipe_fds[0]);
        run.failure = "no child";
        return run;
    }
    std::string report;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRowHangSeconds);
    // Reading has to come before waiting: a report larger than the pipe's capacity blocks the
    // child in write until someone drains it.
    if (!readAllUntil(pipe_fds[0], deadline, report)) ::kill(child, SIGKILL);
    ::close(pipe_fds[0]);
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, where RUSAGE_CHILDREN would add up earlier rows as
    // well.
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);

    const std::size_t newline = report.find('\n');
    // A child killed before it reported leaves no newline; its start then counts as 0 and its
    // whole peak is charged to the row.
    const long start_kilobytes = newline == std::string::npos ? 0 : std::stol(report.substr(0, newline));
    const long grown = usage.ru_maxrss - start_kilobytes;
    run.peakBytes = grown > 0 ? static_cast<std::size_t>(grown) * 1024 : 0;

    if (WIFSIGNALED(status)) {
        run.failure = describeKill(WTERMSIG(status));
        return run;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || newline == std::string::npos ||
        newline + 1 >= report.size()) {
        run.failure = "exited with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return run;
    }
    const char kind = report[newline + 1];
    if (kind == 'E') {
        run.failure = "threw: " + report.substr(newline + 2);
        return run;
    }
    run.finished = true;
    // An empty result is valid: the report then ends at the kind letter, and substr at the very
    // end gives an empty string.
    run.result = report.substr(newline + 2);
    return run;
}

InProcessBound::InProcessBound(std::string row) : row_(std::move(row)) {
#ifndef EDITOR_UNDER_ASAN
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0) {
        previousLimit_ = limit.rlim_cur;
        // Only the soft limit moves. The hard limit stays, so the destructor can raise the soft
        // one again without privileges.
        limit.rlim_cur = addressSpaceBytes() + kRowBytes;
        limited_ = setrlimit(RLIMIT_AS, &limit) == 0;
    }
#endif
    // Starts the peak ("VmHWM") over from the current resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
    // Read after the peak is reset, so that the baseline and the later VmHWM cover the same
    // stretch.
    startResidentBytes_ = statusBytes("VmRSS");
    startCpuSeconds_ = processCpuSeconds();
    watchdog_ = std::make_unique<HangWatchdog>("the end of row " + row_, std::chrono::seconds(kRowHangSeconds));
}

RowCost InProcessBound::finish() {
    RowCost cost;
    cost.cpuSeconds = processCpuSeconds() - startCpuSeconds_;
    const std::size_t peak = statusBytes("VmHWM");
    // The sizes are unsigned, so a peak below the baseline would wrap to a huge number without
    // this test.
    cost.peakBytes = peak > startResidentBytes_ ? peak - startResidentBytes_ : 0;
    return cost;
}

InProcessBound::~InProcessBound() {
    watchdog_.reset();
    if (limited_) {
        rlimit limit{};
        // Fetches the current pair so that the hard limit is written back unchanged.
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = static_cast<rlim_t>(previousLimit_);
        setrlimit(RLIMIT_AS, &limit);
    }
}

void expectWithinRowBounds(const RowCost& cost, const std::string& row) {
    // EXPECT_LT lets the function go on after a failure, so a row over its bounds still gets its
    // cost line. A cost equal to the bound fails.
    EXPECT_LT(cost.cpuSeconds, kRowCpuSeconds) << row;
    EXPECT_LT(cost.peakBytes, kRowBytes) << row;
    if (const char* path = std::getenv("EDITOR_ROW_COSTS")) {
        std::ofstream(path, std::ios::app) << cost.cpuSeconds << "\t" << cost.peakBytes << "\t" << row << "\n";
    }
}
