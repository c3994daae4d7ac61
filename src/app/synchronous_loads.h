#pragma once

#include <vector>

#include "formats/file_identity.h"
#include "scene/scene.h"

// Loads that finish in the frame that asks for them, for scene files and file arguments:
// they need every file's record before the objects that use it can be made. GUI thread
// only: the upload needs the GL context.

// Whether a load that works says so in a line of its own ("Loaded <name>: ..."): a file
// given alone does; the files of a scene do not, the scene sums them up in one line.
enum class LoadedLine { Said, Unsaid };

// Loads the file into a new record of the scene's mesh or texture library, recording its
// name, its identity and its source path; returns the record, or null after saying why
// the file cannot be used.
MeshRef loadMeshFile(Scene& scene, const ResolvedFile& file, LoadedLine line = LoadedLine::Unsaid);
TextureRef loadTextureFile(Scene& scene, const ResolvedFile& file, LoadedLine line = LoadedLine::Unsaid);

// The objects of the glTF model file (gltf_import.h), its meshes and textures uploaded
// into the scene's libraries; none after saying why the file cannot be used.
std::vector<SceneObject> loadGltfObjects(Scene& scene, const ResolvedFile& file, LoadedLine line = LoadedLine::Unsaid);

// The mesh records of the glTF model file, one per mesh its nodes use, in the file's
// order (what a scene file's "gltfMesh" counts); none after saying why the file cannot be
// used.
std::vector<MeshRef> loadGltfMeshes(Scene& scene, const ResolvedFile& file);
