#pragma once

struct Editor;

// The panel's widgets, inside an already started Dear ImGui frame: the top rows, then one
// block per object, and the messages window. The panel changes the scene and the camera
// directly and only records requests that need a file, which the frame serves.
void buildControlPanel(Editor& editor);
