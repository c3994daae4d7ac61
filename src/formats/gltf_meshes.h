#pragma once

// A glTF mesh's triangle primitives made into one geometry for the editor. Part of the
// glTF reader (gltf_reader.h).

#include <cstdint>
#include <string>
#include <vector>

#include "formats/gltf_scene.h"
#include "formats/gltf_tinygltf.h"

namespace gltf_reader {

// What building a mesh came to: Read, or why not (Invalid, Refused) in words.
struct MeshVerdict {
    GltfStatus status = GltfStatus::Read;
    std::string detail;
};

// Builds glTF mesh index of model into mesh: every primitive of mode TRIANGLES with
// positions, their indices checked against their vertices (no indices: in order), their
// normals computed as for OBJ files when absent (or not finite) and compute_normals is
// set, their texture coordinates or zeros. Primitives that share their attribute
// accessors and have normals share their vertices. What it skips is counted in
// skipped; bytes_left is the memory the meshes may still take, and shrinks by what this
// one takes.
MeshVerdict buildMesh(const tinygltf::Model& model, int index, bool compute_normals, std::uint64_t& bytes_left,
                      GltfMesh& mesh, GltfSkipped& skipped, std::vector<std::string>& warnings);

} // namespace gltf_reader
