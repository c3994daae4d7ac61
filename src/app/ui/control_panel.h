#pragma once

// Builds and renders one frame of the GUI over the scene: starts the back ends' frame,
// builds the panel, renders.
void drawControlPanel();

// The panel's widgets alone, inside an already started Dear ImGui frame: the top rows,
// the file-request step, then one block per object. Kept apart from the back ends so it
// can run in a frame without a window.
void buildControlPanel();
