#include "app/frame_counter.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

void publishFrameNumber(GLFWwindow* window) {
    static unsigned long frames = 0;
    Display* display = glfwGetX11Display();
    if (display == nullptr) return;
    static const Atom property = XInternAtom(display, "_EDITOR_FRAME", False);
    ++frames;
    // The request is queued behind the frame's own image on the same connection, so a
    // reader who sees number n also sees the picture of frame n or a later one.
    XChangeProperty(display, glfwGetX11Window(window), property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&frames), 1);
    XFlush(display);
}
