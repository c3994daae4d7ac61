#pragma once

#include "scene/scene.h"

// Releases the GL objects of every mesh and texture that no object of the scene uses any
// more (the built-ins stay), so a scene's files do not outlive it. Run by the frame after
// the GUI, which is where objects go. GUI thread only, with the context current.
void releaseUnusedAssets(Scene& scene);
