#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/load_job.h"
#include "formats/file_identity.h"
#include "scene/scene.h"

// A glTF model's objects in the scene: one object per mesh node, named from the node and
// placed by its transform, each mesh a record of its own shared by every node that shows
// it, its materials' base colours and textures as the record's parts. GUI thread only,
// with the context current.

// The mesh records of a model read by readGltfModelFile, its meshes already uploaded (one
// per read.gltf.meshes, in order), added to the scene's library; its images are uploaded
// here. file is the model's, name its file name.
std::vector<MeshRef> gltfMeshRecords(Scene& scene, LoadResult& read, const std::vector<Mesh>& meshes,
                                     const ResolvedFile& file, const std::string& name);

// Uploads the next of the model's meshes into uploaded, one a call: called once a frame, so
// a model of many big meshes does not hold the window for all of them at once. True once
// every mesh is in.
bool uploadNextGltfMesh(LoadResult& read, std::vector<Mesh>& uploaded);

// The model's objects, one per mesh node, of the records gltfMeshRecords made.
std::vector<SceneObject> gltfObjectsOf(const LoadResult& read, const std::vector<MeshRef>& records);

// Both of the above.
std::vector<SceneObject> gltfObjects(Scene& scene, LoadResult& read, const std::vector<Mesh>& meshes,
                                     const ResolvedFile& file, const std::string& name);

// "N objects, M triangles" and, when the model left some out, what.
std::string gltfSummary(const LoadResult& read);

// Warnings of the read (images that could not be decoded, primitives skipped), each a
// message naming the model.
void reportGltfWarnings(const std::string& path, const LoadResult& read);
