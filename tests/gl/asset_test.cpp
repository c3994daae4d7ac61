// The built-in primitives and the default texture, as committed under resource/ and
// textures/.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <glm/glm.hpp>

#include "gl_test_context.h"
#include "gl/mesh.h"
#include "formats/obj_parser.h"
#include "gl/texture.h"

namespace {

// Checks the committed primitives in two ways: as parsed geometry, without asking for a window,
// and as GL meshes loaded from the same files. One table drives both passes, pairing each file
// with a rule that gives a point inside the surface, so that "outwards" can be tested on a ring as
// well as on solid shapes. Tests that create GL objects call sharedGlWindow first.
const std::string kResources = std::string(EDITOR_SOURCE_DIR) + "/resource/";

// Three floats per vertex, so vertex 2 reads elements 6 to 8. Nothing checks the range: the caller
// keeps the vertex below the array's count.
glm::vec3 vec3At(const std::vector<float>& values, std::uint32_t vertex) {
    return {values[3 * vertex], values[3 * vertex + 1], values[3 * vertex + 2]};
}

struct Primitive {
    const char* file;
    // The point a surface normal at this position points away from.
    std::function<glm::vec3(const glm::vec3&)> inside;
};

// The origin can't serve for the torus, whose inner wall rightly faces it. A point at (0.5, 0, 0)
// is measured from (0.75, 0, 0) instead, so its outward direction is -x.
const Primitive kPrimitives[] = {
    {"sphere.obj", [](const glm::vec3&) { return glm::vec3(0.0f); }},
    {"cube.obj", [](const glm::vec3&) { return glm::vec3(0.0f); }},
    {"cylinder.obj", [](const glm::vec3&) { return glm::vec3(0.0f); }},
    {"cone.obj", [](const glm::vec3&) { return glm::vec3(0.0f); }},
    // The centre of the tube's cross-section nearest the point.
    {"torus.obj", [](const glm::vec3& p) { return 0.75f * glm::normalize(glm::vec3(p.x, 0.0f, p.z)); }},
};

// Outward unit normals, counter-clockwise front faces, centred on the origin within the
// box from -1 to 1 and reaching it.
TEST(BuiltInMeshes, FaceOutwardsAndAreUnitSized) {
    for (const Primitive& primitive : kPrimitives) {
        SCOPED_TRACE(primitive.file);
        const ObjGeometry mesh = parseObjFile(kResources + primitive.file);
        ASSERT_GT(mesh.indices.size(), 0u);
        ASSERT_EQ(2 * mesh.vertexCount(), mesh.texcoords.size());
        // Fatal, because the loops below index the normals by vertex number and would read past a
        // shorter array.
        ASSERT_EQ(3 * mesh.vertexCount(), mesh.normals.size());

        // Starts inside out, so the first vertex replaces both corners.
        glm::vec3 low(1e9f), high(-1e9f);
        int inward_normals = 0;
        for (std::uint32_t v = 0; v < mesh.vertexCount(); ++v) {
            const glm::vec3 position = vec3At(mesh.positions, v);
            const glm::vec3 normal = vec3At(mesh.normals, v);
            low = glm::min(low, position);
            high = glm::max(high, position);
            EXPECT_NEAR(1.0f, glm::length(normal), 1e-4f);
            // A zero dot product counts as inward too, so a normal lying along the surface fails.
            if (glm::dot(normal, position - primitive.inside(position)) <= 0.0f) ++inward_normals;
        }
        EXPECT_EQ(0, inward_normals);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(-high[axis], low[axis], 1e-4f) << "centred on axis " << axis;
            EXPECT_LE(high[axis], 1.0f + 1e-4f);
        }
        // Only the longest axis has to reach 1; a flat shape may stay shorter on the others.
        EXPECT_NEAR(1.0f, std::max({high.x, high.y, high.z}), 1e-4f);

        // A front face seen from outside winds counter-clockwise, so its corners' cross
        // product points the way of its vertex normals.
        int clockwise = 0;
        for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
            const std::uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
            const glm::vec3 face = glm::cross(vec3At(mesh.positions, b) - vec3At(mesh.positions, a),
                                              vec3At(mesh.positions, c) - vec3At(mesh.positions, a));
            // Only the sign of the dot product matters, so the sum needs no normalizing. A
            // triangle without area gives zero and counts as clockwise.
            const glm::vec3 normals = vec3At(mesh.normals, a) + vec3At(mesh.normals, b) + vec3At(mesh.normals, c);
            if (glm::dot(face, normals) <= 0.0f) ++clockwise;
        }
        EXPECT_EQ(0, clockwise);
    }
}

TEST(BuiltInMeshes, SphereHasRadiusOne) {
    const ObjGeometry sphere = parseObjFile(kResources + "sphere.obj");
    // Without this an empty parse would skip the loop and pass.
    ASSERT_GT(sphere.vertexCount(), 0u);
    for (std::uint32_t v = 0; v < sphere.vertexCount(); ++v)
        ASSERT_NEAR(1.0f, glm::length(vec3At(sphere.positions, v)), 1e-5f) << "vertex " << v;
}

TEST(BuiltInMeshes, LoadWithBothAttributesAndWholeTriangles) {
    sharedGlWindow();
    for (const Primitive& primitive : kPrimitives) {
        const Mesh mesh = loadObjMesh(kResources + primitive.file);
        EXPECT_TRUE(mesh.hasTexcoords()) << primitive.file;
        EXPECT_TRUE(mesh.hasNormals()) << primitive.file;
        EXPECT_GT(mesh.indexCount, 0u) << primitive.file;
        EXPECT_EQ(0u, mesh.indexCount % 3) << primitive.file;
    }
}

TEST(DefaultTexture, LoadsAsA256SquareTexture) {
    sharedGlWindow();
    const Texture2D sun = loadTexture2D(std::string(EDITOR_SOURCE_DIR) + "/textures/sun.png");
    // GL never names a texture 0.
    ASSERT_NE(0u, sun.id);
    EXPECT_EQ(256u, sun.width);
    EXPECT_EQ(256u, sun.height);
}

} // namespace
