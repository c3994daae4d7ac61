#pragma once

#include <GLFW/glfw3.h>

#include "scene/view.h"

// Mouse gestures on the scene: the wheel zooms (field of view within [1, 150] degrees),
// moving the mouse with the middle button held orbits the whole scene, and with Shift
// held too pans it. Over a window
// of the GUI the wheel and a middle drag starting there belong to the GUI instead.
class ViewerInput {
public:
    explicit ViewerInput(Camera& camera) : camera_(camera) {}

    // The GUI back end's scroll callback, which feeds the wheel to Dear ImGui; every
    // wheel event goes to it first.
    void passScrollTo(GLFWscrollfun gui_scroll) { guiScroll_ = gui_scroll; }

    void scrolled(GLFWwindow* window, double x_offset, double y_offset);
    // With the middle button held over the scene: orbits, or with Shift pans (the point
    // looked at moves with the pointer). window may be null (no pan then).
    void cursorMoved(GLFWwindow* window, double x, double y);
    // Called once per frame before the event poll.
    void pollMiddleButton(GLFWwindow* window);

    // The last cursor position seen, and whether one has been seen yet.
    float lastX = 500.0f;
    float lastY = 400.0f;
    bool firstMouse = true;
    // Whether the middle button is down on a drag that began over the scene.
    bool middleButtonDown = false;

private:
    Camera& camera_;
    GLFWscrollfun guiScroll_ = nullptr;
    // Whether the middle button went down over the scene; a press over the GUI does not
    // orbit for as long as it is held.
    bool middlePressedOverScene_ = false;
    bool middleWasDown_ = false;
};

// True while Dear ImGui wants the mouse (it is over one of its windows, or a drag began
// there); false without a GUI context.
bool guiWantsMouse();
