/*
 * Helpers the benchmark programs measure and report with: wall and processor time, memory figures
 * from /proc, a hidden OpenGL window, processor choice and pinning, and work run in a forked
 * child. Callers collect one figure per round, reduce them to a median and a range, and print each
 * result as one tab-separated line. Peak memory belongs to the whole process, so it describes one
 * piece of work only when reset just before that work.
 */
#include "bench_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>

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

// Takes a copy because sorting reorders it. An even count averages the middle two: {9, 1, 4, 2}
// gives 3. No values give 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Lowest and highest value, unsorted input allowed: {3, 1.24, 2} with one decimal gives "1.2-3.0".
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
        // The colon must follow at once, so a field whose name merely begins with the wanted one
        // is passed over. A value of 2048 kB comes back as 2097152 bytes.
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::strtoull(line.c_str() + length + 1, nullptr, 10) * 1024; // given in kB
    }
    return 0;
}

} // namespace

GLFWwindow* hiddenGlWindow() {
    // Made on the first call and shared by later ones. A failure ends the process; inside a forked
    // child that ends only the child, and the parent gets no figures.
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
        // The context must be current before the GL functions are loaded.
        glfwMakeContextCurrent(made);
        if (!loadGlFunctions()) std::exit(1);
        return made;
    }();
    return window;
}

bool resetPeakMemory() {
    // Writing 5 here makes Linux lower VmHWM to the present resident size, so the next peak starts
    // from there, not from zero.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

std::uint64_t residentBytes() { return statusField("VmRSS"); }

std::uint64_t peakResidentBytes() { return statusField("VmHWM"); }

void printGoal(const std::string& goal, double measured, const std::string& comparison, double target,
               const std::string& detail, const std::string& spread) {
    std::printf("GOAL\t%s\t%.3f\t%s\t%.3f\t%s\t%s\n", goal.c_str(), measured, comparison.c_str(), target,
                detail.c_str(), spread.c_str());
    std::fflush(stdout);
}

void printInfo(const std::string& what, double measured, const std::string& detail) {
    std::printf("INFO\t%s\t%.3f\t%s\n", what.c_str(), measured, detail.c_str());
    std::fflush(stdout);
}

// Divides round by round, so both vectors must be in the same order. Unpaired values and zero
// baselines are left out: {30, 44} over {10, 11} spans 3 to 4.
std::string ratioSpread(const std::vector<double>& measured, const std::vector<double>& baseline, int decimals) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < measured.size() && i < baseline.size(); ++i)
        if (baseline[i] != 0) ratios.push_back(measured[i] / baseline[i]);
    return rangeOf(ratios, decimals);
}

namespace {

// Busy and total jiffies of each processor, from /proc/stat.
std::map<int, std::pair<double, double>> cpuTimes() {
    std::map<int, std::pair<double, double>> times;
    std::ifstream stat("/proc/stat");
    std::string line;
    while (std::getline(stat, line)) {
        // Skips the summary line "cpu", which has a space where a processor's number would stand.
        if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
        std::istringstream fields(line.substr(3));
        int cpu = 0;
        fields >> cpu;
        // For "cpu0 10 0 5 80 5" the total is 100 and idle 85, so busy is 15.
        double value = 0, total = 0, idle = 0;
        for (int field = 0; fields >> value; ++field) {
            total += value;
            if (field == 3 || field == 4) idle += value; // idle, iowait
        }
        times[cpu] = {total - idle, total};
    }
    return times;
}

// Hardware threads of one core share this key. The package is part of it because core numbers can
// repeat between packages; without a core_id the processor counts as its own core.
std::string coreOf(int cpu) {
    const std::string topology = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
    std::string package, core;
    std::ifstream(topology + "physical_package_id") >> package;
    std::ifstream(topology + "core_id") >> core;
    return package + ":" + (core.empty() ? std::to_string(cpu) : core);
}

} // namespace

// May return fewer than count, since each physical core is used once and only allowed processors
// qualify.
std::vector<int> idlestCpus(int count) {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return {};
    const auto before = cpuTimes();
    // The counters run from boot, so only the difference of two readings shows the present load.
    usleep(100000);
    const auto after = cpuTimes();
    std::vector<std::pair<double, int>> busy; // share of the look, processor
    for (const auto& [cpu, times] : after) {
        if (cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed) || before.count(cpu) == 0) continue;
        const double total = times.second - before.at(cpu).second;
        busy.push_back({total > 0 ? (times.first - before.at(cpu).first) / total : 0.0, cpu});
    }
    // Equal shares fall back to the lower processor number.
    std::stable_sort(busy.begin(), busy.end());
    std::vector<int> chosen;
    std::vector<std::string> cores;
    for (const auto& [share, cpu] : busy) {
        if (static_cast<int>(chosen.size()) == count) break;
        const std::string core = coreOf(cpu);
        // The list is sorted, so the thread already kept for this core is its less busy one.
        if (std::find(cores.begin(), cores.end(), core) != cores.end()) continue;
        cores.push_back(core);
        chosen.push_back(cpu);
    }
    return chosen;
}

// Applies to the calling thread; threads and processes it starts afterwards inherit the mask.
bool pinToCpus(const std::vector<int>& cpus) {
    if (cpus.empty()) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus) CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof(set), &set) == 0;
}

std::string allowedCpus() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return "?";
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        if (!list.empty()) list += ",";
        list += std::to_string(cpu);
    }
    return list;
}

// User plus system time over all threads, so it can exceed the elapsed time.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The child starts as a copy of the caller: work sees its captures, but its changes to them are
// lost and only the doubles come back. Call it before the parent makes its GL window, or the child
// inherits that pointer instead of making its own.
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
        // _exit skips stdio's flushing along with the exit handlers inherited from the parent, so
        // output is pushed out first.
        std::fflush(nullptr);
        _exit(sent && !figures.empty() ? 0 : 1);
    }
    // While the parent held this end open, the read loop would never see end of file.
    close(channel[1]);
    std::vector<double> figures;
    double figure = 0;
    // Drained before waiting, so a child with more figures than the pipe holds cannot block
    // forever.
    while (child > 0 && read(channel[0], &figure, sizeof(figure)) == static_cast<ssize_t>(sizeof(figure)))
        figures.push_back(figure);
    close(channel[0]);
    // A raw status of 1 does not decode as a normal exit, so a failed fork also returns nothing.
    int status = 1;
    if (child > 0) waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return figures;
}
