// A frame of 10,000 objects over 10 shared meshes and 5 textures: the editor's scene draw
// (drawScene: objects sharing a mesh and texture in one instanced draw) against the same
// objects drawn bare in a loop, one draw each with the same program, uniforms, textures
// and state, the leanest form of the editor's old loop (uniform locations looked up once,
// no program switch per object). Both clear, draw, swap and wait for the GL; frames of the
// two kinds alternate, a few of each per round.
//
//   app_many_objects_bench DIR [rounds (5)]     run from build/bin, where ../resource is
//       Writes five small grid models into DIR and removes them once loaded.

#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "app/frame.h"
#include "formats/obj_parser.h"
#include "bench_support.h"
#include "gl/shader_program.h"
#include "grid_obj.h"
#include "scene/scene.h"
#include "scene/view.h"

namespace {

constexpr int kColumns = 125;
constexpr int kRows = 80;
constexpr int kObjects = kColumns * kRows;
constexpr int kFramesPerRound = 3;
const char* const kShapes[] = {"sphere.obj", "cube.obj", "cylinder.obj", "torus.obj", "cone.obj"};
// Cells of the five grid models: 18 to 128 triangles, props beside the shapes' 2,000 or so.
const int kGridCells[] = {3, 4, 5, 6, 8};

Texture2D checker(unsigned seed) {
    constexpr unsigned kSide = 64;
    std::vector<unsigned char> pixels(kSide * kSide * 4);
    for (unsigned i = 0; i < kSide * kSide; ++i) {
        const bool dark = (i % kSide / 8 + i / kSide / 8) % 2 == 0;
        pixels[i * 4] = static_cast<unsigned char>(dark ? 40 * seed : 250);
        pixels[i * 4 + 1] = static_cast<unsigned char>(dark ? 90 : 200 - 30 * seed);
        pixels[i * 4 + 2] = static_cast<unsigned char>(dark ? 200 : 60);
        pixels[i * 4 + 3] = 255;
    }
    Texture2D texture(kSide, kSide, TextureFormat::RGBA8);
    glTextureSubImage2D(texture.id, 0, 0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return texture;
}

// The record of the model at path with the box of its positions, as a load makes it.
bool addMesh(Scene& scene, const std::string& path, const std::string& name) {
    ObjGeometry geometry = parseObjFile(path);
    MeshAsset entry;
    entry.bounds = boundsOfPositions(geometry.positions);
    entry.handle = uploadObjMesh(std::move(geometry));
    entry.name = name;
    scene.meshes.add(entry);
    return entry.handle.valid();
}

bool loadAssets(Scene& scene, const std::string& dir) {
    for (const char* shape : kShapes) {
        if (!addMesh(scene, std::string("../resource/") + shape, shape)) return false;
    }
    for (const int cells : kGridCells) {
        const std::string path = dir + "/props-" + std::to_string(cells) + ".obj";
        if (!writeGridObj(path, cells)) return false;
        const bool added = addMesh(scene, path, "props.obj");
        std::remove(path.c_str());
        if (!added) return false;
    }
    TextureAsset sun;
    sun.handle = loadTexture2D("../textures/sun.png");
    scene.textures.add(sun);
    for (unsigned i = 1; i < 5; ++i) {
        TextureAsset entry;
        entry.handle = checker(i);
        scene.textures.add(entry);
    }
    return sun.handle.valid();
}

// A grid filling the start view, every object turned its own way; every other one
// textured, the textures and meshes in turn.
void addObjects(Scene& scene) {
    for (int i = 0; i < kObjects; ++i) {
        SceneObject object;
        object.mesh = scene.meshes[i % 10];
        if (i % 2 == 0) object.texture = scene.textures[i / 2 % 5];
        object.translation = glm::vec3(-5.1f + 10.2f * static_cast<float>(i % kColumns) / (kColumns - 1),
                                       -4.0f + 8.0f * static_cast<float>(i / kColumns) / (kRows - 1), 0.0f);
        object.rotation = glm::vec3(static_cast<float>(i % 37) * 10.0f, static_cast<float>(i % 23) * 15.0f, 0.0f);
        object.scale = glm::vec3(0.04f);
        object.color = glm::vec3(static_cast<float>(i % 3) / 2.0f, static_cast<float>(i % 5) / 4.0f, 0.6f);
        scene.addObject(object);
    }
}

// The old loop with nothing of its own left: each object's uniforms, its texture and its
// draw, straight to the GL.
class BareLoop {
public:
    explicit BareLoop(ShaderProgram& prog)
        : prog_(prog), vp_(prog["vp"].location), model_(prog["model"].location),
          haveTexture_(prog["have_texture"].location), color_(prog["object_color"].location),
          instanced_(prog["instanced"].location), unit_(prog["text"].location) {}

    void draw(const Scene& scene, const Camera& camera, float aspect) {
        prog_.use();
        // The scene draw leaves the program drawing instances.
        glUniform1i(instanced_, 0);
        glUniform1i(unit_, 0);
        glActiveTexture(GL_TEXTURE0);
        const glm::mat4 vp = viewProjection(camera.fov, aspect, camera.lookAtPoint, camera.distance);
        glUniformMatrix4fv(vp_, 1, GL_FALSE, glm::value_ptr(vp));
        const glm::vec3 white(1.0f);
        for (const SceneObject& object : scene.objects()) {
            const glm::mat4 model = modelMatrix(object, camera.sceneRotation, camera.lookAtPoint);
            glUniformMatrix4fv(model_, 1, GL_FALSE, glm::value_ptr(model));
            glUniform1i(haveTexture_, object.textured() ? 1 : 0);
            if (object.textured()) glBindTexture(GL_TEXTURE_2D, object.texture->handle.id);
            glUniform3fv(color_, 1, glm::value_ptr(object.textured() ? white : object.color));
            object.mesh->handle.draw();
        }
    }

private:
    ShaderProgram& prog_;
    GLint vp_, model_, haveTexture_, color_, instanced_, unit_;
};

template <typename Draw>
double timeFrame(GLFWwindow* window, Draw draw) {
    return timeMilliseconds([&] {
        glViewport(0, 0, 1000, 800);
        glClearColor(0.0f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        draw();
        glDisable(GL_DEPTH_TEST);
        glfwSwapBuffers(window);
        glFinish();
    });
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [rounds]\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 5;
    GLFWwindow* window = hiddenGlWindow();
    Scene scene;
    if (!loadAssets(scene, argv[1])) {
        std::fprintf(stderr, "could not load the meshes and textures\n");
        return 1;
    }
    addObjects(scene);
    ShaderProgram prog("../resource/vs.vert", "../resource/fs.frag");
    if (!prog.valid()) {
        std::fprintf(stderr, "%s\n", prog.failure().c_str());
        return 1;
    }
    const Camera camera;
    const float aspect = 1.25f;
    BareLoop bare_loop(prog);
    const auto editor = [&] { drawScene(prog, aspect, scene, camera); };
    const auto bare = [&] { bare_loop.draw(scene, camera, aspect); };
    for (int i = 0; i < 2; ++i) { // shaders compiled for both ways, buffers made
        timeFrame(window, editor);
        timeFrame(window, bare);
    }
    std::vector<double> editor_times, bare_times;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < kFramesPerRound; ++i) editor_times.push_back(timeFrame(window, editor));
        for (int i = 0; i < kFramesPerRound; ++i) bare_times.push_back(timeFrame(window, bare));
    }
    char detail[256];
    std::snprintf(detail, sizeof(detail),
                  "%d objects, 10 meshes, 5 textures: editor's scene draw %.1f ms (%s), the bare loop %.1f ms (%s), "
                  "%d frames each",
                  kObjects, median(editor_times), rangeOf(editor_times).c_str(), median(bare_times),
                  rangeOf(bare_times).c_str(), rounds * kFramesPerRound);
    printGoal("Frame of 10,000 objects / bare draw loop", median(editor_times) / median(bare_times), "<=", 1.0, detail);
    return 0;
}
