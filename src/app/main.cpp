// The scene editor: one window, a scene of meshes and a Dear ImGui control panel.

#include <cstdlib>
#include <iostream>
#include <string>

#include <fmt/format.h>
#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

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
    std::cerr << fmt::format("Error: {0}\n", description);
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
// user learns why a shape or the default texture does not show. Each records the file it
// came from, so choosing that file in the dialog gives the built-in again.
void loadBuiltInAssets() {
    const std::string texture_path = "../textures/sun.png";
    textureSources[0] = identifyFile(texture_path);
    textures[0] = loadTexture2D(texture_path);
    if (textures[0].id == 0) postMessage(MessageKind::Error, "Could not load the default texture " + texture_path);

    for (const PrimitiveAsset& primitive : kPrimitives) {
        const std::string path = std::string("../resource/") + primitive.fileName;
        meshSources[primitive.slot] = identifyFile(path);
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
    ShaderProgram prog("../resource/vs.vert", "../resource/fs.frag");
    fillNameTables();

    // Installed after the GUI back end's own, so the wheel zooms instead of scrolling.
    glfwSetCursorPosCallback(window, cursorPosCallback);
    glfwSetScrollCallback(window, scrollCallback);

    while (!glfwWindowShouldClose(window)) runFrame(window, prog);

    glfwDestroyWindow(window);
    glfwTerminate();
    exit(0);
}
