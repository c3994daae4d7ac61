#pragma once

struct GLFWwindow;

// Mouse gestures on the scene: the wheel zooms (field of view within [1, 150] degrees)
// and moving the mouse with the middle button held orbits the whole scene.
void scrollCallback(GLFWwindow* window, double x_offset, double y_offset);
void cursorPosCallback(GLFWwindow* window, double x, double y);
// Called once per frame before the event poll.
void pollMiddleButton(GLFWwindow* window);
