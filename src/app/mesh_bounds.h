#pragma once

#include "gl/mesh.h"
#include "scene/scene.h"
#include "scene/view.h"

// The box around a mesh's positions, read back from its position buffer; empty for a
// mesh without geometry. Needs the GL context.
Bounds meshBounds(const Mesh& mesh);

// The box around every object of the scene as placed, with its meshes' boxes read back.
Bounds sceneBounds(const Scene& scene);

// "Fit view": aims the camera at the scene's box and moves it so the box fills about 80%
// of the view at the current zoom and orbit. Changes nothing for an empty scene or a
// minimised window.
void fitViewToObjects(const Scene& scene, Camera& camera, float aspect);
