#pragma once

#include <string>

#include "scene/scene.h"

// Loads that finish in the frame that asks for them, for scene files and file arguments:
// they need every file's library entry before the objects that use it can be made. GUI
// thread only: the upload needs the GL context.

// Whether a load that works says so in a line of its own ("Loaded <name>: ..."): a file
// given alone does; the files of a scene do not, the scene sums them up in one line.
enum class LoadedLine { Said, Unsaid };

// Loads the file at path into a new entry of the scene's mesh or texture library,
// recording its name, its source file and its path; returns the entry's index, or -1
// after saying why the file cannot be used.
int loadMeshFile(Scene& scene, const std::string& path, LoadedLine line = LoadedLine::Unsaid);
int loadTextureFile(Scene& scene, const std::string& path, LoadedLine line = LoadedLine::Unsaid);

// The absolute, resolved form of path that the libraries record as a file's reference.
std::string sourcePathOf(const std::string& path);
