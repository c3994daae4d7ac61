// How much of a frame with 50 objects (the five primitives in turn, every other one
// textured) is the editor's own CPU work rather than the GL driver's.
//
// Method: in a hidden 1000x800 window set up as the editor sets up its own, the real
// frame function (runFrame: input, scene, control panel, swap) runs with and without
// the 50 objects' draws, and the median frame is the frame a user gets. Then every GL
// entry point is swapped for one that returns at once (a null driver), and the frame's
// body runs again without the swap: what is left is the editor's own CPU time per frame
// (matrices, uniform look-ups, the control panel, Dear ImGui) with no GL work at all,
// the event poll included. The goal is that this stays under 5% of the real frame.
//
//   app_frame_bench [frames (200)]     run from build/bin, where ../resource is

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/editor.h"
#include "app/frame.h"
#include "scene/scene.h"
#include "bench_support.h"
#include "gl/shader_program.h"
#include "editor_gui.h"

namespace {

constexpr int kObjects = 50;
const char* const kShapes[] = {"sphere.obj", "cube.obj", "cylinder.obj", "torus.obj", "cone.obj"};

// The built-ins, kept as start-up keeps them, and 50 objects on them.
bool loadScene(Scene& scene, std::vector<SceneObject>& objects) {
    TextureAsset sun;
    sun.handle = loadTexture2D("../textures/sun.png");
    sun.name = "sun.png";
    sun.builtin = true;
    const TextureRef sun_record = scene.textures.add(sun);
    std::vector<MeshRef> shapes;
    for (int i = 0; i < 5; ++i) {
        MeshAsset shape;
        shape.handle = loadObjMesh(std::string("../resource/") + kShapes[i]);
        shape.name = kShapes[i];
        shape.builtin = true;
        shapes.push_back(scene.meshes.add(shape));
        if (!shape.handle.valid()) return false;
    }
    // A 10 x 5 grid filling the view, each object turned a little differently.
    objects.resize(kObjects);
    for (int i = 0; i < kObjects; ++i) {
        SceneObject& object = objects[static_cast<std::size_t>(i)];
        object.mesh = shapes[static_cast<std::size_t>(i % 5)];
        object.name = kShapes[i % 5];
        object.translation = glm::vec3(-4.5f + (i % 10), -2.0f + (i / 10), 0.0f);
        object.rotation = glm::vec3(i * 7.0f, i * 11.0f, 0.0f);
        object.scale = glm::vec3(0.4f);
        object.color = glm::vec3((i % 3) / 2.0f, (i % 5) / 4.0f, 0.6f);
        object.texture = i % 2 == 0 ? sun_record : nullptr;
    }
    return sun.handle.valid();
}

std::vector<double> timeFrames(int frames, const std::function<void()>& frame) {
    for (int i = 0; i < 10; ++i) frame(); // the first frames build fonts, windows and caches
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) times.push_back(timeMilliseconds(frame));
    return times;
}

// Every GL call lands here and returns 0 at once: a void function ignores the value,
// and glGetError's 0 is GL_NO_ERROR, so the error hook stays quiet.
std::uintptr_t nullGlEntry() { return 0; }

// glad works out the context's version and extensions through these three while it
// loads, so they stay real; state queries are cheap, and counting them as the editor's
// own time only makes the figure more conservative.
GLADapiproc nullDriverEntry(const char* name) {
    if (std::strcmp(name, "glGetString") == 0 || std::strcmp(name, "glGetStringi") == 0 ||
        std::strcmp(name, "glGetIntegerv") == 0)
        return glfwGetProcAddress(name);
    return reinterpret_cast<GLADapiproc>(&nullGlEntry);
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 200;
    GLFWwindow* window = hiddenGlWindow();
    initGuiAsTheEditorDoes(window);
    Scene scene;
    std::vector<SceneObject> objects;
    if (!loadScene(scene, objects)) {
        std::fprintf(stderr, "could not load the built-in assets from ../resource and ../textures\n");
        return 1;
    }
    ShaderProgram prog("../resource/vs.vert", "../resource/fs.frag");
    Editor state(scene);

    for (const SceneObject& object : objects) scene.addObject(object);
    const std::vector<double> real = timeFrames(frames, [&] { runFrame(window, prog, state); });
    scene.clearObjects();
    const std::vector<double> realEmpty = timeFrames(frames, [&] { runFrame(window, prog, state); });

    if (gladLoadGL(nullDriverEntry) == 0) {
        std::fprintf(stderr, "could not swap in the null driver\n");
        return 1;
    }
    for (const SceneObject& object : objects) scene.addObject(object);
    const std::vector<double> own = timeFrames(frames, [&] { renderFrame(window, prog, state); });

    const double frame = median(real), editor = median(own);
    char detail[256];
    std::snprintf(detail, sizeof(detail),
                  "editor CPU %.3f ms (%s) of a %.2f ms frame (%s); frame without the draws %.2f ms; %d frames", editor,
                  rangeOf(own, 3).c_str(), frame, rangeOf(real, 2).c_str(), median(realEmpty), frames);
    printGoal("4 editor CPU share of a 50-object frame", editor / frame, "<", 0.05, detail, ratioSpread(own, real));
    return 0;
}
