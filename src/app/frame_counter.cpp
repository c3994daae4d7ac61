#include "app/frame_counter.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The atom is looked up once per property: the lookup waits for the server's reply.
void setCardinal(GLFWwindow* window, Atom& property, const char* name, unsigned long value) {
    Display* display = glfwGetX11Display();
    if (display == nullptr) return;
    if (property == None) property = XInternAtom(display, name, False);
    XChangeProperty(display, glfwGetX11Window(window), property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XFlush(display);
}

} // namespace

unsigned long publishFrameNumber(GLFWwindow* window) {
    static unsigned long frames = 0;
    static Atom property = None;
    ++frames;
    // The request is queued behind the frame's own image on the same connection, so a
    // reader who sees number n also sees the picture of frame n or a later one.
    setCardinal(window, property, "_EDITOR_FRAME", frames);
    return frames;
}

void publishLoadingState(GLFWwindow* window, bool loading) {
    static int published = -1;
    static Atom property = None;
    if (published == static_cast<int>(loading)) return;
    published = static_cast<int>(loading);
    setCardinal(window, property, "_EDITOR_LOADING", loading ? 1 : 0);
}
