#include "app/ui/viewer_input.h"

#include <algorithm>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "formats/editor_constants.h"

namespace {
constexpr float kDegreesPerPixel = 0.1f;

bool shiftHeld(GLFWwindow* window) {
    return glfwGetKey(window, GLFW_KEY_LEFT_SHIFT) == GLFW_PRESS ||
           glfwGetKey(window, GLFW_KEY_RIGHT_SHIFT) == GLFW_PRESS;
}
} // namespace

bool guiWantsMouse() { return ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().WantCaptureMouse; }

void ViewerInput::scrolled(GLFWwindow* window, double x_offset, double y_offset) {
    // The GUI always hears the wheel; it scrolls only what lies under the pointer.
    if (guiScroll_ != nullptr) guiScroll_(window, x_offset, y_offset);
    if (guiWantsMouse()) return;
    float& fov = camera_.fov;
    if (fov >= kMinFov && fov <= kMaxFov) fov -= static_cast<float>(y_offset);
    if (fov <= kMinFov) fov = kMinFov;
    if (fov >= kMaxFov) fov = kMaxFov;
}

void ViewerInput::cursorMoved(GLFWwindow* window, double x, double y) {
    if (firstMouse) {
        lastX = static_cast<float>(x);
        lastY = static_cast<float>(y);
        firstMouse = false;
    }
    const glm::vec2 from(lastX, lastY);
    const glm::vec2 to(static_cast<float>(x), static_cast<float>(y));
    // Window y grows downwards, so moving up gives a positive dy.
    float dx = static_cast<float>(x - lastX);
    float dy = static_cast<float>(lastY - y);
    // Recorded on every event so that pressing the button later never makes a jump.
    lastX = static_cast<float>(x);
    lastY = static_cast<float>(y);
    dx *= kDegreesPerPixel;
    dy *= kDegreesPerPixel;
    if (!middleButtonDown) return;
    if (window != nullptr && shiftHeld(window)) {
        int width = 0;
        int height = 0;
        glfwGetWindowSize(window, &width, &height);
        if (width > 0 && height > 0)
            panCamera(camera_, from, to, glm::vec2(static_cast<float>(width), static_cast<float>(height)),
                      camera_.distance);
        return;
    }
    camera_.setOrbit(camera_.yaw + dx, std::clamp(camera_.pitch + dy, -kMaxPitch, kMaxPitch));
}

void ViewerInput::pollMiddleButton(GLFWwindow* window) {
    const bool down = glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_MIDDLE) == GLFW_PRESS;
    // Where the drag starts decides it; passing over the panel later does not stop it.
    if (down && !middleWasDown_) middlePressedOverScene_ = !guiWantsMouse();
    middleWasDown_ = down;
    middleButtonDown = down && middlePressedOverScene_;
}
