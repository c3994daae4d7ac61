// What a whole scene costs: opening a scene file of 50 objects, and a frame of 50 big
// objects.
//
//   app_scene_bench open DIR [rounds (5)]     run from build/bin, where ../resource is
//       Writes into DIR four models (grids of 200,000 triangles with and without normals,
//       in groups, and concave tiles), two 1024x1024 textures and a scene file of 50
//       objects that use them and the built-in shapes and texture over and over. Each
//       round runs two fresh processes, in turn: one opens the scene file as the editor
//       opens it (read and check the file, then its files read side by side on the
//       readers, each loaded once and reused for every other object, and uploaded in
//       the scene's order), the other loads the same six files one after another with
//       the plain loaders (loadObjMesh, loadTexture2D). Both start as the editor does,
//       built-in shapes loaded first, and time only the opening. A fresh process per
//       load, because on this machine the first touch of new memory dominates a load and
//       a second load in the same process would reuse the first one's pages.
//
//   app_scene_bench frame DIR [rounds (3)]
//       50 objects of one grid of a million triangles, laid out 10 x 5 in view: the
//       editor's frame (runFrame: input, scene, control panel with its 50 rows, swap)
//       against a bare frame of the same draws (clear, the same program, uniforms and
//       draw calls, swap), two frames of each per round in turn.

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/editor.h"
#include "app/frame.h"
#include "app/scene_io.h"
#include "formats/file_identity.h"
#include "formats/scene_file.h"
#include "scene/scene.h"
#include "scene/view.h"
#include "bench_support.h"
#include "editor_gui.h"
#include "grid_obj.h"
#include "open_as_the_editor.h"
#include "gl/shader_program.h"

namespace {

constexpr int kObjects = 50;

// Such a frame takes a second or more of software GL; two of each kind a round keep the
// row within a minute or two.
constexpr int kFramesPerRound = 2;

// The scene's own files, besides the built-ins.
const char* const kModels[] = {"grid.obj", "bare.obj", "groups.obj", "concave.obj"};
const char* const kImages[] = {"rgba.png", "rgb.png"};

bool writeImage(const std::string& path, unsigned side, LodePNGColorType type) {
    const unsigned channels = type == LCT_RGBA ? 4 : 3;
    std::vector<unsigned char> pixels(std::size_t{side} * side * channels);
    unsigned seed = 777;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        pixels[i] = static_cast<unsigned char>((i / channels % side + i / channels / side) / 8 + (seed >> 16) % 16);
    }
    return lodepng_encode_file(path.c_str(), pixels.data(), side, side, type, 8) == 0;
}

bool writeSceneInputs(const std::string& dir) {
    GridObjForm bare;
    bare.normals = false;
    bare.quads = true;
    bare.gentle = true;
    GridObjForm groups;
    groups.rowsPerGroup = 1;
    return writeGridObj(dir + "/grid.obj", 316) && writeGridObj(dir + "/bare.obj", 316, bare) &&
           writeGridObj(dir + "/groups.obj", 316, groups) && writeConcaveTilesObj(dir + "/concave.obj", 200) &&
           writeImage(dir + "/rgba.png", 1024, LCT_RGBA) && writeImage(dir + "/rgb.png", 1024, LCT_RGB);
}

// 50 objects cycling through the four models and the five built-in shapes; every other
// one textured, by one of the two images or the built-in one.
SceneDocument fiftyObjectScene(const std::string& dir) {
    SceneDocument document;
    for (int i = 0; i < kObjects; ++i) {
        SceneFileObject object;
        const int mesh = i % 9;
        object.mesh = mesh < 4 ? dir + "/" + kModels[mesh] : std::string(kBuiltinPrefix) + kBuiltinMeshNames[mesh - 4];
        object.name = mesh < 4 ? kModels[mesh] : std::string(kBuiltinMeshNames[mesh - 4]) + ".obj";
        if (i % 2 == 0) {
            const int image = i / 2 % 3;
            object.texture = image < 2 ? dir + "/" + kImages[image] : std::string(kBuiltinPrefix) + kBuiltinTextureName;
        }
        object.translation = glm::vec3(-4.5f + static_cast<float>(i % 10), -2.0f + static_cast<float>(i / 10), 0.0f);
        object.scale = glm::vec3(0.4f);
        document.objects.push_back(object);
    }
    return document;
}

// The built-in shapes and texture at their indexes, as the editor starts.
bool loadBuiltIns(Scene& scene) {
    const std::string texture = "../textures/sun.png";
    TextureAsset sun;
    sun.handle = loadTexture2D(texture);
    sun.source = identifyFile(texture);
    sun.name = "sun.png";
    sun.reference = std::string(kBuiltinPrefix) + kBuiltinTextureName;
    sun.builtin = true;
    scene.textures.add(sun);
    for (int index = 0; index < 5; ++index) {
        const std::string file = std::string(kBuiltinMeshNames[index]) + ".obj";
        MeshAsset shape;
        shape.handle = loadObjMesh("../resource/" + file);
        shape.source = identifyFile("../resource/" + file);
        shape.name = file;
        shape.reference = std::string(kBuiltinPrefix) + kBuiltinMeshNames[index];
        shape.builtin = true;
        scene.meshes.add(shape);
        if (!shape.handle.valid()) return false;
    }
    return sun.handle.valid();
}

// In a fresh process: the editor's start, then the timed work on its scene; its
// milliseconds, or a negative number when it failed.
double timeInFreshProcess(const std::function<bool(Scene&)>& work) {
    const std::vector<double> figures = figuresFromFreshProcess([&]() -> std::vector<double> {
        GLFWwindow* window = hiddenGlWindow();
        initGuiAsTheEditorDoes(window);
        Scene scene;
        if (!loadBuiltIns(scene)) return {};
        bool worked = false;
        const double took = timeMilliseconds([&] {
            worked = work(scene);
            glFinish();
        });
        if (!worked) return {};
        return {took};
    });
    return figures.empty() ? -1.0 : figures[0];
}

bool openTheScene(Scene& scene, const std::string& path) {
    Editor editor(scene);
    openSceneAsTheEditorDoes(editor, path);
    return scene.objectCount() == kObjects;
}

bool loadTheFilesPlainly(const std::string& dir) {
    bool all = true;
    for (const char* model : kModels) all = loadObjMesh(dir + "/" + model).valid() && all;
    for (const char* image : kImages) all = loadTexture2D(dir + "/" + image).valid() && all;
    return all;
}

int benchOpen(const std::string& dir, int rounds) {
    if (!writeSceneInputs(dir)) {
        std::fprintf(stderr, "could not write the scene's files into %s\n", dir.c_str());
        return 1;
    }
    const std::string scene = dir + "/fifty.scene.json";
    std::ofstream(scene) << writeSceneText(fiftyObjectScene(dir));

    std::vector<double> opened, plain;
    for (int round = 0; round < rounds; ++round) {
        opened.push_back(timeInFreshProcess([&](Scene& edited) { return openTheScene(edited, scene); }));
        plain.push_back(timeInFreshProcess([&](Scene&) { return loadTheFilesPlainly(dir); }));
        if (opened.back() < 0 || plain.back() < 0) {
            std::fprintf(stderr, "a round failed: the scene or its files did not load\n");
            return 1;
        }
    }
    for (const std::string& file :
         {std::string("grid.obj"), std::string("bare.obj"), std::string("groups.obj"), std::string("concave.obj"),
          std::string("rgba.png"), std::string("rgb.png"), std::string("fifty.scene.json")})
        std::remove((dir + "/" + file).c_str());

    char detail[256];
    std::snprintf(detail, sizeof(detail),
                  "50 objects over 4 models, 2 textures and the built-ins: open %.0f ms (%s), the 6 files loaded "
                  "plainly %.0f ms (%s), %d rounds, a fresh process each",
                  median(opened), rangeOf(opened, 0).c_str(), median(plain), rangeOf(plain, 0).c_str(), rounds);
    printGoal("Open a 50-object scene / load its files", median(opened) / median(plain), "<=", 1.1, detail,
              ratioSpread(opened, plain));
    return 0;
}

// The draws of the editor's frame and nothing else.
void bareFrame(GLFWwindow* window, ShaderProgram& prog, const Scene& scene) {
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    drawScene(prog, static_cast<float>(width) / static_cast<float>(height), scene, Camera{});
    glDisable(GL_DEPTH_TEST);
    glfwSwapBuffers(window);
    glFinish();
}

int benchFrame(const std::string& dir, int rounds) {
    const std::string grid = dir + "/million.obj";
    if (!writeGridObj(grid, 707)) {
        std::fprintf(stderr, "could not write %s\n", grid.c_str());
        return 1;
    }
    GLFWwindow* window = hiddenGlWindow();
    initGuiAsTheEditorDoes(window);
    ShaderProgram prog("../resource/vs.vert", "../resource/fs.frag");
    Scene scene;
    MeshAsset million;
    million.handle = loadObjMesh(grid);
    million.name = "million.obj";
    const MeshRef million_record = scene.meshes.add(million);
    std::remove(grid.c_str());
    if (!million.handle.valid()) {
        std::fprintf(stderr, "the grid did not load\n");
        return 1;
    }
    for (int i = 0; i < kObjects; ++i) {
        SceneObject object;
        object.mesh = million_record;
        object.name = million.name;
        object.translation = glm::vec3(-4.5f + static_cast<float>(i % 10), -2.0f + static_cast<float>(i / 10), 0.0f);
        object.rotation = glm::vec3(30.0f, static_cast<float>(i * 7), 0.0f);
        object.scale = glm::vec3(0.4f);
        object.color = glm::vec3(static_cast<float>(i % 3) / 2.0f, static_cast<float>(i % 5) / 4.0f, 0.6f);
        scene.addObject(object);
    }
    Editor state(scene);

    auto editorFrame = [&] {
        runFrame(window, prog, state);
        glFinish();
    };
    editorFrame(); // fonts, windows and caches
    std::vector<double> editor, bare;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < kFramesPerRound; ++i) editor.push_back(timeMilliseconds(editorFrame));
        for (int i = 0; i < kFramesPerRound; ++i)
            bare.push_back(timeMilliseconds([&] { bareFrame(window, prog, scene); }));
    }
    char detail[256];
    std::snprintf(detail, sizeof(detail),
                  "50 objects of a %u-triangle grid: editor frame %.0f ms (%s), the same draws alone %.0f ms (%s), "
                  "%d frames each",
                  million.handle.indexCount / 3, median(editor), rangeOf(editor, 0).c_str(), median(bare),
                  rangeOf(bare, 0).c_str(), kFramesPerRound * rounds);
    printGoal("Frame of 50 1M-triangle objects / its draws", median(editor) / median(bare), "<=", 1.1, detail,
              ratioSpread(editor, bare));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s open|frame DIR [rounds]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const std::string dir = argv[2];
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 0;
    if (mode == "open") return benchOpen(dir, rounds > 0 ? rounds : 5);
    if (mode == "frame") return benchFrame(dir, rounds > 0 ? rounds : 3);
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
