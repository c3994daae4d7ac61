// Start-up to the first presented frame: the editor against a bare GLFW + Dear ImGui
// program, each timed from just before its process is made until its first buffer swap
// returns (reported by the preloaded first-frame shim, which then ends the process).
// The two alternate round by round from the same working directory; medians compared.
//
//   startup_bench EDITOR BARE SHIM [rounds (9)]    run from build/bin, where ../resource is

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

std::int64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Milliseconds from just before the fork to the program's first swap, or a negative
// value when it never reported one.
double millisecondsToFirstFrame(const std::string& program, const std::string& shim) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    const std::int64_t start = monotonicNanoseconds();
    const pid_t child = fork();
    if (child == 0) {
        // The write end must survive exec; it is the only descriptor the shim uses.
        const int fd = dup(report[1]);
        setenv("LD_PRELOAD", shim.c_str(), 1);
        setenv("EDITOR_BENCH_FIRST_FRAME_FD", std::to_string(fd).c_str(), 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(report[1]);
    std::int64_t presented = 0;
    ssize_t got;
    do got = read(report[0], &presented, sizeof(presented));
    while (got < 0 && errno == EINTR);
    close(report[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    if (child <= 0 || got != sizeof(presented) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<double>(presented - start) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s EDITOR BARE SHIM [rounds]\n", argv[0]);
        return 2;
    }
    const std::string editor = argv[1], bare = argv[2], shim = argv[3];
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 9;
    std::vector<double> editorTimes, bareTimes;
    // One unmeasured round first: it brings the programs and libraries into the page cache.
    for (int round = -1; round < rounds; ++round) {
        const double b = millisecondsToFirstFrame(bare, shim);
        const double e = millisecondsToFirstFrame(editor, shim);
        if (b < 0 || e < 0) {
            std::fprintf(stderr, "a program did not present a frame (needs a display and ../resource)\n");
            return 1;
        }
        if (round < 0) continue;
        bareTimes.push_back(b);
        editorTimes.push_back(e);
    }
    const double editorMedian = median(editorTimes), bareMedian = median(bareTimes);
    char detail[256];
    std::snprintf(detail, sizeof(detail), "editor %.0f ms (%s), bare GLFW + Dear ImGui %.0f ms (%s), %d rounds",
                  editorMedian, rangeOf(editorTimes, 0).c_str(), bareMedian, rangeOf(bareTimes, 0).c_str(), rounds);
    printGoal("5 start-up to first frame vs bare window", editorMedian / bareMedian, "<=", 1.5, detail,
              ratioSpread(editorTimes, bareTimes));
    return 0;
}
