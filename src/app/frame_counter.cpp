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

// The idle properties are set only when they change: each change wakes the editor's own
// event wait once, with a notice of it.
Atom idleProperty = None;
long publishedIdle = -1; // the last value set; -1 before the first
long publishedIdleMark = -1;

void setCardinalOnChange(GLFWwindow* window, Atom& property, const char* name, long& published, long value) {
    if (published == value) return;
    published = value;
    setCardinal(window, property, name, static_cast<unsigned long>(value));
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

void publishDrawing(GLFWwindow* window) { setCardinalOnChange(window, idleProperty, "_EDITOR_IDLE", publishedIdle, 0); }

InputMark readInputMark(GLFWwindow* window) {
    static Atom property = None;
    InputMark mark;
    Display* display = glfwGetX11Display();
    if (display == nullptr) return mark;
    if (property == None) property = XInternAtom(display, "_EDITOR_INPUT_MARK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long bytes_after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, glfwGetX11Window(window), property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &bytes_after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 1) {
        // Xlib hands 32-bit items back as longs.
        mark.value = static_cast<unsigned long>(*reinterpret_cast<const long*>(data));
    }
    if (data != nullptr) XFree(data);
    // Events that came in before the reply are queued now; they are left for the event
    // poll, and a mark written after this read wakes the wait that follows.
    mark.eventsWaiting = XPending(display) > 0;
    return mark;
}

void publishIdle(GLFWwindow* window, unsigned long mark) {
    static Atom markProperty = None;
    setCardinalOnChange(window, idleProperty, "_EDITOR_IDLE", publishedIdle, 1);
    setCardinalOnChange(window, markProperty, "_EDITOR_IDLE_MARK", publishedIdleMark, static_cast<long>(mark));
}
