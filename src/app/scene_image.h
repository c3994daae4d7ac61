#pragma once

#include <string>

// "Save image": the next frame's scene, without the GUI, goes to path as a PNG.
void requestSceneImage(const std::string& path);

// Run by the frame between drawing the scene and drawing the GUI: reads the pending
// image's pixels from the back buffer, writes the file and says how that went.
void saveRequestedSceneImage(int width, int height);
