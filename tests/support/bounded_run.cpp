#include "bounded_run.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define EDITOR_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EDITOR_UNDER_ASAN 1
#endif
#endif

namespace {

void writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t got = ::write(fd, text.data() + written, text.size() - written);
        if (got <= 0) return;
        written += static_cast<std::size_t>(got);
    }
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            return text;
        }
    }
}

std::size_t addressSpaceBytes() {
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

long maxResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The child's part: its starting peak, then 'R' and the result or 'E' and what was thrown.
[[noreturn]] void runChild(int fd, const std::function<std::string()>& body, unsigned seconds, std::size_t bytes) {
    const long start_kilobytes = maxResidentKilobytes();
#ifndef EDITOR_UNDER_ASAN
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = addressSpaceBytes() + bytes;
    setrlimit(RLIMIT_AS, &limit);
#else
    (void)bytes;
#endif
    alarm(seconds);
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
    alarm(0);
    writeAll(fd, std::to_string(start_kilobytes) + "\n" + kind + message);
    ::close(fd);
    // No exit handlers: they belong to the parent (the test framework, the leak check).
    _exit(0);
}

} // namespace

BoundedRun runBounded(const std::function<std::string()>& body, unsigned seconds, std::size_t bytes) {
    BoundedRun run;
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        run.failure = "no pipe";
        return run;
    }
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        runChild(pipe_fds[1], body, seconds, bytes);
    }
    ::close(pipe_fds[1]);
    if (child < 0) {
        ::close(pipe_fds[0]);
        run.failure = "no child";
        return run;
    }
    const std::string report = readAll(pipe_fds[0]);
    ::close(pipe_fds[0]);
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const std::size_t newline = report.find('\n');
    const long start_kilobytes = newline == std::string::npos ? 0 : std::stol(report.substr(0, newline));
    const long grown = usage.ru_maxrss - start_kilobytes;
    run.peakBytes = grown > 0 ? static_cast<std::size_t>(grown) * 1024 : 0;

    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        run.failure = signal == SIGALRM ? "did not end within " + std::to_string(seconds) + " s"
                                        : std::string("killed by ") + strsignal(signal);
        return run;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || newline == std::string::npos || newline + 1 >= report.size()) {
        run.failure = "exited with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return run;
    }
    const char kind = report[newline + 1];
    if (kind == 'E') {
        run.failure = "threw: " + report.substr(newline + 2);
        return run;
    }
    run.finished = true;
    run.result = report.substr(newline + 2);
    return run;
}

InProcessBound::InProcessBound(unsigned seconds, std::size_t bytes) {
#ifndef EDITOR_UNDER_ASAN
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0) {
        previousLimit_ = limit.rlim_cur;
        limit.rlim_cur = addressSpaceBytes() + bytes;
        limited_ = setrlimit(RLIMIT_AS, &limit) == 0;
    }
#else
    (void)bytes;
#endif
    alarm(seconds);
}

InProcessBound::~InProcessBound() {
    alarm(0);
    if (limited_) {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = static_cast<rlim_t>(previousLimit_);
        setrlimit(RLIMIT_AS, &limit);
    }
}
