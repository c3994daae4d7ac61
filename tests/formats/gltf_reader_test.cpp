// The glTF reader on files the tests write: which nodes become objects and where, how a
// mesh's primitives become one geometry, and what materials and images give.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "formats/gltf_reader.h"
#include "gltf_fixtures.h"
#include "jpeg_fixtures.h"
#include "png_fixtures.h"
#include "temp_file.h"

namespace {

// The component type codes that glTF accessors carry. They are the same numbers as OpenGL's type
// enums and are written out because no GL header is included here.
constexpr int kUnsignedByte = 5121;
constexpr int kUnsignedShort = 5123;
constexpr int kFloat = 5126;

::testing::AssertionResult near(const glm::vec3& expected, const glm::vec3& actual, float tolerance = 1e-4f) {
    // The tolerance holds per component, not for the distance. A NaN in either vector fails, since
    // a comparison with NaN is false.
    if (glm::all(glm::lessThanEqual(glm::abs(expected - actual), glm::vec3(tolerance))))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected (" << expected.x << ", " << expected.y << ", " << expected.z
                                         << ") got (" << actual.x << ", " << actual.y << ", " << actual.z << ")";
}

// Keeps the order of scene.objects, so a comparison with an expected list checks the order of the
// objects as well as their names.
std::vector<std::string> namesOf(const GltfScene& scene) {
    std::vector<std::string> names;
    for (const GltfObject& object : scene.objects) names.push_back(object.name);
    return names;
}

// A triangle named "tri" under a scaled, moved parent, a mesh two levels down a matrix
// node, and a decoy in another scene.
GltfFixture nodeTree() {
    // Nodes are referred to by the order of the addNode calls below: 0 is the parent, 1 the turned
    // triangle, 2 the matrix node, 3 the mesh under it and 4 the decoy. Adding a node in between
    // shifts the numbers in "children" and in "scenes".
    GltfFixture gltf;
    const int triangle = gltf.addAccessor(gltf.addFloats({0, 0, 0, 1, 0, 0, 0, 1, 0}), kFloat, 3, "VEC3");
    // The -1 means no index accessor. Both meshes use the same positions; the first gets a name
    // and the second stays unnamed, which is why its object is expected to be called "node 3"
    // after its node's index.
    gltf.addMesh(triangle, -1);
    gltf.json["meshes"][0]["name"] = "tri";
    gltf.addMesh(triangle, -1);
    // A quaternion (x, y, z, w) for an angle a about z is (0, 0, sin(a/2), cos(a/2)). For 90
    // degrees both are sin 45 = sqrt(0.5), about 0.7071.
    const double half = std::sqrt(0.5);
    gltf.addNode({{"name", "parent"}, {"translation", {10, 0, 0}}, {"scale", {2, 2, 2}}, {"children", {1, 2}}});
    gltf.addNode({{"mesh", 0}, {"rotation", {0, 0, half, half}}}); // a quarter turn about z
    // glTF matrices are stored column by column, so the last four numbers are the translation (0,
    // 5, 0), not a bottom row.
    gltf.addNode({{"matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1}}, {"children", {3}}});
    gltf.addNode({{"mesh", 1}});
    gltf.addNode({{"name", "decoy"}, {"mesh", 0}});
    // Scene 0 holds the decoy and scene 1 the real tree, with scene 1 as the default. A reader
    // that ignored "scene" and took the first would return the decoy.
    gltf.json["scenes"] = {{{"nodes", {4}}}, {{"nodes", {0}}}};
    gltf.json["scene"] = 1;
    return gltf;
}

TEST(GltfReader, ReadsTheDefaultSceneAsObjectsWithTheirParentsTransformsApplied) {
    const GltfFixture gltf = nodeTree();
    const Bytes glb = gltf.glb();
    const GltfScene scene = readGltf(glb.data(), glb.size(), "");
    ASSERT_EQ(GltfStatus::Read, scene.status) << describeGltfFailure(scene);
    // The parent and the matrix node have no mesh and so give no object of their own; they show up
    // just in the transforms of the two below them. The first object's node has no name and takes
    // its mesh's.
    ASSERT_EQ((std::vector<std::string>{"tri", "node 3"}), namesOf(scene));
    const GltfObject& tri = scene.objects[0];
    EXPECT_TRUE(near({10, 0, 0}, tri.transform.translation));
    // The angle has been through a quaternion, a matrix and back to degrees, so it gets a wider
    // tolerance than the lengths.
    EXPECT_TRUE(near({0, 0, 90}, tri.transform.rotationDegrees, 1e-3f));
    EXPECT_TRUE(near({2, 2, 2}, tri.transform.scale));
    // The parent's scale is the same on all three axes, so turning the child beneath it cannot
    // shear it.
    EXPECT_FALSE(tri.transform.sheared);
    // The triangle's corner (1, 0, 0): turned to (0, 1, 0), doubled, moved.
    EXPECT_TRUE(near({10, 2, 0}, glm::vec3(tri.world * glm::vec4(1, 0, 0, 1))));
    const GltfObject& deep = scene.objects[1];
    // The matrix node moves by 5 along y inside a parent that doubles and then moves by 10 along
    // x: (0, 5, 0) becomes (0, 10, 0), then (10, 10, 0).
    EXPECT_TRUE(near({10, 10, 0}, deep.transform.translation));
    EXPECT_TRUE(near({2, 2, 2}, deep.transform.scale));
    // Two meshes, built once each.
    EXPECT_EQ(2u, scene.meshes.size());
    EXPECT_NE(tri.mesh, deep.mesh);

    GltfFixture without_default = nodeTree();
    without_default.json.erase("scene");
    const Bytes first_scene = without_default.glb();
    EXPECT_EQ((std::vector<std::string>{"decoy"}), namesOf(readGltf(first_scene.data(), first_scene.size(), "")))
        << "without a default scene, scene 0 is shown";

    // Both keys have to go: with "scene" left in, the file would name a default scene that does
    // not exist. The roots are then nodes 0 and 4, as nodes 1, 2 and 3 are listed as children.
    GltfFixture without_scenes = nodeTree();
    without_scenes.json.erase("scene");
    without_scenes.json.erase("scenes");
    const Bytes roots = without_scenes.glb();
    EXPECT_EQ((std::vector<std::string>{"tri", "node 3", "decoy"}), namesOf(readGltf(roots.data(), roots.size(), "")))
        << "without scenes, every node that is no other's child is a root";
}

TEST(GltfReader, MakesAMeshsTrianglePrimitivesOneGeometryWithAPartPerMaterial) {
    GltfFixture gltf;
    // A triangle without normals, texture coordinates or indices.
    const int triangle = gltf.addAccessor(gltf.addFloats({0, 0, 0, 1, 0, 0, 0, 1, 0}), kFloat, 3, "VEC3");
    // A quad: positions four floats apart (the fourth unused), normals that point along
    // y, normalized byte texture coordinates, byte indices.
    const int quad =
        gltf.addAccessor(gltf.addFloats({0, 0, 1, -1, 1, 0, 1, -1, 1, 1, 1, -1, 0, 1, 1, -1}, 16), kFloat, 4, "VEC3");
    // The quad lies in the plane z = 1, so normals computed from its triangles would point along
    // z. Normals along y can only have come from the file, which the checks on vertices 3 to 6
    // rely on.
    const int up = gltf.addAccessor(gltf.addFloats({0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0}), kFloat, 4, "VEC3");
    const int uv = gltf.addAccessor(gltf.addView({0, 0, 255, 0, 255, 255, 0, 255}), kUnsignedByte, 4, "VEC2", 0, true);
    const int quad_indices = gltf.addAccessor(gltf.addView({0, 1, 2, 0, 2, 3}), kUnsignedByte, 6, "SCALAR");
    gltf.json["materials"] = {{{"name", "a"}}, {{"name", "b"}}};
    nlohmann::json primitives = nlohmann::json::array();
    primitives.push_back({{"attributes", {{"POSITION", triangle}}}, {"material", 0}});
    primitives.push_back({{"attributes", {{"POSITION", quad}, {"NORMAL", up}, {"TEXCOORD_0", uv}}},
                          {"indices", quad_indices},
                          {"material", 1}});
    primitives.push_back({{"attributes", {{"POSITION", quad}}}, {"mode", 1}}); // lines
    primitives.push_back({{"attributes", {{"NORMAL", up}}}, {"material", 1}}); // no positions
    // Names the same accessors and material as primitive 1, so it should add six indices but no
    // vertices, and join the same part.
    primitives.push_back(primitives[1]); // the quad again: the same vertices, drawn twice
    gltf.json["meshes"] = {{{"primitives", primitives}}};
    gltf.setScene({gltf.addNode({{"mesh", 0}})});
    const Bytes glb = gltf.glb();

    const GltfScene scene = readGltf(glb.data(), glb.size(), "");
    ASSERT_EQ(GltfStatus::Read, scene.status) << describeGltfFailure(scene);
    ASSERT_EQ(1u, scene.meshes.size());
    const ObjGeometry& geometry = scene.meshes[0].geometry;
    // Three vertices from the triangle and four from the quad. Without the sharing there would be
    // 3 + 4 + 4 = 11.
    ASSERT_EQ(7u, geometry.vertexCount()) << "the quad drawn twice shares its vertices";
    // The triangle without indices gets 0, 1, 2. The quad's own indices 0, 1, 2, 0, 2, 3 are moved
    // up by the three vertices before it, giving 3, 4, 5, 3, 5, 6, and appear twice.
    EXPECT_EQ((std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 3, 5, 6, 3, 4, 5, 3, 5, 6}), geometry.indices);
    EXPECT_EQ(5u, geometry.faces.read);
    // Parts are ranges of the one index array. Material 1's two primitives are merged into one
    // range of 6 + 6 = 12 indices that starts after the triangle's three.
    ASSERT_EQ(2u, scene.meshes[0].parts.size());
    EXPECT_EQ(0u, scene.meshes[0].parts[0].firstIndex);
    EXPECT_EQ(3u, scene.meshes[0].parts[0].indexCount);
    EXPECT_EQ(0, scene.meshes[0].parts[0].material);
    EXPECT_EQ(3u, scene.meshes[0].parts[1].firstIndex);
    EXPECT_EQ(12u, scene.meshes[0].parts[1].indexCount);
    EXPECT_EQ(1, scene.meshes[0].parts[1].material);
    // Positions as stored, the stride's padding left out.
    EXPECT_EQ((std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1}), geometry.positions);
    // The triangle's normals computed, the quad's as the file has them.
    ASSERT_EQ(21u, geometry.normals.size());
    for (int v = 0; v < 3; ++v) EXPECT_TRUE(near({0, 0, 1}, glm::make_vec3(&geometry.normals[3 * v]))) << v;
    for (int v = 3; v < 7; ++v) EXPECT_TRUE(near({0, 1, 0}, glm::make_vec3(&geometry.normals[3 * v]))) << v;
    // Zeros for the triangle without texture coordinates; the bytes normalized.
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1}), geometry.texcoords);
    // Counts the skipped primitives along with the read ones, so that the message can say "2 of
    // 5".
    EXPECT_EQ(5u, scene.skipped.primitives);
    EXPECT_EQ(1u, scene.skipped.notTriangles);
    EXPECT_EQ(1u, scene.skipped.withoutPositions);
    EXPECT_EQ("2 of 5 primitives skipped (1 not triangles, 1 without positions)", describeGltfSkipped(scene));
}

// Normals computed for a mesh without them are those of the OBJ reader: a cube's faces
// meet at 90 degrees, so each corner takes its face's direction.
TEST(GltfReader, ComputesCreasedNormalsWhereAPrimitiveHasNone) {
    GltfFixture gltf;
    std::vector<float> corners;
    // The bits of i are the corner's coordinates: bit 0 is x, bit 1 y and bit 2 z. Corner 5,
    // binary 101, is (1, 0, 1).
    for (int i = 0; i < 8; ++i) corners.insert(corners.end(), {float(i & 1), float(i >> 1 & 1), float(i >> 2 & 1)});
    const int positions = gltf.addAccessor(gltf.addFloats(corners), kFloat, 8, "VEC3");
    // Two triangles per face, wound so that their cross product points out of the cube: 0, 2, 1 on
    // the face z = 0 gives (0, 0, -1).
    const std::vector<std::uint16_t> faces = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                              2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    const int indices = gltf.addAccessor(gltf.addView(u16Bytes(faces)), kUnsignedShort, faces.size(), "SCALAR");
    gltf.addMesh(positions, indices);
    gltf.setScene({gltf.addNode({{"mesh", 0}})});
    const Bytes glb = gltf.glb();
    for (const bool compute : {true, false}) {
        GltfReadOptions options;
        options.computeNormals = compute;
        const GltfScene scene = readGltf(glb.data(), glb.size(), "", options);
        ASSERT_EQ(GltfStatus::Read, scene.status) << describeGltfFailure(scene);
        const ObjGeometry& cube = scene.meshes[0].geometry;
        // With computing switched off nothing fills in the missing normals, and without them there
        // is no reason to split a corner, so the file's eight vertices stay.
        if (!compute) {
            EXPECT_TRUE(cube.normals.empty());
            EXPECT_EQ(8u, cube.vertexCount());
            continue;
        }
        EXPECT_EQ(24u, cube.vertexCount()) << "each corner split into one vertex per face";
        ASSERT_EQ(3 * cube.vertexCount(), cube.normals.size());
        // Takes the expected normal from the triangle's own winding rather than from a table, so
        // the check does not depend on the order in which the reader lists the split vertices.
        for (std::size_t t = 0; t < cube.indices.size(); t += 3) {
            const glm::vec3 a = glm::make_vec3(&cube.positions[3 * cube.indices[t]]);
            const glm::vec3 b = glm::make_vec3(&cube.positions[3 * cube.indices[t + 1]]);
            const glm::vec3 c = glm::make_vec3(&cube.positions[3 * cube.indices[t + 2]]);
            const glm::vec3 face = glm::normalize(glm::cross(b - a, c - a));
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(near(face, glm::make_vec3(&cube.normals[3 * cube.indices[t + k]]))) << t;
        }
    }
}

struct Rgb3 {
    int r, g, b;
    bool operator==(const Rgb3& other) const { return r == other.r && g == other.g && b == other.b; }
};
// Lets gtest print the colours of a failed comparison as numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Rgb3& c) { return out << c.r << " " << c.g << " " << c.b; }

// Looks at the first pixel and leaves out its alpha. The image must have pixels, so callers assert
// hasPixels() first.
Rgb3 colourOf(const GltfImage& image) {
    const unsigned char* pixel = image.pixels.rgba.get();
    return {pixel[0], pixel[1], pixel[2]};
}

TEST(GltfReader, ReadsMaterialsAndDecodesTheImagesTheyShowWithTheEditorsDecoders) {
    GltfFixture gltf;
    const int triangle = gltf.addAccessor(gltf.addFloats({0, 0, 0, 1, 0, 0, 0, 1, 0}), kFloat, 3, "VEC3");
    const Bytes green_png = encodePng(TestPng{1, 1, LCT_RGB, 8, {0, 255, 0}, {}});
    const Bytes blue_png = encodePng(TestPng{1, 1, LCT_RGB, 8, {0, 0, 255}, {}});
    Bytes red_pixels;
    for (int i = 0; i < 64; ++i) red_pixels.insert(red_pixels.end(), {255, 0, 0});
    const Bytes red = encodeJpeg(TestJpeg{8, 8, red_pixels});
    gltf.json["images"] = {
        {{"uri", "textures/wood%20grain.png"}}, // a JPEG, whatever its name says
        {{"bufferView", gltf.addView(green_png)}, {"mimeType", "image/png"}},
        {{"uri", "data:image/png;base64," + base64(blue_png)}},
    };
    // Texture i shows image i, so in this test a texture index and an image index are the same
    // number.
    gltf.json["textures"] = {{{"source", 0}}, {{"source", 1}}, {{"source", 2}}};
    gltf.json["materials"] = {
        {{"pbrMetallicRoughness", {{"baseColorFactor", {2, 0.5, -1, 0.25}}, {"baseColorTexture", {{"index", 0}}}}},
         {"alphaMode", "BLEND"}},
        {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 1}}}}}},
        {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 2}}}}}}, // used by no mesh
        {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 9}}}}}},
    };
    // Material 2 is left out on purpose of the list, which makes image 2 one that no drawn
    // material shows.
    for (int material : {0, 1, 3}) gltf.addMesh(triangle, -1, material);
    gltf.setScene({gltf.addNode({{"mesh", 0}}), gltf.addNode({{"mesh", 1}}), gltf.addNode({{"mesh", 2}})});
    // The JSON names its buffer and the first image by relative URI, so model.bin and the textures
    // folder must lie beside this file before it is read.
    const std::string path = writeTempFile("gltf-materials/model.gltf", gltf.text("model.bin"));
    writeTempBytes("gltf-materials/model.bin", gltf.buffer);
    // The name on disk has a real space where the URI has %20, so the image is found only if the
    // reader decodes the escape.
    writeTempBytes("gltf-materials/textures/wood grain.png", red);
    const GltfScene scene = readGltfFile(path);
    ASSERT_EQ(GltfStatus::Read, scene.status) << describeGltfFailure(scene);
    ASSERT_EQ(4u, scene.materials.size());
    const GltfMaterial& first = scene.materials[0];
    EXPECT_EQ(glm::vec4(1, 0.5, 0, 0.25), first.baseColor) << "each channel clamped to 0..1";
    EXPECT_EQ(GltfAlphaMode::Blend, first.alphaMode);
    EXPECT_EQ(0, first.baseColorTexture);
    EXPECT_EQ(glm::vec4(1), scene.materials[1].baseColor);
    // The material asks for texture 9 of three. That is no reason to fail the file: the material
    // ends up with no texture, and the warning below tells of it.
    EXPECT_EQ(-1, scene.materials[3].baseColorTexture);
    // An image that was not decoded keeps its place in the list, so the indices in the materials
    // stay valid.
    ASSERT_EQ(3u, scene.images.size());
    EXPECT_EQ("wood%20grain.png", scene.images[0].name);
    ASSERT_TRUE(scene.images[0].pixels.hasPixels()) << describeTextureFailure(scene.images[0].pixels, {4096, 1 << 24});
    EXPECT_EQ(ImageFileFormat::Jpeg, scene.images[0].pixels.format);
    // JPEG is lossy, so the red is checked against a bound; the PNG below must match exactly.
    EXPECT_GT(colourOf(scene.images[0]).r, 240);
    ASSERT_TRUE(scene.images[1].pixels.hasPixels());
    EXPECT_EQ((Rgb3{0, 255, 0}), colourOf(scene.images[1]));
    EXPECT_FALSE(scene.images[2].pixels.hasPixels()) << "an image no used material shows is not decoded";
    ASSERT_EQ(1u, scene.warnings.size());
    EXPECT_EQ("the base colour texture of material 3 names no texture of the file; the material is drawn without it",
              scene.warnings[0]);
}

TEST(GltfReader, TellsTheObserverWhatItReadAndStopsWhenItSaysSo) {
    GltfFixture gltf;
    // 400000 triangles of three corners with three floats each come to 3.6 million floats, or 14.4
    // MB, enough for the file to be read in several blocks.
    std::vector<float> many(3 * 3 * 400000, 0.5f);
    const int positions = gltf.addAccessor(gltf.addFloats(many), kFloat, many.size() / 3, "VEC3");
    gltf.addMesh(positions, -1);
    gltf.setScene({gltf.addNode({{"mesh", 0}})});
    const std::string path = writeTempBytes("gltf-progress/big.glb", gltf.glb());
    const std::uint64_t size = gltf.glb().size();

    std::vector<std::uint64_t> told;
    GltfReadOptions options;
    options.observer = [&](std::uint64_t bytes) {
        told.push_back(bytes);
        return true;
    };
    ASSERT_EQ(GltfStatus::Read, readGltfFile(path, options).status);
    ASSERT_GT(told.size(), 3u) << "a file of several blocks is told of block by block";
    // The observer is told the total read so far, not the size of the latest block, so the numbers
    // may repeat but not fall, and they end at the file's size.
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(size, told.back());

    // Stopped while reading, and once read, between the steps.
    for (const std::uint64_t stop_at : {std::uint64_t{1}, size}) {
        // Returning false asks the reader to stop. With 1 that happens at the first report of any
        // bytes, with the file's size not before the whole file has been read.
        options.observer = [&](std::uint64_t bytes) { return bytes < stop_at; };
        const GltfScene stopped = readGltfFile(path, options);
        EXPECT_EQ(GltfStatus::Stopped, stopped.status) << stop_at;
        EXPECT_TRUE(stopped.objects.empty());
    }
}

} // namespace
