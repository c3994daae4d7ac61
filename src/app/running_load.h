#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "app/load_job.h"
#include "formats/file_identity.h"
#include "gl/mesh.h"
#include "gl/texture.h"
#include "scene/scene.h"

enum class LoadKind { Mesh, Texture };

// The one load that may run: buttons stay disabled until it ends, so there is never a
// second. Its reader runs on the loader thread; then its data are uploaded over frames.
struct RunningLoad {
    LoadKind kind;
    // The file as it was when chosen, recorded with what it gives; its path as the dialog
    // gave it names it in the message lines.
    ResolvedFile file;
    std::string name;      // the file name, which the scene and the progress row use
    ObjectId targetObject; // texture loads: the object to texture
    std::chrono::steady_clock::time_point started;
    std::shared_ptr<LoadJob> job;
    // Once the reader is done: its data, and the mesh or texture upload under way.
    std::shared_ptr<LoadResult> data;
    std::unique_ptr<MeshUpload> upload;
    std::unique_ptr<TextureUpload> textureUpload;
    std::vector<Mesh> gltfMeshes; // a glTF model's meshes uploaded so far, one a frame
};
