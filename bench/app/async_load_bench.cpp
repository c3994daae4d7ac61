// What a big OBJ load costs the window now that it runs on the loader thread.
//
// Method: in a hidden 1000x800 window set up as the editor sets up its own, the real
// frame pass (runFrame) runs while the real request path loads a generated grid OBJ of
// about 300 MB: the file dialog's Ok is pressed as keyboard navigation does it, and frames
// run until the load has been uploaded and added. Every frame of that stretch is timed;
// the longest and the median are reported. The load's whole time (from the Ok frame to the
// frame that adds the mesh) is compared with the same file loaded synchronously
// (loadObjMesh: parse and upload on one thread, as the editor used to). Each load runs in
// a fresh process, the two kinds in turn, round by round. Apart from them, one process
// starts and cancels the load ten times halfway, and its resident memory after them is
// compared with that before; it then starts the load once more and closes halfway, as
// the editor closes its window: how long until the window is hidden and the loader
// thread joined.
//
//   app_async_load_bench DIR [grid-size (1263)] [rounds (5)] [cancels (10)]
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

#include "app/asset_release.h"
#include "app/editor.h"
#include "app/frame.h"
#include "scene/scene.h"
#include "bench_support.h"
#include "filedialog/file_dialog.h"
#include "filedialog/file_dialog_seam.h"
#include "grid_obj.h"
#include "gl/shader_program.h"
#include "editor_gui.h"

namespace {

const char kFileName[] = "grid300.obj";

// The scene as start-up leaves it, without the shapes' GL data, which no frame here draws.
void resetScene(Scene& scene) {
    scene.clearObjects();
    releaseUnusedAssets(scene);
    while (scene.meshes.size() < 5) {
        MeshAsset shape;
        shape.builtin = true;
        scene.meshes.add(shape);
    }
}

class Bench {
public:
    Bench(GLFWwindow* window, ShaderProgram& prog, Editor& editor, std::string dir)
        : window_(window), prog_(prog), editor_(editor), dir_(std::move(dir)) {}

    double frame() {
        timespec cpu_start{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_start);
        const double took = timeMilliseconds([this] { runFrame(window_, prog_, editor_); });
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
        if (editor_.loads.inProgress()) return true;
        std::fprintf(stderr, "the load did not start\n");
        return false;
    }

    void askForTheFile() {
        FileDialog& dialog = FileDialog::instance();
        FileDialogSeam::browseTo(dialog, dir_);
        editor_.requests.loadMeshRequested = true;
        frame();
        FileDialogSeam::typeName(dialog, kFileName);
        ImGuiWindow* dialog_window = ImGui::FindWindowByName("Choose File");
        ImGui::ActivateItem(ImGui::GetIDWithSeed("Ok", nullptr, dialog_window->ID));
    }

    // One whole load through the frame loop: every frame's time, and the total.
    double loadWhileFraming(std::vector<double>& frames) {
        const BenchClock::time_point start = BenchClock::now();
        if (!startTheLoad()) std::exit(1);
        const double started = millisecondsSince(start);
        double reading = 0;
        while (editor_.loads.inProgress()) {
            frames.push_back(frame());
            if (reading == 0 && !editor_.loads.isReading()) reading = millisecondsSince(start);
        }
        if (std::getenv("BENCH_VERBOSE") != nullptr) {
            std::fprintf(stderr,
                         "started after %.1f ms, read by %.1f ms, added by %.1f ms; last frame %.1f ms; the "
                         "others' longest %.1f ms\n",
                         started, reading, millisecondsSince(start), frames.back(),
                         *std::max_element(frames.begin(), frames.end() - 1));
        }
        const double total = millisecondsSince(start);
        resetScene(editor_.scene);
        return total;
    }

    // Starts the load and draws frames for the given time, or until it has ended.
    void runHalfway(double milliseconds) {
        if (!startTheLoad()) std::exit(1);
        const BenchClock::time_point start = BenchClock::now();
        while (millisecondsSince(start) < milliseconds && editor_.loads.inProgress()) frame();
    }

    void cancelAfter(double milliseconds) {
        runHalfway(milliseconds);
        editor_.loads.cancel();
        // Frames go on as in the editor while the loader sees the flag and lets go.
        const BenchClock::time_point after = BenchClock::now();
        while (millisecondsSince(after) < 300.0) frame();
        resetScene(editor_.scene);
    }

private:
    GLFWwindow* window_;
    ShaderProgram& prog_;
    Editor& editor_;
    std::string dir_;
};

double synchronousLoad(const std::string& path) {
    Mesh mesh{};
    const double took = timeMilliseconds([&] { mesh = loadObjMesh(path); });
    mesh.release();
    return took;
}

// CPU seconds of the whole process so far, every thread's.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Minor page faults of the whole process so far: on this machine the first touch of
// fresh memory is a large part of a load, so the two paths' counts say whether one of
// them maps more new memory than the other.
double minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
}

// The editor's window, GUI and program in a fresh process, its first frames drawn.
struct FreshEditor {
    GLFWwindow* window = hiddenGlWindow();
    ShaderProgram* prog = nullptr;
    Scene scene;
    Editor state{scene};

    FreshEditor() {
        initGuiAsTheEditorDoes(window);
        static ShaderProgram program("../resource/vs.vert", "../resource/fs.frag");
        prog = &program;
        resetScene(scene);
    }
};

// One load through the frame loop in a fresh process: its whole time, its minor page
// faults, then every frame's time.
std::vector<double> asyncLoadFigures(const std::string& dir) {
    FreshEditor editor;
    Bench bench(editor.window, *editor.prog, editor.state, dir);
    for (int i = 0; i < 30; ++i) bench.frame(); // fonts, windows and caches
    std::vector<double> frames;
    const double faults = minorFaults();
    const double cpu = processCpuSeconds();
    const double took = bench.loadWhileFraming(frames);
    if (std::getenv("BENCH_VERBOSE") != nullptr)
        std::fprintf(stderr, "async load: %.0f ms, %.0f ms of CPU\n", took, (processCpuSeconds() - cpu) * 1e3);
    std::vector<double> figures{took, minorFaults() - faults};
    figures.insert(figures.end(), frames.begin(), frames.end());
    editor.state.loads.stop();
    return figures;
}

// The same file loaded synchronously in a fresh process: its time and minor page faults.
std::vector<double> syncLoadFigures(const std::string& path) {
    FreshEditor editor;
    const double faults = minorFaults();
    const double cpu = processCpuSeconds();
    const double took = synchronousLoad(path);
    if (std::getenv("BENCH_VERBOSE") != nullptr)
        std::fprintf(stderr, "sync load: %.0f ms, %.0f ms of CPU\n", took, (processCpuSeconds() - cpu) * 1e3);
    return {took, minorFaults() - faults};
}

// Resident memory before and after loads cancelled halfway, in one process.
std::vector<double> cancelledLoadFigures(const std::string& path, const std::string& dir, int cancels) {
    FreshEditor editor;
    Bench bench(editor.window, *editor.prog, editor.state, dir);
    for (int i = 0; i < 30; ++i) bench.frame();
    // A first synchronous load tells how long "halfway" is.
    const double halfway = synchronousLoad(path) / 2;
    const double before = static_cast<double>(residentBytes());
    for (int i = 0; i < cancels; ++i) bench.cancelAfter(halfway);
    const double after = static_cast<double>(residentBytes());
    // Then the window closed halfway through a load, as the editor closes it.
    bench.runHalfway(halfway);
    const double closing = timeMilliseconds([&] {
        glfwHideWindow(editor.window);
        editor.state.loads.stop();
    });
    return {before, after, closing};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [grid-size] [rounds] [cancels]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const int grid = argc > 2 ? std::atoi(argv[2]) : 1263;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    const int cancels = argc > 4 ? std::atoi(argv[4]) : 10;
    const std::string path = dir + "/" + kFileName;
    if (!writeGridObj(path, grid)) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return 1;
    }
    struct stat info {};
    stat(path.c_str(), &info);
    const double megabytes = static_cast<double>(info.st_size) / 1e6;

    // Before the timed rounds, so both kinds of load find the file in the page cache.
    const std::vector<double> memory =
        figuresFromFreshProcess([&] { return cancelledLoadFigures(path, dir, cancels); });

    std::vector<double> sync_times, async_times, sync_faults, async_faults, frames, longest;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<double> sync = figuresFromFreshProcess([&] { return syncLoadFigures(path); });
        const std::vector<double> async = figuresFromFreshProcess([&] { return asyncLoadFigures(dir); });
        if (sync.size() != 2 || async.size() < 3) {
            std::fprintf(stderr, "a round's load failed\n");
            return 1;
        }
        sync_times.push_back(sync[0]);
        sync_faults.push_back(sync[1]);
        async_times.push_back(async[0]);
        async_faults.push_back(async[1]);
        longest.push_back(*std::max_element(async.begin() + 2, async.end()));
        frames.insert(frames.end(), async.begin() + 2, async.end());
    }
    std::remove(path.c_str());
    if (memory.size() != 3) {
        std::fprintf(stderr, "the cancelled loads failed\n");
        return 1;
    }

    char detail[256];
    std::snprintf(detail, sizeof(detail),
                  "%.0f MB grid OBJ; longest frame per load %s ms; median frame %.2f ms (%s) of %zu frames", megabytes,
                  rangeOf(longest).c_str(), median(frames), rangeOf(frames, 2).c_str(), frames.size());
    printGoal("Longest frame while a 300 MB OBJ loads (ms)", median(longest), "<=", 100.0, detail, rangeOf(longest));

    std::snprintf(detail, sizeof(detail),
                  "loader thread with frames %.0f ms (%s) against synchronous %.0f ms (%s), %d rounds, a fresh "
                  "process each; minor page faults %.0f against %.0f",
                  median(async_times), rangeOf(async_times, 0).c_str(), median(sync_times),
                  rangeOf(sync_times, 0).c_str(), rounds, median(async_faults), median(sync_faults));
    printGoal("Async 300 MB OBJ load time / synchronous", median(async_times) / median(sync_times), "<=", 1.1, detail,
              ratioSpread(async_times, sync_times));

    std::snprintf(detail, sizeof(detail), "RSS %.1f MB before %d loads cancelled halfway, %.1f MB after",
                  memory[0] / 1e6, cancels, memory[1] / 1e6);
    printGoal("RSS after 10 cancelled loads / before", memory[1] / memory[0], "<=", 1.1, detail);

    std::snprintf(detail, sizeof(detail),
                  "window hidden and the loader stopped and joined halfway through the load, as the editor closes");
    printGoal("Closing mid-load (ms)", memory[2], "<=", 1000.0, detail);
    return 0;
}
