#include "app/ui/viewer_input.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "scene/scene.h"

namespace {
constexpr float kMinFov = 1.0f;
constexpr float kMaxFov = 150.0f;
constexpr float kMaxPitch = 89.0f;
constexpr float kDegreesPerPixel = 0.1f;

// The GUI back end's scroll callback, which feeds the wheel to Dear ImGui.
GLFWscrollfun guiScrollCallback = nullptr;
// Whether the middle button went down over the scene; a press over the GUI does not orbit
// for as long as it is held.
bool middlePressedOverScene = false;
bool middleWasDown = false;
} // namespace

void installViewerInput(GLFWwindow* window) {
    glfwSetCursorPosCallback(window, cursorPosCallback);
    guiScrollCallback = glfwSetScrollCallback(window, scrollCallback);
}

bool guiWantsMouse() { return ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().WantCaptureMouse; }

void scrollCallback(GLFWwindow* window, double x_offset, double y_offset) {
    // The GUI always hears the wheel; it scrolls only what lies under the pointer.
    if (guiScrollCallback != nullptr) guiScrollCallback(window, x_offset, y_offset);
    if (guiWantsMouse()) return;
    if (fov >= kMinFov && fov <= kMaxFov) fov -= static_cast<float>(y_offset);
    if (fov <= kMinFov) fov = kMinFov;
    if (fov >= kMaxFov) fov = kMaxFov;
}

void cursorPosCallback(GLFWwindow*, double x, double y) {
    if (firstMouse) {
        lastX = static_cast<float>(x);
        lastY = static_cast<float>(y);
        firstMouse = false;
    }
    // Window y grows downwards, so moving up gives a positive dy.
    float dx = static_cast<float>(x - lastX);
    float dy = static_cast<float>(lastY - y);
    // Recorded on every event so that pressing the button later never makes a jump.
    lastX = static_cast<float>(x);
    lastY = static_cast<float>(y);
    dx *= kDegreesPerPixel;
    dy *= kDegreesPerPixel;
    if (!middleButtonDown) return;

    yaw += dx;
    pitch += dy;
    if (pitch > kMaxPitch) pitch = kMaxPitch;
    if (pitch < -kMaxPitch) pitch = -kMaxPitch;
    sceneRotation.x = -pitch;
    sceneRotation.y = yaw;
}

void pollMiddleButton(GLFWwindow* window) {
    const bool down = glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_MIDDLE) == GLFW_PRESS;
    // Where the drag starts decides it; passing over the panel later does not stop it.
    if (down && !middleWasDown) middlePressedOverScene = !guiWantsMouse();
    middleWasDown = down;
    middleButtonDown = down && middlePressedOverScene;
}
