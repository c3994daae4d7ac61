#pragma once

struct GLFWwindow;

// Counts the frames that reached the screen and shows the count on the window as the X
// property "_EDITOR_FRAME" (a CARDINAL). Whoever drives the editor from outside, such as
// the end-to-end tests, reads it to wait for the frame that shows their input instead of
// sleeping for a guessed time. Call once after each buffer swap.
void publishFrameNumber(GLFWwindow* window);
