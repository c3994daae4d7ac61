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

#include "app/frame.h"
#include "scene/scene.h"
#include "bench_support.h"
#include "gl/shader_program.h"
#include "editor_gui.h"

namespace {

constexpr int kObjects = 50;
const char* const kShapes[] = {"sphere.obj", "cube.obj", "cylinder.obj", "torus.obj", "cone.obj"};

bool loadScene() {
    textures[0] = loadTexture2D("../textures/sun.png");
    textureNames[0] = "sun.png";
    textureCount = 1;
    for (int i = 0; i < 5; ++i) {
        meshes[i] = loadObjMesh(std::string("../resource/") + kShapes[i]);
        meshNames[i] = kShapes[i];
        if (meshes[i].indexCount == 0) return false;
    }
    meshCount = 5;
    // A 10 x 5 grid filling the view, each object turned a little differently.
    for (int i = 0; i < kObjects; ++i) {
        SceneObject& object = objects[i];
        object.meshId = i % 5 + 1;
        object.name = meshNames[i % 5];
        object.translation = glm::vec3(-4.5f + (i % 10), -2.0f + (i / 10), 0.0f);
        object.rotation = glm::vec3(i * 7.0f, i * 11.0f, 0.0f);
        object.scale = glm::vec3(0.4f);
        object.color = glm::vec3((i % 3) / 2.0f, (i % 5) / 4.0f, 0.6f);
        object.hasTexture = i % 2 == 0;
        object.textureId = object.hasTexture ? 1 : -1;
    }
    return textures[0].id != 0;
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
    if (!loadScene()) {
        std::fprintf(stderr, "could not load the built-in assets from ../resource and ../textures\n");
        return 1;
    }
    ShaderProgram prog("../resource/vs.vert", "../resource/fs.frag");

    objectCount = kObjects;
    const std::vector<double> real = timeFrames(frames, [&] { runFrame(window, prog); });
    objectCount = 0;
    const std::vector<double> realEmpty = timeFrames(frames, [&] { runFrame(window, prog); });

    if (gladLoadGL(nullDriverEntry) == 0) {
        std::fprintf(stderr, "could not swap in the null driver\n");
        return 1;
    }
    objectCount = kObjects;
    const std::vector<double> own = timeFrames(frames, [&] { renderFrame(window, prog); });

    const double frame = median(real), editor = median(own);
    char detail[256];
    std::snprintf(detail, sizeof(detail),
                  "editor CPU %.3f ms (%s) of a %.2f ms frame (%s); frame without the draws %.2f ms; %d frames",
                  editor, rangeOf(own, 3).c_str(), frame, rangeOf(real, 2).c_str(), median(realEmpty), frames);
    printGoal("4 editor CPU share of a 50-object frame", editor / frame, "<", 0.05, detail);
    return 0;
}
