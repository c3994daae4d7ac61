// How an OBJ model's material groups take the materials its libraries define, and where
// a material's texture lies once texture coordinates count from the image's first row.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/obj_materials.h"

namespace {

MaterialLibraries libraryOf(const std::string& text) {
    MaterialLibraries libraries;
    readMaterialLibraryText(text, "", "test.mtl", libraries);
    return libraries;
}

TEST(ObjMaterials, EachGroupTakesTheMaterialOfItsNameAndAModelWithoutAnyStaysWhole) {
    const MaterialLibraries libraries = libraryOf("newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n");
    using Parts = std::vector<ObjMaterialPart>;
    const struct {
        const char* name;
        std::vector<ObjMaterialGroup> groups;
        Parts parts;
    } rows[] = {
        {"two materials, in the groups' order", {{"blue", 0, 3}, {"red", 3, 6}}, Parts{{0, 3, 1}, {3, 6, 0}}},
        // A name no library defines keeps its run, to be drawn in the object's colour.
        {"an undefined name among them",
         {{"", 0, 3}, {"red", 3, 3}, {"green", 6, 3}},
         Parts{{0, 3, -1}, {3, 3, 0}, {6, 3, -1}}},
        {"blanks about a name", {{" red\t", 0, 3}}, Parts{{0, 3, 0}}},
        {"no name defined: drawn whole", {{"green", 0, 3}, {"", 3, 3}}, Parts{}},
        {"no groups", {}, Parts{}},
    };
    for (const auto& row : rows) EXPECT_EQ(row.parts, materialParts(row.groups, libraries)) << row.name;
    EXPECT_EQ(Parts{}, materialParts({{"red", 0, 3}}, MaterialLibraries{})) << "no libraries read";
}

// A texture coordinate (u, t) with t = 1 - v must reach the image row the OBJ's own
// (u, v), moved by -s and -o, reaches: 1 - (v * s + o).
TEST(ObjMaterials, TextureOptionsPlaceTheTextureAsTheyDoInObjCoordinates) {
    const struct {
        glm::vec2 scale;
        glm::vec2 offset;
    } rows[] = {{{1, 1}, {0, 0}}, {{2, 3}, {0, 0}}, {{1, 1}, {0.25f, 0.5f}}, {{0.5f, 4}, {-0.1f, 0.3f}}};
    for (const auto& row : rows) {
        MtlTextureOptions options;
        options.scale = row.scale;
        options.offset = row.offset;
        const TexturePlacement placement = texturePlacement(options);
        for (const glm::vec2 uv : {glm::vec2(0, 0), glm::vec2(1, 1), glm::vec2(0.3f, 0.8f)}) {
            std::vector<float> texcoords = {uv.x, uv.y};
            flipTexcoordRows(texcoords);
            const glm::vec2 read = glm::vec2(texcoords[0], texcoords[1]) * placement.scale + placement.offset;
            EXPECT_FLOAT_EQ(uv.x * row.scale.x + row.offset.x, read.x);
            EXPECT_FLOAT_EQ(1.0f - (uv.y * row.scale.y + row.offset.y), read.y)
                << "scale " << row.scale.y << " offset " << row.offset.y << " v " << uv.y;
        }
    }
}

} // namespace
