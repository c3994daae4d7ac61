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

// Shows on the window that frames are being drawn: the X property "_EDITOR_IDLE" (a
// CARDINAL) goes to 0, set only when it changes. Call once after each buffer swap, before
// publishFrameNumber.
void publishDrawing(GLFWwindow* window);

// The number whoever drives the editor last wrote into the window's X property
// "_EDITOR_INPUT_MARK" (a CARDINAL), 0 while none was, and whether any event waits to be
// taken in. The X server is asked, so every event sent to the window before that write has
// reached this process by then: with none waiting, all of them have been handled.
struct InputMark {
    unsigned long value = 0;
    bool eventsWaiting = false;
};
InputMark readInputMark(GLFWwindow* window);

// Shows on the window that the loop waits with nothing left to draw, and has taken in and
// drawn everything sent before the input mark it read: "_EDITOR_IDLE" goes to 1 and
// "_EDITOR_IDLE_MARK" (a CARDINAL) to mark, each set only when it changes. Whoever drives
// the editor writes a new mark after its input and waits for it to come back here, which
// tells a window showing the input's effect from one that has not yet seen the input.
void publishIdle(GLFWwindow* window, unsigned long mark);
