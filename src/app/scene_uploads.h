#pragma once

#include "app/running_load.h"
#include "scene/history.h"
#include "scene/scene.h"

// The last part of a load from the dialog: the data the reader handed back go into the GL
// a frame's share at a time, and once they are all in, the scene gets them, a new object
// for a mesh and the target object's texture for a texture, each one step of the history,
// and the load says so.

// This frame's share of load's upload; true once the load is over. GUI thread only, with
// the context current.
bool continueUpload(RunningLoad& load, Scene& scene, History& history);

// Makes the object of this identity show texture. The object may have gone meanwhile:
// then nothing changes.
void useTexture(Scene& scene, History& history, ObjectId object, const TextureRef& texture);

// Appends an object of mesh, named as its mesh; returns its identity.
ObjectId addObjectOfMesh(Scene& scene, History& history, const MeshRef& mesh);
