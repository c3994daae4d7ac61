// Scene files of 10,000 objects: saving one against writing its bytes plainly, reading its
// text, and whether reading, opening and saving stay linear in the number of objects.
//
//   app_scene_file_bench save DIR [rounds (7)]
//       A scene of 10,000 objects over 10 models and 5 images written into DIR/many (the
//       inputs a timed open of the same scene will use): the editor's save (the document,
//       its text, the atomic write with its flush and rename) against one write() and
//       fsync() of the same bytes, in turn; and readSceneText on the saved text against
//       nlohmann::json parsing it bare, in turn.
//
//   app_scene_file_bench open DIR [rounds (5)]
//       The same scene with models big enough to matter (grids of 200 to 290 cells a
//       side, 80,000 to 170,000 triangles each), written into DIR/many; each model is also named
//       through a hard link and a symlink by some of the objects. Each round runs two fresh
//       processes, in turn: one opens the scene as the editor does (the loader thread reads
//       the scene file and then each distinct file once while the caller's loop advances the
//       opening, waiting for events while the loader reads, as the frame loop does), the
//       other loads the 15 distinct files with the plain loaders (loadObjMesh,
//       loadTexture2D). Both time the work to glFinish and report their peak memory; a
//       third reads and checks the scene file alone, the part of the open no plain load has.
//
//   app_scene_file_bench scaling DIR
//       Runs itself twice under callgrind, at 1,000 and at 10,000 objects that each name a
//       file of their own, and compares the instructions of reading the scene file,
//       opening it into a scene that holds every file already (each is looked up, none
//       loaded) and saving it back. Linear work gives 10 times the instructions or a little
//       less; a lookup that scans every file for each file gives far more. Needs valgrind.
//
//   app_scene_file_bench measure N DIR      (what scaling runs under callgrind)

#include <valgrind/callgrind.h>

#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <lodepng.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "app/editor.h"
#include "app/scene_commands.h"
#include "app/scene_io.h"
#include "bench_support.h"
#include "formats/atomic_file.h"
#include "formats/file_identity.h"
#include "formats/scene_file.h"
#include "gl/mesh.h"
#include "gl/texture.h"
#include "grid_obj.h"
#include "open_as_the_editor.h"
#include "scene/scene.h"
#include "scene/view.h"

namespace {

namespace fs = std::filesystem;

constexpr int kManyObjects = 10000;
constexpr int kModels = 10;
constexpr int kImages = 5;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A record of the file at path, as if read (no GL: nothing is loaded, which the scene
// file's work never looks at).
template <typename Asset>
std::shared_ptr<const Asset> addFileEntry(Library<Asset>& library, const std::string& path) {
    Asset entry;
    entry.name = fs::path(path).filename().string();
    entry.source = identifyFile(path);
    entry.reference = entry.source.path;
    return library.add(entry);
}

// objects objects spread over a grid, each turned its own way, the i-th on mesh mesh_of(i)
// and, for every other one, texture texture_of(i).
template <typename MeshOf, typename TextureOf>
void addObjects(Scene& scene, int objects, MeshOf mesh_of, TextureOf texture_of) {
    for (int i = 0; i < objects; ++i) {
        SceneObject object;
        object.mesh = scene.meshes[mesh_of(i)];
        object.name = object.mesh->name;
        if (i % 2 == 0) object.texture = scene.textures[texture_of(i)];
        object.translation = glm::vec3(static_cast<float>(i % 100) * 0.5f, static_cast<float>(i / 100) * 0.5f, 0.0f);
        object.rotation = glm::vec3(static_cast<float>(i % 37) * 10.0f, static_cast<float>(i % 23) * 15.0f, 0.0f);
        object.scale = glm::vec3(0.25f + static_cast<float>(i % 4) * 0.125f);
        object.color = glm::vec3(static_cast<float>(i % 3) / 2.0f, static_cast<float>(i % 5) / 4.0f, 0.6f);
        scene.addObject(object);
    }
}

bool writeImage(const std::string& path, unsigned seed) {
    constexpr unsigned kSide = 64;
    std::vector<unsigned char> pixels(kSide * kSide * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * seed / 7);
    return lodepng_encode32_file(path.c_str(), pixels.data(), kSide, kSide) == 0;
}

std::string modelPath(const std::string& dir, int model) {
    return dir + "/many/model-" + std::to_string(model) + ".obj";
}

std::string imagePath(const std::string& dir, int image) {
    return dir + "/many/image-" + std::to_string(image) + ".png";
}

// DIR/many: the 10 models (model i a grid of grid + step i cells a side) and 5 images, and
// a scene of 10,000 objects on them whose entries name those files (no GL: nothing is
// loaded). False when a file cannot be written.
bool manyObjectScene(const std::string& dir, Scene& scene, int grid = 4, int step = 1) {
    const std::string folder = dir + "/many";
    fs::create_directories(folder);
    for (int i = 0; i < kModels; ++i) {
        const std::string path = modelPath(dir, i);
        if (!writeGridObj(path, grid + step * i)) return false;
        addFileEntry(scene.meshes, path);
    }
    for (int i = 0; i < kImages; ++i) {
        const std::string path = imagePath(dir, i);
        if (!writeImage(path, static_cast<unsigned>(i + 3))) return false;
        addFileEntry(scene.textures, path);
    }
    addObjects(
        scene, kManyObjects, [](int i) { return i % kModels; }, [](int i) { return i / 2 % kImages; });
    return true;
}

bool writeAndFlush(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    const bool flushed = ::fsync(fd) == 0;
    return ::close(fd) == 0 && written && flushed;
}

int benchSave(const std::string& dir, int rounds) {
    Scene scene;
    if (!manyObjectScene(dir, scene)) {
        std::fprintf(stderr, "could not write the scene's files into %s/many\n", dir.c_str());
        return 1;
    }
    const Camera camera;
    History history;
    const std::string saved = dir + "/many/many.scene.json";
    const std::string plain = dir + "/many/plain.json";
    saveSceneFile(scene, history, camera, saved); // the first save makes the file
    const std::string text = readAll(saved);
    std::vector<double> save_times, write_times, read_times, parse_times, document_times, text_times, atomic_times;
    bool all_read = true;
    for (int round = 0; round < rounds; ++round) {
        save_times.push_back(timeMilliseconds([&] { saveSceneFile(scene, history, camera, saved); }));
        write_times.push_back(timeMilliseconds([&] { all_read = writeAndFlush(plain, text) && all_read; }));
        read_times.push_back(timeMilliseconds(
            [&] { all_read = readSceneText(text).document->objects.size() == kManyObjects && all_read; }));
        parse_times.push_back(
            timeMilliseconds([&] { all_read = nlohmann::json::parse(text).size() == 5 && all_read; }));
        // The save's three steps on their own, to see where its time goes.
        std::vector<std::string> left_out;
        SceneDocument document;
        std::string written;
        document_times.push_back(
            timeMilliseconds([&] { document = currentSceneDocument(scene, camera, dir + "/many", left_out); }));
        text_times.push_back(timeMilliseconds([&] { written = writeSceneText(document); }));
        atomic_times.push_back(
            timeMilliseconds([&] { all_read = saveFileAtomically(plain, written).saved() && all_read; }));
    }
    std::remove(plain.c_str());
    if (!all_read) {
        std::fprintf(stderr, "a plain write or a read failed\n");
        return 1;
    }
    char detail[320];
    std::snprintf(detail, sizeof(detail),
                  "%d objects, %.1f MB: save %.1f ms (%s; document %.1f, text %.1f, atomic write %.1f), one write and "
                  "fsync %.1f ms (%s), %d rounds",
                  kManyObjects, static_cast<double>(text.size()) / 1e6, median(save_times), rangeOf(save_times).c_str(),
                  median(document_times), median(text_times), median(atomic_times), median(write_times),
                  rangeOf(write_times).c_str(), rounds);
    printGoal("Save a 10,000-object scene / write and fsync", median(save_times) / median(write_times), "<=", 3.0,
              detail);
    std::snprintf(detail, sizeof(detail),
                  "readSceneText %.1f ms (%s) with every check, nlohmann::json::parse alone %.1f ms (%s), %d rounds",
                  median(read_times), rangeOf(read_times).c_str(), median(parse_times), rangeOf(parse_times).c_str(),
                  rounds);
    printGoal("Read a 10,000-object scene's text / bare JSON parse", median(read_times) / median(parse_times),
              "<=", 3.0, detail);
    return 0;
}

constexpr int kOpenGrid = 200;
constexpr int kOpenGridStep = 10;

// The scene of the open row, with every model also reached through a hard link and a
// symlink: the objects of a model name it in turn by each of its three names.
bool writeOpenScene(const std::string& dir, const std::string& path) {
    Scene scene;
    if (!manyObjectScene(dir, scene, kOpenGrid, kOpenGridStep)) return false;
    Camera camera;
    History history;
    std::vector<std::string> left_out;
    SceneDocument document = currentSceneDocument(scene, camera, dir + "/many", left_out);
    for (int i = 0; i < kModels; ++i) {
        std::error_code error;
        fs::create_hard_link(modelPath(dir, i), dir + "/many/linked-" + std::to_string(i) + ".obj", error);
        fs::create_symlink(modelPath(dir, i), dir + "/many/pointer-" + std::to_string(i) + ".obj", error);
    }
    const char* const kNames[] = {"model-", "linked-", "pointer-"};
    for (std::size_t i = 0; i < document.objects.size(); ++i)
        document.objects[i].mesh = kNames[i / kModels % 3] + std::to_string(i % kModels) + ".obj";
    std::ofstream(path) << writeSceneText(document);
    return true;
}

// In a fresh process with a GL window: work, timed to glFinish, and the peak memory it
// reached; empty when it failed.
std::vector<double> timedInFreshProcess(const std::function<bool()>& work) {
    return figuresFromFreshProcess([&]() -> std::vector<double> {
        hiddenGlWindow();
        resetPeakMemory();
        bool worked = false;
        const double took = timeMilliseconds([&] {
            worked = work();
            glFinish();
        });
        if (!worked) return {};
        return {took, static_cast<double>(peakResidentBytes()) / 1e6};
    });
}

bool openedAsTheEditorOpens(const std::string& path) {
    Scene scene;
    Editor editor(scene);
    openSceneAsTheEditorDoes(editor, path);
    return scene.objectCount() == kManyObjects && scene.meshes.size() == kModels && scene.textures.size() == kImages;
}

bool loadedPlainly(const std::string& dir) {
    bool all = true;
    for (int i = 0; i < kModels; ++i) all = loadObjMesh(modelPath(dir, i)).valid() && all;
    for (int i = 0; i < kImages; ++i) all = loadTexture2D(imagePath(dir, i)).valid() && all;
    return all;
}

int benchOpen(const std::string& dir, int rounds) {
    const std::string path = dir + "/many/open.scene.json";
    if (!writeOpenScene(dir, path)) {
        std::fprintf(stderr, "could not write the scene's files into %s/many\n", dir.c_str());
        return 1;
    }
    std::vector<double> opened, plain, opened_peak, plain_peak, read;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<double> open = timedInFreshProcess([&] { return openedAsTheEditorOpens(path); });
        const std::vector<double> loads = timedInFreshProcess([&] { return loadedPlainly(dir); });
        // The part of the open no plain load has: the scene file read and checked.
        const std::vector<double> text = timedInFreshProcess([&] { return readSceneFile(path).read(); });
        if (open.size() != 2 || loads.size() != 2 || text.size() != 2) {
            std::fprintf(stderr, "a round failed: the scene or its files did not load\n");
            return 1;
        }
        opened.push_back(open[0]);
        opened_peak.push_back(open[1]);
        plain.push_back(loads[0]);
        plain_peak.push_back(loads[1]);
        read.push_back(text[0]);
    }
    fs::remove_all(dir + "/many");
    char detail[320];
    std::snprintf(detail, sizeof(detail),
                  "10,000 objects over 10 models (each also through a hard link and a symlink) and 5 images: open "
                  "%.0f ms (%s; reading and checking the scene file alone %.0f ms), peak %.0f MB; the 15 files loaded "
                  "plainly %.0f ms (%s), peak %.0f MB; %d rounds, a fresh process each",
                  median(opened), rangeOf(opened, 0).c_str(), median(read), median(opened_peak), median(plain),
                  rangeOf(plain, 0).c_str(), median(plain_peak), rounds);
    printGoal("Open a 10,000-object scene / load its distinct files", median(opened) / median(plain), "<=", 1.2, detail,
              ratioSpread(opened, plain));
    // What the opening adds beyond the scene file's own read and check, which no plain
    // load of its files has to do.
    printInfo("Open a 10,000-object scene less its scene file's read / load its distinct files",
              (median(opened) - median(read)) / median(plain), "medians of the rows above, each in fresh processes");
    return 0;
}

// The instrumented work at one size: objects objects on a file each, already in the
// library; the scene file read, opened and saved.
int measure(int objects, const std::string& dir) {
    const std::string folder = dir + "/scaling-" + std::to_string(objects);
    fs::create_directories(folder);
    Scene scene;
    for (int i = 0; i < objects; ++i) {
        const std::string path = folder + "/m" + std::to_string(i) + ".obj";
        std::ofstream(path) << "v 0 0 " << i << "\n";
        addFileEntry(scene.meshes, path);
    }
    addFileEntry(scene.textures, folder + "/m0.obj");
    addObjects(
        scene, objects, [](int i) { return i; }, [](int) { return 0; });
    Camera camera;
    History history;
    const std::string path = folder + "/scene.json";
    saveSceneFile(scene, history, camera, path);

    CALLGRIND_START_INSTRUMENTATION;
    const bool read = readSceneFile(path).read();
    openSceneFile(scene, history, camera, path);
    saveSceneFile(scene, history, camera, path);
    CALLGRIND_STOP_INSTRUMENTATION;
    fs::remove_all(folder);
    return read && scene.objectCount() == objects ? 0 : 1;
}

// The instructions callgrind counted for measure(objects), or 0 when it failed.
double instructionsAt(const std::string& self, int objects, const std::string& dir) {
    const std::string out = dir + "/callgrind." + std::to_string(objects);
    const std::string command = "valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=" + out + " " +
                                self + " measure " + std::to_string(objects) + " " + dir + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return 0.0;
    std::ifstream in(out);
    std::remove(out.c_str());
    for (std::string line; std::getline(in, line);)
        if (line.rfind("totals:", 0) == 0) return std::atof(line.c_str() + 7);
    return 0.0;
}

int benchScaling(const std::string& self, const std::string& dir) {
    const double small = instructionsAt(self, 1000, dir);
    const double large = instructionsAt(self, 10000, dir);
    if (small <= 0.0 || large <= 0.0) {
        std::fprintf(stderr, "the runs under callgrind failed (is valgrind installed?)\n");
        return 1;
    }
    char detail[256];
    std::snprintf(detail, sizeof(detail),
                  "read, open and save, each object on a file of its own: %.0f M instructions at 1,000 objects, "
                  "%.0f M at 10,000 (callgrind; linear gives 10)",
                  small / 1e6, large / 1e6);
    printGoal("Scene file 10,000 / 1,000 objects (instructions)", large / small, "<=", 11.0, detail);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s save DIR [rounds] | open DIR [rounds] | scaling DIR | measure N DIR\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "save") return benchSave(argv[2], argc > 3 && std::atoi(argv[3]) > 0 ? std::atoi(argv[3]) : 7);
    if (mode == "open") return benchOpen(argv[2], argc > 3 && std::atoi(argv[3]) > 0 ? std::atoi(argv[3]) : 5);
    if (mode == "scaling") return benchScaling(fs::absolute(argv[0]).string(), argv[2]);
    if (mode == "measure" && argc > 3) return measure(std::atoi(argv[2]), argv[3]);
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
