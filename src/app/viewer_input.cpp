#include "app/viewer_input.h"

#include <GLFW/glfw3.h>

#include "app/scene.h"

namespace {
constexpr float kMinFov = 1.0f;
constexpr float kMaxFov = 150.0f;
constexpr float kMaxPitch = 89.0f;
constexpr float kDegreesPerPixel = 0.1f;
} // namespace

void scrollCallback(GLFWwindow*, double, double y_offset) {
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
    middleButtonDown = glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_MIDDLE) == GLFW_PRESS;
}
