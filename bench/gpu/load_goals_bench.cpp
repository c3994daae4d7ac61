// How long the editor's loaders freeze the window, against the plain library calls on
// the same files, in one hidden GL window; the contenders alternate round by round so
// the machine's noise falls on all, and the medians are compared.
//
//   gpu_load_goals obj FILE ROUNDS TARGET [one-thread] [floor] [peak-vs-loadobj]
//       loadObjMesh as the editor runs it, kept to two cores, against tinyobj::LoadObj on
//       one of them: time (at most TARGET times LoadObj's) and peak memory (at most 0.9
//       of the file; with peak-vs-loadobj, for a file whose mesh outweighs its text, at
//       most half LoadObj's peak). With one-thread also the load on one thread on one
//       core (at most half LoadObj's time, its peak no higher than on two), with floor
//       also reading the file's bytes with one read (the two-core load at most three
//       times that).
//   gpu_load_goals shapes FILE [rounds (7)]
//       the parse against the plain parse (every face a fan, no normals computed): what
//       the convexity tests, true shapes and normals cost, printed for information
//
// Each load runs in a process of its own (this program again, as "load WHICH FILE
// CPUS"): a fresh process meets the page faults of every array it grows, as the editor
// does on its first load, where one that loaded before reuses its heap. The child keeps
// itself to the processors it is given before anything starts a thread (the GL's
// included), times the load alone and reads its peak memory: it resets the kernel's peak
// mark, loads once and reports VmHWM less the RSS it started from, with the processor
// time its threads took. The processors are the idlest two of the machine at the start,
// on cores of their own; every row says which.

#include <tiny_obj_loader.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "formats/obj_threaded_parse.h"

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

// The floor of any load: the file's bytes into a buffer of its size with one read (more
// only if the kernel hands out less).
std::size_t readWhole(const std::string& path) {
    const int file = open(path.c_str(), O_RDONLY);
    struct stat info;
    if (file < 0 || fstat(file, &info) != 0) return 0;
    const auto size = static_cast<std::size_t>(info.st_size);
    char* bytes = static_cast<char*>(std::malloc(size));
    std::size_t got = 0;
    while (bytes != nullptr && got < size) {
        const ssize_t n = read(file, bytes + got, size - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(file);
    std::free(bytes);
    return got == size ? got : 0;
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
const char kReadFloor[] = "read";
const char kOneThreadLoader[] = "loadObjMesh-1";
const char kEditorLoader[] = "loadObjMesh";

struct ChildLoad {
    double milliseconds = 0;
    std::uint64_t peakBytes = 0;
    double cpuSeconds = 0; // of all the child's threads during the load
    unsigned threads = 0;  // the parse's, for the editor's loads
};

std::string joined(const std::vector<int>& cpus) {
    std::string list;
    for (const int cpu : cpus) list += (list.empty() ? "" : ",") + std::to_string(cpu);
    return list;
}

// Runs this program again as "load WHICH FILE CPUS" and reads what it reports; false when
// the child failed.
bool loadInChild(const char* self, const std::string& which, const std::string& path, const std::vector<int>& cpus,
                 ChildLoad& result) {
    const std::string command = std::string("'") + self + "' load " + which + " '" + path + "' " + joined(cpus);
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) return false;
    unsigned long long bytes = 0;
    const bool read =
        std::fscanf(child, "%lf %llu %lf %u", &result.milliseconds, &bytes, &result.cpuSeconds, &result.threads) == 4;
    result.peakBytes = bytes;
    return pclose(child) == 0 && read;
}

std::vector<int> cpusOf(const std::string& list) {
    std::vector<int> cpus;
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t comma = list.find(',', start);
        cpus.push_back(std::atoi(list.substr(start, comma - start).c_str()));
        start = comma == std::string::npos ? list.size() : comma + 1;
    }
    return cpus;
}

// One load in this process: "milliseconds peak-bytes cpu-seconds threads" on standard
// output.
int loadChild(const std::string& which, const std::string& path, const std::string& cpus) {
    if (!pinToCpus(cpusOf(cpus))) return 1;
    hiddenGlWindow();
    ObjParseOptions one_thread;
    one_thread.threads = 1;
    const ObjParseOptions& options = which == kOneThreadLoader ? one_thread : ObjParseOptions{};
    if (!resetPeakMemory()) return 1;
    const std::uint64_t before = residentBytes();
    const double cpu_before = cpuSeconds();
    bool loaded = false;
    const double milliseconds = timeMilliseconds([&] {
        if (which == kBareLoader)
            loaded = bareLoadObj(path) != 0;
        else if (which == kReadFloor)
            loaded = readWhole(path) != 0;
        else if (which == kEditorLoader || which == kOneThreadLoader)
            loaded = editorLoadObj(path, options) != 0;
    });
    const double cpu = cpuSeconds() - cpu_before;
    const std::uint64_t peak = peakResidentBytes();
    if (!loaded || peak < before) return 1;
    const unsigned threads = which == kBareLoader || which == kReadFloor ? 1 : obj_reader::threadsFor(options);
    std::printf("%.3f %llu %.4f %u\n", milliseconds, static_cast<unsigned long long>(peak - before), cpu, threads);
    return 0;
}

struct ContenderLoads {
    std::string name;
    std::vector<int> cpus;
    std::vector<double> milliseconds;
    std::vector<double> peakBytes;
    std::vector<double> busyCpus; // processor time over the time taken
    unsigned threads = 0;

    // "loadObjMesh, 2 threads on CPUs 3,7 (1.62 busy): 158 ms (146-161)"
    std::string described() const {
        char text[160];
        std::snprintf(text, sizeof(text), "%s, %u thread%s on CPU%s %s (%.2f busy): %.0f ms (%s)", name.c_str(),
                      threads, threads == 1 ? "" : "s", cpus.size() == 1 ? "" : "s", joined(cpus).c_str(),
                      median(busyCpus), median(milliseconds), rangeOf(milliseconds, 0).c_str());
        return text;
    }
};

// Every contender once per round, in turn, each in a fresh process; one unmeasured round
// first fills the page cache.
bool alternateChildren(const char* self, const std::string& path, int rounds, std::vector<ContenderLoads>& loads) {
    for (int round = -1; round < rounds; ++round) {
        for (ContenderLoads& contender : loads) {
            ChildLoad load;
            if (!loadInChild(self, contender.name, path, contender.cpus, load)) {
                std::fprintf(stderr, "a %s load of %s failed\n", contender.name.c_str(), path.c_str());
                return false;
            }
            if (round < 0) continue;
            contender.milliseconds.push_back(load.milliseconds);
            contender.peakBytes.push_back(static_cast<double>(load.peakBytes));
            contender.busyCpus.push_back(load.cpuSeconds * 1000 / load.milliseconds);
            contender.threads = load.threads;
        }
    }
    return true;
}

void printTimeGoal(const std::string& goal, const std::string& path, const ContenderLoads& editor,
                   const ContenderLoads& baseline, double target, int rounds) {
    const double ratio = median(editor.milliseconds) / median(baseline.milliseconds);
    char detail[512];
    std::snprintf(detail, sizeof(detail), "%s %.0f MB: %s; %s; medians of %d rounds, a process per load",
                  baseName(path).c_str(), fileBytes(path) / 1e6, editor.described().c_str(),
                  baseline.described().c_str(), rounds);
    printGoal(goal, ratio, "<=", target, detail, ratioSpread(editor.milliseconds, baseline.milliseconds));
}

std::string megabytes(const ContenderLoads& loads) {
    std::vector<double> values;
    for (const double bytes : loads.peakBytes) values.push_back(bytes / 1e6);
    char text[96];
    std::snprintf(text, sizeof(text), "%s %.0f MB (%s)", loads.name.c_str(), median(values),
                  rangeOf(values, 0).c_str());
    return text;
}

struct ObjRows {
    double timeTarget = 0.8;
    bool oneThread = false;
    bool readFloor = false;
    bool peakAgainstLoadObj = false;
};

int objGoals(const char* self, const std::string& path, int rounds, const ObjRows& rows) {
    const std::vector<int> cpus = idlestCpus(2);
    if (cpus.size() < 2) {
        std::fprintf(stderr, "this benchmark needs two processors on cores of their own\n");
        return 1;
    }
    const std::vector<int> first_cpu{cpus[0]};
    std::vector<ContenderLoads> loads{{kBareLoader, first_cpu, {}, {}, {}, 0}, {kEditorLoader, cpus, {}, {}, {}, 0}};
    if (rows.oneThread) loads.push_back({kOneThreadLoader, first_cpu, {}, {}, {}, 0});
    if (rows.readFloor) loads.push_back({kReadFloor, first_cpu, {}, {}, {}, 0});
    if (!alternateChildren(self, path, rounds, loads)) return 1;
    const ContenderLoads& bare = loads[0];
    const ContenderLoads& editor = loads[1];
    const std::string name = baseName(path);
    printTimeGoal("1 OBJ load on two cores vs LoadObj (" + name + ")", path, editor, bare, rows.timeTarget, rounds);
    if (rows.oneThread)
        printTimeGoal("1 OBJ load on one thread vs LoadObj (" + name + ")", path, loads[2], bare, 0.5, rounds);
    if (rows.readFloor) {
        const ContenderLoads& floor = loads.back();
        printTimeGoal("1 OBJ load on two cores vs one read (" + name + ")", path, editor, floor, 3.0, rounds);
    }

    const double file = static_cast<double>(fileBytes(path));
    if (file == 0) {
        std::fprintf(stderr, "could not read the size of %s\n", path.c_str());
        return 1;
    }
    const double editor_peak = median(editor.peakBytes), bare_peak = median(bare.peakBytes);
    char detail[256];
    std::snprintf(detail, sizeof(detail), "peak above start (VmHWM): %s, %s; the file %.0f MB",
                  megabytes(editor).c_str(), megabytes(bare).c_str(), file / 1e6);
    if (rows.peakAgainstLoadObj) {
        // The mesh outweighs the text: what can be asked is less than what else a user
        // could load it with.
        printGoal("1 OBJ load peak memory vs LoadObj's (" + name + ")", editor_peak / bare_peak, "<=", 0.5, detail,
                  ratioSpread(editor.peakBytes, bare.peakBytes));
        printInfo("OBJ load peak memory / file size (" + name + ")", editor_peak / file, detail);
    } else {
        std::vector<double> files(editor.peakBytes.size(), file);
        printGoal("1 OBJ load peak memory / file size (" + name + ")", editor_peak / file, "<=", 0.9, detail,
                  ratioSpread(editor.peakBytes, files));
    }
    if (rows.oneThread) {
        const ContenderLoads& one = loads[2];
        std::snprintf(detail, sizeof(detail), "peak above start (VmHWM): %s, %s", megabytes(one).c_str(),
                      megabytes(editor).c_str());
        printGoal("1 OBJ load peak memory, one thread / two (" + name + ")", median(one.peakBytes) / editor_peak,
                  "<=", 1.0, detail, ratioSpread(one.peakBytes, editor.peakBytes));
    }
    return 0;
}

// The parse alone, as the editor makes it and as it was before faces got their shapes
// and meshes their normals, alternating round by round: printed for information (what
// a user feels is the whole load, which the rows above hold to LoadObj's).
int shapeCosts(const std::string& path, int rounds) {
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
    std::snprintf(detail, sizeof(detail),
                  "%s, %zu triangles: parse %.0f ms (%s), plain parse %.0f ms (%s), %d rounds, threads as the editor "
                  "runs them on CPUs %s",
                  baseName(path).c_str(), triangles, now, rangeOf(times.editor, 0).c_str(), before,
                  rangeOf(times.baseline, 0).c_str(), rounds, allowedCpus().c_str());
    printInfo("OBJ shapes and normals cost (" + baseName(path) + ")", now / before, detail);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "load") == 0) return loadChild(argv[2], argv[3], argv[4]);
    if (argc >= 5 && std::strcmp(argv[1], "obj") == 0) {
        ObjRows rows;
        rows.timeTarget = std::atof(argv[4]);
        for (int i = 5; i < argc; ++i) {
            rows.oneThread = rows.oneThread || std::strcmp(argv[i], "one-thread") == 0;
            rows.readFloor = rows.readFloor || std::strcmp(argv[i], "floor") == 0;
            rows.peakAgainstLoadObj = rows.peakAgainstLoadObj || std::strcmp(argv[i], "peak-vs-loadobj") == 0;
        }
        return objGoals(argv[0], argv[2], std::atoi(argv[3]), rows);
    }
    if (argc >= 3 && std::strcmp(argv[1], "shapes") == 0) return shapeCosts(argv[2], argc > 3 ? std::atoi(argv[3]) : 7);
    std::fprintf(stderr,
                 "usage: %s obj FILE ROUNDS TARGET [one-thread] [floor] [peak-vs-loadobj] | shapes FILE [rounds]\n",
                 argv[0]);
    return 2;
}
