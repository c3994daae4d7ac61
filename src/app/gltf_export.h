#pragma once

#include <string>

#include "formats/gltf_writer.h"
#include "scene/scene.h"

// "Export glTF...": the whole scene as one binary glTF file, for other tools to read.
// Each object is a node with its own translation, rotation and scale, each distinct mesh
// is written once, each object's colour (or its model's materials) a material with its
// texture embedded. The meshes and textures are read back from the GL, which holds what
// was drawn; objects whose mesh did not load are left out and counted.

// What the scene comes to for writeGlb: meshes and images read back from the GL, which
// scene_data owns for as long as the result is used. GUI thread only, with the context
// current.
struct GltfExportData {
    GltfExportScene scene;
    std::vector<std::unique_ptr<ObjGeometry>> geometries;
    std::vector<std::unique_ptr<DecodedImage>> images;
    std::size_t leftOut = 0; // objects without a loaded mesh
};
GltfExportData gltfExportOf(const Scene& scene);

// Writes the scene to path atomically and says how it went in one message; true when
// written. GUI thread only, with the context current.
bool exportSceneGltf(const Scene& scene, const std::string& path);
