#pragma once

// Builds and renders one frame of the GUI over the scene.
void drawControlPanel();
