// The scene editor: one window, a scene of meshes and a Dear ImGui control panel.

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include <fmt/format.h>
#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "app/file_requests.h"
#include "app/frame.h"
#include "app/messages.h"
#include "app/scene.h"
#include "app/viewer_input.h"
#include "gpu/gl_loader.h"
#include "shader/shader_program.h"

namespace {

struct PrimitiveAsset {
    int slot;
    const char* fileName;
};

// Loading order of the built-in shapes; the slots follow the control panel's list.
const PrimitiveAsset kPrimitives[] = {
    {0, "sphere.obj"}, {4, "cone.obj"}, {1, "cube.obj"}, {2, "cylinder.obj"}, {3, "torus.obj"},
};
const char* const kPrimitiveNames[] = {"sphere.obj", "cube.obj", "cylinder.obj", "torus.obj", "cone.obj"};

void errorCallback(int, const char* description) {
    postMessage(MessageKind::Error, fmt::format("Error: {0}", description));
}

// The shader's failure text goes to standard error exactly as before, and to the window
// as one message without its trailing line break.
void reportShaderFailure(const std::string& text) {
    std::cerr << text;
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    postedMessages().add(MessageKind::Error, line, std::chrono::system_clock::now());
}

GLFWwindow* createWindow() {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    return glfwCreateWindow(1000, 800, "Simple example", nullptr, nullptr);
}

void initGui(GLFWwindow* window) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 330");
    ImGui::StyleColorsDark();
}

// The loaders stay silent; a missing or broken built-in asset is reported here so the
// user learns why a shape or the default texture does not show.
void loadBuiltInAssets() {
    const std::string texture_path = "../textures/sun.png";
    textures[0] = loadTexture2D(texture_path);
    if (textures[0].id == 0) postMessage(MessageKind::Error, "Could not load the default texture " + texture_path);

    for (const PrimitiveAsset& primitive : kPrimitives) {
        const std::string path = std::string("../resource/") + primitive.fileName;
        meshes[primitive.slot] = loadObjMesh(path);
        if (meshes[primitive.slot].indexCount == 0) postMessage(MessageKind::Error, "Could not load the mesh " + path);
    }
}

void fillNameTables() {
    textureNames[0] = "sun.png";
    for (int i = 0; i < 5; ++i) meshNames[i] = kPrimitiveNames[i];
    meshCount = 5;
    textureCount = 1;
}

} // namespace

int main() {
    glfwSetErrorCallback(errorCallback);
    if (!glfwInit()) exit(1);

    GLFWwindow* window = createWindow();
    if (window == nullptr) {
        glfwTerminate();
        exit(1);
    }
    glfwMakeContextCurrent(window);
    if (!loadGlFunctions()) exit(1);

    initGui(window);
    loadBuiltInAssets();
    setShaderFailureReporter(reportShaderFailure);
    ShaderProgram prog("../resource/vs.vert", "../resource/fs.frag");
    fillNameTables();

    // Installed after the GUI back end's own, so the wheel zooms instead of scrolling.
    glfwSetCursorPosCallback(window, cursorPosCallback);
    glfwSetScrollCallback(window, scrollCallback);

    while (!glfwWindowShouldClose(window)) runFrame(window, prog);

    // The window goes at once; a load still running is cancelled and its thread joined,
    // which takes at most one chunk of its file.
    glfwHideWindow(window);
    stopLoading();
    glfwDestroyWindow(window);
    glfwTerminate();
    exit(0);
}
