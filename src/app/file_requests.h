#pragma once

#include <string>

// Serves the control panel's requests that need a file: loading a mesh or a texture,
// opening or saving a scene, saving an image. Shows the file dialog while one is pending
// (each request's own extension offered first: ".obj" for meshes, ".png" for textures
// and images, ".json" for scenes) and, when the user closes it, serves
// the request. For meshes and textures it reuses a loaded one of the same file name or
// loads the file. A file that cannot be used is reported and changes nothing. Runs
// inside the GUI frame, once per frame. Dismissing the dialog changes nothing.
void handleFileDialog();

// True while a request waits or the dialog is open; the panel's buttons that open the
// dialog wait until then, so one opening serves one request.
bool fileRequestPending();

// Loads the file at path into a new slot of the mesh or texture table, recording its
// name and source path; returns the 0-based slot, or -1 after saying why the file cannot
// be used or the table is full. Used by the dialog and by scene files alike.
int loadMeshFile(const std::string& path);
int loadTextureFile(const std::string& path);

// The absolute, resolved form of path that the tables record as a file's source.
std::string sourcePathOf(const std::string& path);
