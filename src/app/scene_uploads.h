#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "app/running_load.h"
#include "scene/history.h"
#include "scene/scene.h"

// The last part of a load from the dialog: the data the reader handed back go into the GL
// a frame's share at a time, and once they are all in, the scene gets them, a new object
// for a mesh and the target object's texture for a texture, each one step of the history,
// and the load says so.

// A file's buffers are filled a piece at a time, a piece being one buffer or as many as
// fit in this together: a model of hundreds of megabytes in one go would stop the window
// for as long as the software GL takes to make all of its storage.
constexpr std::size_t kUploadPieceBytes = std::size_t{8} << 20;
// A frame fills pieces until it has spent this long on them. One piece a frame made a
// 300 MB model's upload last eight frames, most of that time spent drawing them; pieces
// for as long as a frame at 60 a second take keep the window moving as smoothly.
constexpr std::chrono::milliseconds kUploadTimePerFrame{16};

// Fills upload (a MeshUpload or a TextureUpload) for this frame; true once it is done.
template <class Upload>
bool uploadForAFrame(Upload& upload) {
    const auto deadline = std::chrono::steady_clock::now() + kUploadTimePerFrame;
    while (!upload.step(kUploadPieceBytes)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
    return true;
}

// This frame's share of load's upload; true once the load is over, with added the object
// a mesh load added. GUI thread only, with the context current.
bool continueUpload(RunningLoad& load, Scene& scene, History& history, ObjectId& added);

// The record of a mesh file read and uploaded, for the library: its bounds, its positions
// and triangles kept for picking (whose hierarchy is built from now on, off the GUI
// thread) and its model materials as parts.
MeshAsset uploadedMeshAsset(Scene& scene, const Mesh& mesh, LoadResult& data, const std::string& name,
                            const ResolvedFile& file);

// Makes the object of this identity show texture. The object may have gone meanwhile:
// then nothing changes.
void useTexture(Scene& scene, History& history, ObjectId object, const TextureRef& texture);

// Appends an object of mesh, named as its mesh; returns its identity.
ObjectId addObjectOfMesh(Scene& scene, History& history, const MeshRef& mesh);
