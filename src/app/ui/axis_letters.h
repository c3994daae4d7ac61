#pragma once

struct Editor;

// The letters X, Y and Z at the tips of the axis indicator's arrows (app/view_overlays),
// in each axis's colour, behind every window of the GUI; none while the indicator is
// hidden. Inside an already started Dear ImGui frame.
void drawAxisLetters(const Editor& editor);
