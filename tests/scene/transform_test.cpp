// The glTF reader and writer turn node transforms into the editor's and back; these hold
// them to the matrix the editor draws an object with.

#include <gtest/gtest.h>

#include <string>

#include <glm/gtc/quaternion.hpp>

#include "formats/gltf_transform.h"
#include "scene/scene.h"
#include "scene/view.h"

namespace {

::testing::AssertionResult sameMatrix(const glm::mat4& expected, const glm::mat4& actual, float tolerance) {
    // glm indexes a matrix by column, so c is the column and column 3 holds the translation. The
    // message names just the first element out of tolerance.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (std::abs(expected[c][r] - actual[c][r]) > tolerance)
                return ::testing::AssertionFailure()
                       << "element [" << c << "][" << r << "]: " << expected[c][r] << " against " << actual[c][r];
    return ::testing::AssertionSuccess();
}

// The orbit is passed as zero, so the result is the object's own transform with nothing of the
// view in it.
glm::mat4 drawn(const glm::vec3& translation, const glm::vec3& rotation, const glm::vec3& scale) {
    SceneObject object;
    object.translation = translation;
    object.rotation = rotation;
    object.scale = scale;
    return modelMatrix(object, glm::vec3(0.0f));
}

// Different angles can draw the same matrix, so the split is checked by drawing it again, not by
// comparing angles. With y at 90 or -90 degrees the x and z turns share one axis, and a zero scale
// leaves a column with no direction to read.
TEST(GltfTransform, SplitsTheDrawnMatrixIntoATransformThatDrawsTheSame) {
    const struct {
        const char* name;
        glm::vec3 translation, rotation, scale;
    } cases[] = {
        {"identity", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        {"every part", {1, 2, 3}, {30, 45, 60}, {1, 2, 3}},
        {"large angles", {-5, 0, 2}, {170, -80, -170}, {0.5, 0.5, 4}},
        {"y at 90 degrees", {0, 0, 0}, {10, 90, 20}, {1, 1, 1}},
        {"y at -90 degrees", {0, 0, 0}, {0, -90, 45}, {2, 2, 2}},
        {"a mirror", {1, 1, 1}, {20, 30, 40}, {-1, 2, 3}},
        {"a flat axis", {0, 0, 0}, {15, 25, 35}, {0, 1, 1}},
    };
    for (const auto& c : cases) {
        const glm::mat4 matrix = drawn(c.translation, c.rotation, c.scale);
        // The writer's own composition is the editor's.
        EXPECT_TRUE(sameMatrix(
            matrix, glm::mat4(composeTransform(glm::dvec3(c.translation), glm::dvec3(c.rotation), glm::dvec3(c.scale))),
            1e-5f))
            << c.name;
        const EditorTransform split = decomposeTransform(glm::dmat4(matrix));
        EXPECT_FALSE(split.sheared) << c.name;
        EXPECT_TRUE(sameMatrix(matrix, drawn(split.translation, split.rotationDegrees, split.scale), 2e-5f)) << c.name;
        // x + 180, 180 - y, z + 180 is the same turn: 30, 45, 60 and 210, 135, 240 draw alike.
        // Holding y within 90 degrees settles which of the two comes back.
        EXPECT_LE(std::abs(split.rotationDegrees.y), 90.0f) << c.name;
    }
    // Away from the locks the angles come back as they were.
    const EditorTransform every = decomposeTransform(glm::dmat4(drawn({1, 2, 3}, {30, 45, 60}, {1, 2, 3})));
    EXPECT_NEAR(30, every.rotationDegrees.x, 1e-3);
    EXPECT_NEAR(45, every.rotationDegrees.y, 1e-3);
    EXPECT_NEAR(60, every.rotationDegrees.z, 1e-3);
    EXPECT_NEAR(2, every.scale.y, 1e-5);
}

// The second rotation shows the order: z first takes (1, 0, 0) to (0, 1, 0), which the y turn
// leaves there, while y first would end at (0, 0, -1).
TEST(GltfTransform, TheQuaternionOfAnEulerTurnIsTheEditorsTurn) {
    for (const glm::vec3 rotation : {glm::vec3(90, 0, 0), glm::vec3(0, 90, 90), glm::vec3(30, -45, 120)}) {
        const glm::mat4 turn(glm::mat4_cast(quaternionFromEulerDegrees(glm::dvec3(rotation))));
        EXPECT_TRUE(sameMatrix(drawn({0, 0, 0}, rotation, {1, 1, 1}), turn, 1e-5f))
            << rotation.x << " " << rotation.y << " " << rotation.z;
    }
}

TEST(GltfTransform, AShearIsDroppedAndSaidSo) {
    // x stays the x axis, y leans towards it: the shear T * R * S cannot hold.
    glm::dmat4 sheared(1.0);
    // Index 1 is the second column, the image of the y axis. Its dot product with the x column is
    // 0.5, so the two are not perpendicular, and its length is sqrt(0.25 + 1), about 1.118.
    sheared[1] = glm::dvec4(0.5, 1.0, 0.0, 0.0);
    const EditorTransform split = decomposeTransform(sheared);
    EXPECT_TRUE(split.sheared);
    EXPECT_NEAR(std::sqrt(1.25), split.scale.y, 1e-5) << "each axis keeps its length";
    EXPECT_NEAR(0, split.rotationDegrees.z, 1e-4) << "the rotation keeps the first axis where it was";
}

} // namespace
