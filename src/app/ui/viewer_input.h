#pragma once

struct GLFWwindow;

// Mouse gestures on the scene: the wheel zooms (field of view within [1, 150] degrees)
// and moving the mouse with the middle button held orbits the whole scene. Over a window
// of the GUI the wheel and a middle drag starting there belong to the GUI instead.

// Installs the scroll and cursor callbacks. Call after the GUI back end has installed its
// own: the scroll callback hands every event to the one it replaces first.
void installViewerInput(GLFWwindow* window);

// True while Dear ImGui wants the mouse (it is over one of its windows, or a drag began
// there); false without a GUI context.
bool guiWantsMouse();

void scrollCallback(GLFWwindow* window, double x_offset, double y_offset);
void cursorPosCallback(GLFWwindow* window, double x, double y);
// Called once per frame before the event poll.
void pollMiddleButton(GLFWwindow* window);
