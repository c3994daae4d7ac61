/*
 * Passes one window's GLFW events on to the viewer, the GUI back end and the editor's own
 * handlers. Each callback finds the shared WindowEvents through the window's user pointer, lets
 * the receiver act, and then tells the redraw policy, so the loop hears of an event after its
 * effect is in place.
 */
#include "app/window_events.h"

namespace {

// The pointer is used unchecked, which holds only once installWindowEvents has set it and while
// the WindowEvents lives.
WindowEvents& eventsOf(GLFWwindow* window) { return *static_cast<WindowEvents*>(glfwGetWindowUserPointer(window)); }

// Every event below may change what the window shows.
void redrawFor(WindowEvents& events) {
    if (events.redraw != nullptr) events.redraw->eventArrived();
}

// The GUI's scroll callback is not called from here: the viewer was given it at installation
// through passScrollTo.
void scrollCallback(GLFWwindow* window, double x_offset, double y_offset) {
    WindowEvents& events = eventsOf(window);
    events.viewer->scrolled(window, x_offset, y_offset);
    redrawFor(events);
}

void cursorPosCallback(GLFWwindow* window, double x, double y) {
    WindowEvents& events = eventsOf(window);
    events.viewer->cursorMoved(window, x, y);
    redrawFor(events);
}

void keyCallback(GLFWwindow* window, int key, int scancode, int action, int mods) {
    WindowEvents& events = eventsOf(window);
    // Null when no key callback was installed before ours; the other GUI callbacks are tested for
    // the same reason.
    if (events.guiKey != nullptr) events.guiKey(window, key, scancode, action, mods);
    redrawFor(events);
}

void charCallback(GLFWwindow* window, unsigned int codepoint) {
    WindowEvents& events = eventsOf(window);
    if (events.guiChar != nullptr) events.guiChar(window, codepoint);
    redrawFor(events);
}

void mouseButtonCallback(GLFWwindow* window, int button, int action, int mods) {
    WindowEvents& events = eventsOf(window);
    if (events.guiMouseButton != nullptr) events.guiMouseButton(window, button, action, mods);
    redrawFor(events);
}

void cursorEnterCallback(GLFWwindow* window, int entered) {
    WindowEvents& events = eventsOf(window);
    if (events.guiCursorEnter != nullptr) events.guiCursorEnter(window, entered);
    redrawFor(events);
}

void focusCallback(GLFWwindow* window, int focused) {
    WindowEvents& events = eventsOf(window);
    if (events.guiFocus != nullptr) events.guiFocus(window, focused);
    redrawFor(events);
}

void dropCallback(GLFWwindow* window, int count, const char** paths) {
    WindowEvents& events = eventsOf(window);
    // GLFW owns the paths and frees them once the callback returns, so a handler must copy what it
    // keeps.
    if (events.filesDropped) events.filesDropped(count, paths);
    redrawFor(events);
}

void iconifyCallback(GLFWwindow* window, int iconified) {
    WindowEvents& events = eventsOf(window);
    events.iconified = iconified == GLFW_TRUE;
    redrawFor(events);
}

// A new size, or the window system asking for the window's contents again (an expose).
void windowSizeCallback(GLFWwindow* window, int, int) { redrawFor(eventsOf(window)); }
void refreshCallback(GLFWwindow* window) { redrawFor(eventsOf(window)); }

// A request to close: refused while the editor asks first, and whatever the loop then
// shows instead of closing at once (the question) is drawn.
void closeCallback(GLFWwindow* window) {
    WindowEvents& events = eventsOf(window);
    // GLFW has already set the close flag when it calls this, so refusing means clearing it.
    // Without a closing handler the flag stands.
    if (events.closing && !events.closing()) glfwSetWindowShouldClose(window, GLFW_FALSE);
    redrawFor(events);
}

} // namespace

// Run this once per window: a second run would get these callbacks back as the GUI's, and each
// would then call itself without end.
void installWindowEvents(GLFWwindow* window, WindowEvents& events) {
    glfwSetWindowUserPointer(window, &events);
    // The iconify callback reports only changes, so the state at the start is asked for here.
    events.iconified = glfwGetWindowAttrib(window, GLFW_ICONIFIED) == GLFW_TRUE;
    glfwSetCursorPosCallback(window, cursorPosCallback);
    events.viewer->passScrollTo(glfwSetScrollCallback(window, scrollCallback));
    events.guiKey = glfwSetKeyCallback(window, keyCallback);
    events.guiChar = glfwSetCharCallback(window, charCallback);
    events.guiMouseButton = glfwSetMouseButtonCallback(window, mouseButtonCallback);
    events.guiCursorEnter = glfwSetCursorEnterCallback(window, cursorEnterCallback);
    events.guiFocus = glfwSetWindowFocusCallback(window, focusCallback);
    glfwSetDropCallback(window, dropCallback);
    glfwSetWindowIconifyCallback(window, iconifyCallback);
    glfwSetWindowSizeCallback(window, windowSizeCallback);
    // The framebuffer can change size while the window does not, as on a move to a monitor with
    // another scale. The callback ignores the sizes, so it serves both.
    glfwSetFramebufferSizeCallback(window, windowSizeCallback);
    glfwSetWindowRefreshCallback(window, refreshCallback);
    glfwSetWindowCloseCallback(window, closeCallback);
}
