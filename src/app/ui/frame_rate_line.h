#pragma once

class RedrawPolicy;

// The panel's frame rate line: the mean time of the frames drawn one after another, or
// "idle" on the frame after which the loop waits, so a still window never shows a figure
// that stopped being true when the drawing stopped.
void drawFrameRateLine(const RedrawPolicy& redraw);
