// How long the editor's loaders freeze the window, against the plain library calls on
// the same files, in one hidden GL window; both sides alternate round by round so the
// machine's noise falls on both, and the medians are compared.
//
//   gpu_load_goals obj FILE [rounds (7)] [two-cores]
//                                          loadObjMesh against tinyobj::LoadObj, time
//                                          and peak memory; with two-cores also the
//                                          load on two threads pinned to two cores
//   gpu_load_goals shapes FILE [rounds (7)] the parse against the plain parse (every face
//                                          a fan, no normals computed): what the
//                                          convexity tests, true shapes and normals cost
//
// Each OBJ load runs in a process of its own (this program again, as "load WHICH FILE"):
// a fresh process meets the page faults of every array it grows, as the editor does on
// its first load, where one that loaded before reuses its heap. The child times the load
// alone and reads its peak memory: it resets the kernel's peak mark, loads once and
// reports VmHWM less the RSS it started from.

#include <tiny_obj_loader.h>

#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <glad/gl.h>

#include "bench_support.h"
#include "gl/mesh.h"
#include "formats/obj_parser.h"

namespace {

std::uint64_t fileBytes(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// The parser's plain entry point as a user of the library calls it, without its
// triangulation (the editor triangulates itself).
std::size_t bareLoadObj(const std::string& path) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), nullptr, false);
    return shapes.empty() ? 0 : shapes[0].mesh.indices.size();
}

// The whole load as the editor does it: parse, upload, and the GL done with it.
GLuint editorLoadObj(const std::string& path, const ObjParseOptions& options = {}) {
    Mesh mesh = uploadObjMesh(parseObjFile(path, options));
    glFinish();
    const GLuint count = mesh.indexCount;
    mesh.release();
    return count;
}

struct Pair {
    std::vector<double> baseline;
    std::vector<double> editor;
};

// One unmeasured round first: it fills the page cache and the allocator.
Pair alternate(int rounds, const std::function<bool()>& baseline, const std::function<bool()>& editor) {
    Pair times;
    for (int round = -1; round < rounds; ++round) {
        bool ok = true;
        const double b = timeMilliseconds([&] { ok = baseline() && ok; });
        const double e = timeMilliseconds([&] { ok = editor() && ok; });
        if (!ok) {
            std::fprintf(stderr, "a load failed\n");
            std::exit(1);
        }
        if (round < 0) continue;
        times.baseline.push_back(b);
        times.editor.push_back(e);
    }
    return times;
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The contenders of the OBJ rows, each loaded by a child process of its own.
const char kBareLoader[] = "LoadObj";
const char kEditorLoader[] = "loadObjMesh";
const char kTwoCoreLoader[] = "loadObjMesh-2";

struct ChildLoad {
    double milliseconds = 0;
    std::uint64_t peakBytes = 0;
};

// Runs this program again as "load WHICH FILE" and reads what it reports; false when the
// child failed.
bool loadInChild(const char* self, const std::string& which, const std::string& path, ChildLoad& result) {
    const std::string command = std::string("'") + self + "' load " + which + " '" + path + "'";
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) return false;
    unsigned long long bytes = 0;
    const bool read = std::fscanf(child, "%lf %llu", &result.milliseconds, &bytes) == 2;
    result.peakBytes = bytes;
    return pclose(child) == 0 && read;
}

// Keeps this process to the first two processors it may run on: the load on two cores,
// whatever the machine has.
bool pinToTwoCores() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return false;
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        CPU_SET(cpu, &two);
        ++taken;
    }
    return sched_setaffinity(0, sizeof(two), &two) == 0;
}

// One load in this process: "milliseconds peak-bytes" on standard output.
int loadChild(const std::string& which, const std::string& path) {
    hiddenGlWindow();
    ObjParseOptions two_threads;
    two_threads.threads = 2;
    if (which == kTwoCoreLoader && !pinToTwoCores()) return 1;
    if (!resetPeakMemory()) return 1;
    const std::uint64_t before = residentBytes();
    bool loaded = false;
    const double milliseconds = timeMilliseconds([&] {
        if (which == kBareLoader)
            loaded = bareLoadObj(path) != 0;
        else if (which == kEditorLoader)
            loaded = editorLoadObj(path) != 0;
        else if (which == kTwoCoreLoader)
            loaded = editorLoadObj(path, two_threads) != 0;
    });
    const std::uint64_t peak = peakResidentBytes();
    if (!loaded || peak < before) return 1;
    std::printf("%.3f %llu\n", milliseconds, static_cast<unsigned long long>(peak - before));
    return 0;
}

struct ContenderLoads {
    std::vector<double> milliseconds;
    std::vector<double> peakBytes;
};

// Every contender once per round, in turn, each in a fresh process; one unmeasured round
// first fills the page cache.
bool alternateChildren(const char* self, const std::string& path, int rounds, const std::vector<std::string>& which,
                       std::vector<ContenderLoads>& loads) {
    loads.assign(which.size(), ContenderLoads());
    for (int round = -1; round < rounds; ++round) {
        for (std::size_t i = 0; i < which.size(); ++i) {
            ChildLoad load;
            if (!loadInChild(self, which[i], path, load)) {
                std::fprintf(stderr, "a %s load of %s failed\n", which[i].c_str(), path.c_str());
                return false;
            }
            if (round < 0) continue;
            loads[i].milliseconds.push_back(load.milliseconds);
            loads[i].peakBytes.push_back(static_cast<double>(load.peakBytes));
        }
    }
    return true;
}

void printTimeGoal(const std::string& goal, const std::string& path, const char* editor_name,
                   const ContenderLoads& editor, const ContenderLoads& bare, double target, int rounds) {
    const double editor_ms = median(editor.milliseconds), bare_ms = median(bare.milliseconds);
    char detail[256];
    std::snprintf(detail, sizeof(detail),
                  "%s %.0f MB: %s %.0f ms (%s), LoadObj %.0f ms (%s), medians of %d rounds, a process per load",
                  baseName(path).c_str(), fileBytes(path) / 1e6, editor_name, editor_ms,
                  rangeOf(editor.milliseconds, 0).c_str(), bare_ms, rangeOf(bare.milliseconds, 0).c_str(), rounds);
    printGoal(goal, editor_ms / bare_ms, "<=", target, detail);
}

int objGoals(const char* self, const std::string& path, int rounds, bool two_cores) {
    std::vector<std::string> which{kBareLoader, kEditorLoader};
    if (two_cores) which.push_back(kTwoCoreLoader);
    std::vector<ContenderLoads> loads;
    if (!alternateChildren(self, path, rounds, which, loads)) return 1;
    const ContenderLoads& bare = loads[0];
    const ContenderLoads& editor = loads[1];
    const std::string name = baseName(path);
    printTimeGoal("1 OBJ load time vs LoadObj (" + name + ")", path, kEditorLoader, editor, bare, 0.8, rounds);
    if (two_cores) {
        printTimeGoal("1 OBJ load time vs LoadObj on two cores (" + name + ")", path, "loadObjMesh on two threads",
                      loads[2], bare, 0.35, rounds);
    }

    const double file = static_cast<double>(fileBytes(path));
    const double editor_peak = median(editor.peakBytes), bare_peak = median(bare.peakBytes);
    if (file == 0) {
        std::fprintf(stderr, "could not read the size of %s\n", path.c_str());
        return 1;
    }
    std::vector<double> editor_megabytes;
    for (const double bytes : editor.peakBytes) editor_megabytes.push_back(bytes / 1e6);
    char detail[256];
    std::snprintf(detail, sizeof(detail), "peak above start: loadObjMesh %.0f MB (%s), LoadObj %.0f MB (VmHWM)",
                  editor_peak / 1e6, rangeOf(editor_megabytes, 0).c_str(), bare_peak / 1e6);
    printGoal("1 OBJ load peak memory / file size (" + name + ")", editor_peak / file, "<=", 0.9, detail);
    return 0;
}

// The parse alone, as the editor makes it and as it was before faces got their shapes
// and meshes their normals, alternating round by round.
int shapeGoals(const std::string& path, int rounds) {
    ObjParseOptions plain;
    plain.trueShapes = false;
    plain.computeNormals = false;
    std::size_t triangles = 0;
    const Pair times = alternate(
        rounds, [&] { return parseObjFile(path, plain).indices.size() != 0; },
        [&] {
            triangles = parseObjFile(path).indices.size() / 3;
            return triangles != 0;
        });
    const double before = median(times.baseline), now = median(times.editor);
    char detail[256];
    std::snprintf(detail, sizeof(detail), "%s, %zu triangles: parse %.0f ms (%s), plain parse %.0f ms (%s), %d rounds",
                  baseName(path).c_str(), triangles, now, rangeOf(times.editor, 0).c_str(), before,
                  rangeOf(times.baseline, 0).c_str(), rounds);
    printGoal("1 OBJ shapes and normals cost (" + baseName(path) + ")", now / before, "<=", 1.15, detail);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "load") == 0) return loadChild(argv[2], argv[3]);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s obj|shapes FILE [rounds]\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
    if (std::strcmp(argv[1], "obj") == 0)
        return objGoals(argv[0], argv[2], rounds, argc > 4 && std::strcmp(argv[4], "two-cores") == 0);
    if (std::strcmp(argv[1], "shapes") == 0) return shapeGoals(argv[2], rounds);
    std::fprintf(stderr, "usage: %s obj|shapes FILE [rounds]\n", argv[0]);
    return 2;
}
