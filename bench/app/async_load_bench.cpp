// What a big OBJ load costs the window now that it runs on the loader thread.
//
// Method: in a hidden 1000x800 window set up as the editor sets up its own, the real
// frame pass (runFrame) runs while the real request path loads a generated grid OBJ of
// about 300 MB: the file dialog's Ok is pressed as keyboard navigation does it, and frames
// run until the load has been uploaded and added. Every frame of that stretch is timed;
// the longest and the median are reported. The load's whole time (from the Ok frame to the
// frame that adds the mesh) is compared with the same file loaded synchronously
// (loadObjMesh: parse and upload on one thread, as the editor used to), rounds
// alternating. First, before anything else grows the heap, the load is started and
// cancelled ten times halfway, and the resident memory after them is compared with
// that before.
//
//   app_async_load_bench DIR [grid-size (1263)] [rounds (3)] [cancels (10)]
//                                      run from build/bin, where ../resource is

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <ctime>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include "app/file_requests.h"
#include "app/frame.h"
#include "app/scene.h"
#include "bench_support.h"
#include "filedialog/file_dialog.h"
#include "grid_obj.h"
#include "shader/shader_program.h"
#include "editor_gui.h"

namespace {

const char kFileName[] = "grid300.obj";

// The scene as start-up leaves it, without the shapes' GL data, which no frame here draws.
void resetScene() {
    for (int i = 5; i < meshCount; ++i) meshes[i].release();
    objectCount = 0;
    meshCount = 5;
}

class Bench {
public:
    Bench(GLFWwindow* window, ShaderProgram& prog, std::string dir) : window_(window), prog_(prog), dir_(std::move(dir)) {}

    double frame() {
        timespec cpu_start{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_start);
        const double took = timeMilliseconds([this] { runFrame(window_, prog_); });
        timespec cpu_end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_end);
        const double cpu = (cpu_end.tv_sec - cpu_start.tv_sec) * 1e3 + (cpu_end.tv_nsec - cpu_start.tv_nsec) / 1e6;
        // With BENCH_VERBOSE, a long frame says how much of it was this thread's own work.
        if (took > 100.0 && std::getenv("BENCH_VERBOSE") != nullptr)
            std::fprintf(stderr, "frame of %.1f ms: %.1f ms of the GUI thread's CPU\n", took, cpu);
        return took;
    }

    // Opens the dialog on the file and presses its Ok, as keyboard navigation does: the
    // press lands in the next frame, which starts the load. False when it did not start.
    bool startTheLoad() {
        askForTheFile();
        frame();
        if (loadInProgress()) return true;
        std::fprintf(stderr, "the load did not start\n");
        return false;
    }

    void askForTheFile() {
        FileDialog& dialog = FileDialog::instance();
        dialog.currentPath = dir_;
        dialog.decomposeCurrentPath();
        loadMeshRequested = true;
        frame();
        std::snprintf(fileNameBuffer, sizeof(fileNameBuffer), "%s", kFileName);
        ImGuiWindow* dialog_window = ImGui::FindWindowByName("Choose File");
        ImGui::ActivateItem(ImGui::GetIDWithSeed("Ok", nullptr, dialog_window->ID));
    }

    // One whole load through the frame loop: every frame's time, and the total.
    double loadWhileFraming(std::vector<double>& frames) {
        const BenchClock::time_point start = BenchClock::now();
        if (!startTheLoad()) std::exit(1);
        while (loadInProgress()) frames.push_back(frame());
        if (std::getenv("BENCH_VERBOSE") != nullptr) {
            std::fprintf(stderr, "last frame %.1f ms; the others' longest %.1f ms\n", frames.back(),
                         *std::max_element(frames.begin(), frames.end() - 1));
        }
        const double total = millisecondsSince(start);
        resetScene();
        return total;
    }

    void cancelAfter(double milliseconds) {
        if (!startTheLoad()) std::exit(1);
        const BenchClock::time_point start = BenchClock::now();
        while (millisecondsSince(start) < milliseconds && loadInProgress()) frame();
        cancelLoad();
        // Frames go on as in the editor while the loader sees the flag and lets go.
        const BenchClock::time_point after = BenchClock::now();
        while (millisecondsSince(after) < 300.0) frame();
        resetScene();
    }

private:
    GLFWwindow* window_;
    ShaderProgram& prog_;
    std::string dir_;
};

double synchronousLoad(const std::string& path) {
    Mesh mesh{};
    const double took = timeMilliseconds([&] { mesh = loadObjMesh(path); });
    mesh.release();
    return took;
}

// Minor page faults of the whole process so far: on this machine the first touch of
// fresh memory is a large part of a load, so the two paths' counts say whether one of
// them maps more new memory than the other.
double minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [grid-size] [rounds] [cancels]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const int grid = argc > 2 ? std::atoi(argv[2]) : 1263;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    const int cancels = argc > 4 ? std::atoi(argv[4]) : 10;
    const std::string path = dir + "/" + kFileName;
    if (!writeGridObj(path, grid)) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return 1;
    }
    struct stat info {};
    stat(path.c_str(), &info);
    const double megabytes = static_cast<double>(info.st_size) / 1e6;

    GLFWwindow* window = hiddenGlWindow();
    initGuiAsTheEditorDoes(window);
    ShaderProgram prog("../resource/vs.vert", "../resource/fs.frag");
    resetScene();
    Bench bench(window, prog, dir);
    for (int i = 0; i < 30; ++i) bench.frame(); // fonts, windows and caches

    // A first synchronous load tells how long "halfway" is, and warms the page cache.
    const double first_sync = synchronousLoad(path);
    const std::uint64_t rss_start = residentBytes();
    for (int i = 0; i < cancels; ++i) bench.cancelAfter(first_sync / 2);
    const std::uint64_t rss_after = residentBytes();

    std::vector<double> sync_times;
    std::vector<double> async_times;
    std::vector<double> frames;
    std::vector<double> longest;
    std::vector<double> sync_faults;
    std::vector<double> async_faults;
    for (int round = 0; round < rounds; ++round) {
        double faults = minorFaults();
        sync_times.push_back(synchronousLoad(path));
        sync_faults.push_back(minorFaults() - faults);
        std::vector<double> round_frames;
        faults = minorFaults();
        async_times.push_back(bench.loadWhileFraming(round_frames));
        async_faults.push_back(minorFaults() - faults);
        longest.push_back(*std::max_element(round_frames.begin(), round_frames.end()));
        frames.insert(frames.end(), round_frames.begin(), round_frames.end());
    }
    stopLoading();
    std::remove(path.c_str());

    char detail[256];
    std::snprintf(detail, sizeof(detail),
                  "%.0f MB grid OBJ; longest frame per load %s ms; median frame %.2f ms (%s) of %zu frames", megabytes,
                  rangeOf(longest).c_str(), median(frames), rangeOf(frames, 2).c_str(), frames.size());
    printGoal("Longest frame while a 300 MB OBJ loads (ms)", median(longest), "<=", 100.0, detail);

    std::snprintf(detail, sizeof(detail),
                  "loader thread with frames %.0f ms (%s) against synchronous %.0f ms (%s); minor page faults "
                  "%.0f against %.0f",
                  median(async_times), rangeOf(async_times, 0).c_str(), median(sync_times),
                  rangeOf(sync_times, 0).c_str(), median(async_faults), median(sync_faults));
    printGoal("Async 300 MB OBJ load time / synchronous", median(async_times) / median(sync_times), "<=", 1.1, detail);

    std::snprintf(detail, sizeof(detail), "RSS %.1f MB before %d loads cancelled halfway, %.1f MB after",
                  static_cast<double>(rss_start) / 1e6, cancels, static_cast<double>(rss_after) / 1e6);
    printGoal("RSS after 10 cancelled loads / before", static_cast<double>(rss_after) / static_cast<double>(rss_start),
              "<=", 1.1, detail);
    return 0;
}
