#pragma once

struct GLFWwindow;

// Counts the frames that reached the screen and shows the count on the window as the X
// property "_EDITOR_FRAME" (a CARDINAL). Whoever drives the editor from outside, such as
// the end-to-end tests, reads it to wait for the frame that shows their input instead of
// sleeping for a guessed time. Call once after each buffer swap; returns the frame's number.
unsigned long publishFrameNumber(GLFWwindow* window);

// Shows on the window whether a file is loading, as the X property "_EDITOR_LOADING" (a
// CARDINAL, 1 while a load runs, else 0), set only when it changes. Whoever drives the
// editor from outside waits on it for a load's end, which on a busy machine may take
// any number of frames. Call once after each buffer swap, after publishFrameNumber.
void publishLoadingState(GLFWwindow* window, bool loading);
