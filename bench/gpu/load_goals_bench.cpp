// How long the editor's loaders freeze the window, against the plain library calls on
// the same files, in one hidden GL window; both sides alternate round by round so the
// machine's noise falls on both, and the medians are compared.
//
//   gpu_load_goals obj FILE [rounds (7)]   loadObjMesh against tinyobj::LoadObj, time
//                                          and peak memory
//   gpu_load_goals shapes FILE [rounds (7)] the parse against the plain parse (every face
//                                          a fan, no normals computed): what the
//                                          convexity tests, true shapes and normals cost
//
// Peak memory is read in a child process per loader (the kernel's peak mark only grows):
// it resets the mark, loads once and reports VmHWM less the RSS it started from.

#include <tiny_obj_loader.h>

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
#include "gpu/mesh.h"
#include "gpu/obj_parser.h"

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
GLuint editorLoadObj(const std::string& path) {
    Mesh mesh = loadObjMesh(path);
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

// Runs this program again as "peak WHICH FILE" and reads the bytes it reports.
std::uint64_t childPeakBytes(const char* self, const std::string& which, const std::string& path) {
    const std::string command = std::string("'") + self + "' peak " + which + " '" + path + "'";
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) return 0;
    unsigned long long bytes = 0;
    if (std::fscanf(child, "%llu", &bytes) != 1) bytes = 0;
    return pclose(child) == 0 ? bytes : 0;
}

int peakChild(const std::string& which, const std::string& path) {
    hiddenGlWindow();
    if (!resetPeakMemory()) return 1;
    const std::uint64_t before = residentBytes();
    const bool loaded = which == "LoadObj" ? bareLoadObj(path) != 0 : editorLoadObj(path) != 0;
    const std::uint64_t peak = peakResidentBytes();
    if (!loaded || peak < before) return 1;
    std::printf("%llu\n", static_cast<unsigned long long>(peak - before));
    return 0;
}

int objGoals(const char* self, const std::string& path, int rounds) {
    hiddenGlWindow();
    const Pair times = alternate(
        rounds, [&] { return bareLoadObj(path) != 0; }, [&] { return editorLoadObj(path) != 0; });
    const double bare = median(times.baseline), editor = median(times.editor);
    char detail[256];
    std::snprintf(detail, sizeof(detail), "%s %.0f MB: loadObjMesh %.0f ms (%s), LoadObj %.0f ms (%s), %d rounds",
                  baseName(path).c_str(), fileBytes(path) / 1e6, editor, rangeOf(times.editor, 0).c_str(), bare,
                  rangeOf(times.baseline, 0).c_str(), rounds);
    printGoal("1 OBJ load time vs LoadObj (" + baseName(path) + ")", editor / bare, "<=", 0.8, detail);

    const double file = static_cast<double>(fileBytes(path));
    const std::uint64_t editorPeak = childPeakBytes(self, "loadObjMesh", path);
    const std::uint64_t barePeak = childPeakBytes(self, "LoadObj", path);
    if (editorPeak == 0 || file == 0) {
        std::fprintf(stderr, "could not read the peak memory of a load\n");
        return 1;
    }
    std::snprintf(detail, sizeof(detail), "peak above start: loadObjMesh %.0f MB, LoadObj %.0f MB (VmHWM)",
                  editorPeak / 1e6, barePeak / 1e6);
    printGoal("1 OBJ load peak memory / file size (" + baseName(path) + ")", editorPeak / file, "<=", 0.9, detail);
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
    if (argc >= 4 && std::strcmp(argv[1], "peak") == 0) return peakChild(argv[2], argv[3]);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s obj|shapes FILE [rounds]\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
    if (std::strcmp(argv[1], "obj") == 0) return objGoals(argv[0], argv[2], rounds);
    if (std::strcmp(argv[1], "shapes") == 0) return shapeGoals(argv[2], rounds);
    std::fprintf(stderr, "usage: %s obj|shapes FILE [rounds]\n", argv[0]);
    return 2;
}
