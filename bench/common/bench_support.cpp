/*
 * Times work, reduces the samples to medians and ranges, and prints results as tab-separated goal
 * lines. Memory readings come from /proc, and a hidden GL window is made on first request. A
 * measurement can also run in a forked child that sends its doubles back through a pipe. A window
 * made before the fork is inherited by the child, so work needing its own must be first to ask.
 */
#include "bench_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

#include <GLFW/glfw3.h>

#include "gl/gl_loader.h"

double millisecondsSince(BenchClock::time_point start) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

double timeMilliseconds(const std::function<void()>& work) {
    const BenchClock::time_point start = BenchClock::now();
    work();
    return millisecondsSince(start);
}

// Sorts its own copy, so the caller's order survives. An even count averages the two middle
// values: {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string rangeOf(const std::vector<double>& values, int decimals) {
    if (values.empty()) return "-";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f-%.*f", decimals, *low, decimals, *high);
    return text;
}

namespace {

void printGlfwError(int, const char* description) { std::fprintf(stderr, "GLFW: %s\n", description); }

std::uint64_t statusField(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        // Requiring the colon stops a field from matching a longer name that begins with it. A
        // line "VmRSS: 2048 kB" yields 2097152 bytes.
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::strtoull(line.c_str() + length + 1, nullptr, 10) * 1024; // given in kB
    }
    return 0;
}

} // namespace

GLFWwindow* hiddenGlWindow() {
    static GLFWwindow* window = [] {
        glfwSetErrorCallback(printGlfwError);
        if (!glfwInit()) {
            std::fprintf(stderr, "this benchmark needs an X display (run it under xvfb-run)\n");
            std::exit(1);
        }
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        GLFWwindow* made = glfwCreateWindow(1000, 800, "benchmark", nullptr, nullptr);
        if (made == nullptr) std::exit(1);
        glfwMakeContextCurrent(made);
        if (!loadGlFunctions()) std::exit(1);
        return made;
    }();
    return window;
}

bool resetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // Pushes the buffered text out now, so that a refused write shows in the stream state returned
    // below.
    clear.flush();
    return static_cast<bool>(clear);
}

std::uint64_t residentBytes() { return statusField("VmRSS"); }

std::uint64_t peakResidentBytes() { return statusField("VmHWM"); }

void printGoal(const std::string& goal, double measured, const std::string& comparison, double target,
               const std::string& detail) {
    std::printf("GOAL\t%s\t%.3f\t%s\t%.3f\t%s\n", goal.c_str(), measured, comparison.c_str(), target, detail.c_str());
    std::fflush(stdout);
}

std::vector<double> figuresFromFreshProcess(const std::function<std::vector<double>()>& work) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    std::fflush(nullptr); // nothing buffered twice
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const std::vector<double> figures = work();
        const std::size_t bytes = figures.size() * sizeof(double);
        const bool sent = write(channel[1], figures.data(), bytes) == static_cast<ssize_t>(bytes);
        std::fflush(nullptr);
        // Skips the exit handlers and static destructors copied from the parent, hence the
        // explicit flush before it. An empty result counts as failure.
        _exit(sent && !figures.empty() ? 0 : 1);
    }
    // While the parent held this end open, the read loop would never see end of file.
    close(channel[1]);
    std::vector<double> figures;
    double figure = 0;
    while (child > 0 && read(channel[0], &figure, sizeof(figure)) == static_cast<ssize_t>(sizeof(figure)))
        figures.push_back(figure);
    close(channel[0]);
    // If fork failed, this value stays and does not decode as a normal exit, so the result is
    // empty. Waiting only after the pipe is drained keeps a child with much output from blocking
    // forever.
    int status = 1;
    if (child > 0) waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return figures;
}
