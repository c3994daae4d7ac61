/*
 * Routes GLFW's plain function callbacks to the WindowEvents behind the window's user pointer,
 * which is therefore set before the callbacks are installed.
 */
#include "app/window_events.h"

#include <GLFW/glfw3.h>

namespace {

WindowEvents& eventsOf(GLFWwindow* window) { return *static_cast<WindowEvents*>(glfwGetWindowUserPointer(window)); }

void scrollCallback(GLFWwindow* window, double x_offset, double y_offset) {
    eventsOf(window).viewer->scrolled(window, x_offset, y_offset);
}

void cursorPosCallback(GLFWwindow* window, double x, double y) { eventsOf(window).viewer->cursorMoved(x, y); }

void dropCallback(GLFWwindow* window, int count, const char** paths) {
    WindowEvents& events = eventsOf(window);
    // An empty std::function would throw when called, so drops without a handler are ignored.
    if (events.filesDropped) events.filesDropped(count, paths);
}

void iconifyCallback(GLFWwindow* window, int iconified) { eventsOf(window).iconified = iconified == GLFW_TRUE; }

} // namespace

void installWindowEvents(GLFWwindow* window, WindowEvents& events) {
    glfwSetWindowUserPointer(window, &events);
    // The callback reports only changes, so the starting state is asked for once.
    events.iconified = glfwGetWindowAttrib(window, GLFW_ICONIFIED) == GLFW_TRUE;
    glfwSetCursorPosCallback(window, cursorPosCallback);
    // Setting a callback returns the one it replaces; a second install would make scrollCallback
    // forward to itself.
    events.viewer->passScrollTo(glfwSetScrollCallback(window, scrollCallback));
    glfwSetDropCallback(window, dropCallback);
    glfwSetWindowIconifyCallback(window, iconifyCallback);
}
