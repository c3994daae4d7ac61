/*
 * Translates material groups and texture options into the editor's terms, working only on data
 * already in memory.
 */
#include "formats/obj_materials.h"

std::vector<ObjMaterialPart> materialParts(const std::vector<ObjMaterialGroup>& groups,
                                           const MaterialLibraries& libraries) {
    std::vector<ObjMaterialPart> parts;
    bool any_defined = false;
    parts.reserve(groups.size());
    for (const ObjMaterialGroup& group : groups) {
        ObjMaterialPart part;
        part.firstIndex = group.firstIndex;
        part.indexCount = group.indexCount;
        if (const MtlMaterial* material = libraries.find(group.material)) {
            // The subtraction relies on find pointing into libraries.materials itself.
            part.material = static_cast<int>(material - libraries.materials.data());
            any_defined = true;
        }
        parts.push_back(part);
    }
    if (!any_defined) parts.clear();
    return parts;
}

// With s = 2 and o = 0.25 the v offset is -1.25, so t = 0.5 reads -0.25, just as 1 - (0.5 * 2 +
// 0.25) does.
TexturePlacement texturePlacement(const MtlTextureOptions& options) {
    TexturePlacement placement;
    placement.scale = options.scale;
    // The image row the OBJ's v reads is 1 - (v * s + o); with t = 1 - v that is
    // t * s + (1 - s - o).
    placement.offset = glm::vec2(options.offset.x, 1.0f - options.scale.y - options.offset.y);
    return placement;
}

void flipTexcoordRows(std::vector<float>& texcoords) {
    // v sits at the odd places of the u, v pairs; a second call would undo the first.
    for (std::size_t i = 1; i < texcoords.size(); i += 2) texcoords[i] = 1.0f - texcoords[i];
}
