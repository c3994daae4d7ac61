#pragma once

#include <functional>
#include <string>
#include <vector>

#include "formats/file_identity.h"
#include "formats/mtl_reader.h"
#include "formats/obj_materials.h"
#include "formats/texture_file.h"
#include "scene/scene.h"

// An OBJ model's own materials: read on the loader thread with the model (its material
// libraries, beside it, and the textures they name, each decoded once), then, on the GUI
// thread, their textures uploaded (or found in the texture library, when another object
// uses the same file) and the mesh's parts made.

// One texture the materials name.
struct MaterialTextureRead {
    ResolvedFile file;
    DecodedTexture image;
    std::string failure; // why there are no pixels; empty when decoded
    bool translucent = false;
};

struct ModelMaterialReads {
    MaterialLibraries libraries;
    std::vector<ObjMaterialPart> parts;        // empty: the model has no materials to draw with
    std::vector<MaterialTextureRead> textures; // each file once
    std::vector<int> textureOfMaterial;        // per material, into textures; -1 for none
};

// Loader thread: the libraries geometry names, read beside the model at obj_path, and
// their textures under limits. Nothing is read for a model without material groups;
// stop, asked between the files, ends the reading early.
ModelMaterialReads readModelMaterials(const std::string& obj_path, const ObjGeometry& geometry,
                                      const ImageLimits& limits, const std::function<bool()>& stop);

// GUI thread, with the context current: the mesh parts of what was read, its textures
// uploaded into the scene's texture library (or found there). Every library and texture
// that could not be used is a warning naming it and the model.
std::vector<MeshPart> modelMaterialParts(Scene& scene, ModelMaterialReads& reads, const std::string& model_path);
