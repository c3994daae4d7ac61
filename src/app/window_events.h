#pragma once

#include <functional>

#include <GLFW/glfw3.h>

#include "app/redraw_policy.h"
#include "app/ui/viewer_input.h"

// What the window's callbacks reach: the window's user pointer points at it, so it must
// outlive the window's events.
struct WindowEvents {
    ViewerInput* viewer = nullptr;
    // Told of every event that may change what the window shows, so the loop draws again.
    RedrawPolicy* redraw = nullptr;
    // Files dropped on the window, as GLFW gives them.
    std::function<void(int count, const char** paths)> filesDropped;
    // The window's close button, or the window manager's close: true lets the window
    // close now; false keeps it open (the editor asks the user first).
    std::function<bool()> closing;
    // Kept from the window system's notices rather than asked for every frame, which would
    // cost a round trip to the X server each time.
    bool iconified = false;
    // The GUI back end's own callbacks, which ours replace and hand each event to first.
    GLFWkeyfun guiKey = nullptr;
    GLFWcharfun guiChar = nullptr;
    GLFWmousebuttonfun guiMouseButton = nullptr;
    GLFWcursorenterfun guiCursorEnter = nullptr;
    GLFWwindowfocusfun guiFocus = nullptr;
};

// Points the window's user pointer at events and installs the callbacks of every input,
// of resizes, exposes, drops, minimising and requests to close. Call after the GUI back
// end has installed its own: the callbacks that replace one of them hand every event to
// it first.
void installWindowEvents(GLFWwindow* window, WindowEvents& events);
