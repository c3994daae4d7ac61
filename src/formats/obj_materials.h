#pragma once

// How an OBJ model's material groups meet the materials its libraries define: which run
// of triangles takes which material, and where a material's texture lies on it. Pure
// data, no file is read here, so the rules are tested alone.

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

#include "formats/mtl_reader.h"
#include "formats/obj_geometry.h"

// One run of the model's triangles and the material that colours it.
struct ObjMaterialPart {
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    int material = -1; // into MaterialLibraries::materials; -1 for a name no library defines

    bool operator==(const ObjMaterialPart& other) const {
        return firstIndex == other.firstIndex && indexCount == other.indexCount && material == other.material;
    }
};

// The parts of a model, one per material group in order; empty when no group names a
// material the libraries define, so such a model is drawn as one as before.
std::vector<ObjMaterialPart> materialParts(const std::vector<ObjMaterialGroup>& groups,
                                           const MaterialLibraries& libraries);

// map_Kd's -s and -o as the editor's texture coordinates take them: the editor keeps
// (0, 0) at the image's first row (see flipTexcoordRows), while OBJ and MTL count v up
// from the image's last row, so the v scale stays and the v offset turns round.
struct TexturePlacement {
    glm::vec2 scale{1.0f, 1.0f};
    glm::vec2 offset{0.0f, 0.0f};
};
TexturePlacement texturePlacement(const MtlTextureOptions& options);

// Turns OBJ texture coordinates (v counted up from the image's last row) into the
// editor's (t counted down from its first, as images are stored and glTF has them):
// t = 1 - v. Applied once, when a file is read.
void flipTexcoordRows(std::vector<float>& texcoords);
