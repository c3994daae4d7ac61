#pragma once

#include <functional>

#include "app/ui/viewer_input.h"

struct GLFWwindow;

// What the window's callbacks reach: the window's user pointer points at it, so it must
// outlive the window's events.
struct WindowEvents {
    ViewerInput* viewer = nullptr;
    // Files dropped on the window, as GLFW gives them.
    std::function<void(int count, const char** paths)> filesDropped;
    // Kept from the window system's notices rather than asked for every frame, which would
    // cost a round trip to the X server each time.
    bool iconified = false;
};

// Points the window's user pointer at events and installs the cursor, scroll, drop and
// iconify callbacks. Call after the GUI back end has installed its own: the scroll
// callback hands every event to the one it replaces first.
void installWindowEvents(GLFWwindow* window, WindowEvents& events);
