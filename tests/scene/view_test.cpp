/*
 * Checks the view mathematics without drawing: model matrices, perspective, orbiting about a
 * pivot, bounding boxes and fitting the camera to them. Most tests send points through a matrix
 * and compare the result with values worked out by hand, within a small tolerance for float
 * rounding. The fitting test joins the parts: a box and an orbit give a target and a distance,
 * these give a matrix, and the box's corners sent through it show how much of the view is filled.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "scene/scene.h"
#include "scene/view.h"

namespace {

// With w at 1 the matrix's translation applies. There is no division by w, which suits model
// matrices but not projections; toNdc does that for them.
glm::vec3 transformPoint(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

// The tolerance is needed because a quarter turn in floats leaves tiny residues where the exact
// result is 0.
void expectNear(const glm::vec3& expected, const glm::vec3& actual) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(expected[i], actual[i], 1e-5f) << "component " << i;
}

TEST(ModelMatrix, DefaultObjectIsIdentity) { EXPECT_EQ(glm::mat4(1.0f), modelMatrix(SceneObject{}, glm::vec3(0.0f))); }

// Angles are in degrees. Quarter turns expose a wrong order: in the second row, turning about x
// first would leave (1,0,0) as it is, and the y turn would then end at (0,0,-1) instead of
// (0,1,0).
TEST(ModelMatrix, ScalesThenTurnsZYXThenTranslatesThenOrbits) {
    struct Case {
        glm::vec3 scale, rotation, translation, scene_rotation, point, expected;
    } cases[] = {
        // Scale acts first.
        {{2, 3, 4}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {2, 3, 4}},
        // y turn before x turn: (1,0,0) -> (0,0,-1) -> (0,1,0).
        {{1, 1, 1}, {90, 90, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        // z turn before y turn: (1,0,0) -> (0,1,0), which y leaves alone.
        {{1, 1, 1}, {0, 90, 90}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        // Rotation happens about the object's own origin, before the translation.
        {{1, 1, 1}, {0, 0, 90}, {5, 0, 0}, {0, 0, 0}, {1, 0, 0}, {5, 1, 0}},
        // The orbit turns the translated object about the world origin.
        {{1, 1, 1}, {0, 0, 0}, {2, 0, 0}, {0, 90, 0}, {0, 0, 0}, {0, 0, -2}},
        // Orbit y acts before orbit x.
        {{1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {90, 90, 0}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SceneObject object;
        object.scale = c.scale;
        object.rotation = c.rotation;
        object.translation = c.translation;
        expectNear(c.expected, transformPoint(modelMatrix(object, c.scene_rotation), c.point));
    }
}

TEST(ModelMatrix, DegreesUseTheEditorsPiConstant) {
    SceneObject object;
    object.rotation = glm::vec3(0.0f, 0.0f, 33.0f);
    // Compared exactly, so the constant and the order of the arithmetic both count: 3.1415925f is
    // one float step below the float nearest to pi, and a conversion using that one could differ
    // in the last bits.
    const glm::mat4 expected = glm::rotate(glm::mat4(1.0f), 33.0f * 3.1415925f / 180.0f, glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(expected, modelMatrix(object, glm::vec3(0.0f)));
}

// Dividing by w turns clip coordinates into the range -1 to 1 across the view. The point must not
// lie in the camera's own plane, where w is 0.
glm::vec3 toNdc(const glm::mat4& m, const glm::vec3& p) {
    const glm::vec4 clip = m * glm::vec4(p, 1.0f);
    return glm::vec3(clip) / clip.w;
}

// A height of 0 must give 0 instead of a division by zero, and fitCamera takes that 0 as having no
// window to fit.
TEST(Aspect, FollowsTheFramebufferAndIsZeroWithoutArea) {
    struct Case {
        int width, height;
        float aspect;
    } cases[] = {{1000, 800, 1.25f}, {1200, 600, 2.0f}, {600, 1200, 0.5f},
                 {0, 600, 0.0f},     {800, 0, 0.0f},    {0, 0, 0.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(c.aspect, aspectOf(c.width, c.height)) << c.width << "x" << c.height;
}

// A unit step right and a unit step up at the point looked at cover as many pixels on
// the screen whatever the window's shape: spheres stay round.
TEST(ViewProjection, EqualStepsCoverEqualPixels) {
    const int sizes[][2] = {{1000, 800}, {1200, 600}, {500, 900}};
    for (const auto& size : sizes) {
        const glm::mat4 vp = viewProjection(45.0f, aspectOf(size[0], size[1]), glm::vec3(0.0f), 10.0f);
        // The view is 2 units wide in these coordinates, so half the window's width converts to
        // pixels. At 1200x600 a step right covers half as much of the range as a step up, but 600
        // against 300 pixels per unit makes them equal.
        const float right = toNdc(vp, glm::vec3(1.0f, 0.0f, 0.0f)).x * size[0] / 2.0f;
        const float up = toNdc(vp, glm::vec3(0.0f, 1.0f, 0.0f)).y * size[1] / 2.0f;
        EXPECT_NEAR(1.0f, right / up, 1e-5f) << size[0] << "x" << size[1];
    }
}

TEST(ViewProjection, LooksAtTheTargetFromItsDistance) {
    const glm::vec3 target(40.0f, 30.0f, -2.0f);
    const glm::mat4 vp = viewProjection(45.0f, 1.25f, target, 25.0f);
    const glm::vec4 clip = vp * glm::vec4(target, 1.0f);
    EXPECT_NEAR(0.0f, clip.x, 1e-4f);
    EXPECT_NEAR(0.0f, clip.y, 1e-4f);
    // In a perspective projection clip w is the depth in front of the camera, so it equals the
    // distance asked for, while x and y of 0 put the target in the middle.
    EXPECT_NEAR(25.0f, clip.w, 1e-4f);
}

TEST(Orbit, TurnsAboutThePivotAndLeavesItInPlace) {
    // Away from the origin on purpose: a turn about the world origin would carry this point off,
    // so the check below tells the two apart.
    const glm::vec3 pivot(40.0f, 30.0f, 0.0f);
    const glm::mat4 orbit = orbitAbout(glm::vec3(30.0f, 70.0f, 0.0f), pivot);
    const glm::vec3 fixed = glm::vec3(orbit * glm::vec4(pivot, 1.0f));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(pivot[i], fixed[i], 1e-4f);
    // A quarter turn about y takes a point one unit right of the pivot to one unit behind it.
    const glm::vec3 turned =
        glm::vec3(orbitAbout(glm::vec3(0.0f, 90.0f, 0.0f), pivot) * glm::vec4(pivot + glm::vec3(1, 0, 0), 1.0f));
    const glm::vec3 expected = pivot + glm::vec3(0.0f, 0.0f, -1.0f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(expected[i], turned[i], 1e-4f);
}

TEST(Bounds, GrowAndMoveWithTheModel) {
    Bounds box;
    EXPECT_TRUE(box.empty());
    box.add(glm::vec3(-1.0f, 0.0f, 0.0f));
    box.add(glm::vec3(1.0f, 2.0f, 0.5f));
    EXPECT_FALSE(box.empty());
    // Halfway between the corners: y is (0 + 2) / 2 = 1 and z is (0 + 0.5) / 2 = 0.25.
    EXPECT_EQ(glm::vec3(0.0f, 1.0f, 0.25f), box.centre());

    SceneObject object;
    object.translation = glm::vec3(10.0f, 0.0f, 0.0f);
    object.rotation = glm::vec3(0.0f, 0.0f, 90.0f);
    object.scale = glm::vec3(2.0f);
    const Bounds moved = transformedBounds(box, modelMatrix(object, glm::vec3(0.0f)));
    // Scaled to x -2..2, y 0..4, z 0..1, then a quarter turn: x -4..0, y -2..2.
    const glm::vec3 min(6.0f, -2.0f, 0.0f), max(10.0f, 2.0f, 1.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(min[i], moved.min[i], 1e-4f);
        EXPECT_NEAR(max[i], moved.max[i], 1e-4f);
    }
    // An empty box has no corners to move and must still count as empty afterwards, since
    // fitCamera relies on that to refuse it.
    EXPECT_TRUE(transformedBounds(Bounds{}, glm::mat4(1.0f)).empty());
}

// How much of the half-view the fitted box takes: the largest |x| or |y| of its corners
// on the screen, in normalised device coordinates.
float screenFill(const Bounds& box, const CameraFit& fit, const glm::vec3& orbit, float fov_degrees, float aspect) {
    // The orbit acts on the box first, then the camera looks at it. Turning about the fit's own
    // target keeps that point in the middle of the view.
    const glm::mat4 vp = viewProjection(fov_degrees, aspect, fit.target, fit.distance) * orbitAbout(orbit, fit.target);
    float fill = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        // Each of the three low bits picks the minimum or maximum on one axis: corner 5, binary
        // 101, takes max x, min y and max z.
        const glm::vec3 p((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                          (corner & 4) ? box.max.z : box.min.z);
        const glm::vec3 ndc = toNdc(vp, p);
        fill = std::max({fill, std::abs(ndc.x), std::abs(ndc.y)});
        // Checked for each corner, so calling this function also asserts that the whole box lies
        // between the near and far planes.
        EXPECT_GT(ndc.z, -1.0f) << "behind the near plane";
        EXPECT_LT(ndc.z, 1.0f) << "beyond the far plane";
    }
    return fill;
}

TEST(FitCamera, AimsAtTheBoxAndFillsAboutFourFifthsOfTheView) {
    Bounds far_away;
    far_away.add(glm::vec3(39.0f, 29.0f, -1.0f));
    far_away.add(glm::vec3(41.0f, 31.0f, 1.0f));
    Bounds long_flat;
    // 200 long and centred on x = 50. With the orbit of 90 about y it is seen end on, so its near
    // end is 100 closer than its centre and perspective decides the distance.
    long_flat.add(glm::vec3(-50.0f, -0.5f, -3.0f));
    long_flat.add(glm::vec3(150.0f, 0.5f, 3.0f));
    Bounds tiny;
    tiny.add(glm::vec3(0.001f));
    tiny.add(glm::vec3(0.002f));
    struct Case {
        Bounds box;
        glm::vec3 orbit;
        float fov, aspect;
    } cases[] = {
        {far_away, {0, 0, 0}, 45.0f, 1.25f},    {far_away, {-30, 45, 0}, 45.0f, 2.0f},
        {long_flat, {0, 0, 0}, 45.0f, 1.25f},   {long_flat, {0, 90, 0}, 20.0f, 0.5f},
        {long_flat, {60, 10, 0}, 120.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "centre " << c.box.centre().x << ", orbit " << c.orbit.x << "/" << c.orbit.y
                                        << ", fov " << c.fov << ", aspect " << c.aspect);
        const std::optional<CameraFit> fit = fitCamera(c.box, c.orbit, c.fov, c.aspect);
        // Stops here when there is no fit, because the lines below read the value.
        ASSERT_TRUE(fit.has_value());
        EXPECT_EQ(c.box.centre(), fit->target);
        EXPECT_NEAR(0.8f, screenFill(c.box, *fit, c.orbit, c.fov, c.aspect), 0.01f);
    }
    // Too small to fill anything: the camera still stays in front of the near plane.
    const std::optional<CameraFit> fit = fitCamera(tiny, glm::vec3(0.0f), 45.0f, 1.25f);
    ASSERT_TRUE(fit.has_value());
    // Filling four fifths with a box 0.001 wide would need a distance of about 0.002. The camera
    // is held further back than that, so the fill is bounded from above here and not expected to
    // reach 0.8.
    EXPECT_GT(fit->distance, 0.1f);
    EXPECT_LE(screenFill(tiny, *fit, glm::vec3(0.0f), 45.0f, 1.25f), 0.8f);

    EXPECT_FALSE(fitCamera(Bounds{}, glm::vec3(0.0f), 45.0f, 1.25f).has_value()) << "no objects, no fit";
    // The same box and angles with a usable aspect do give a fit in the table above, so the
    // refusal comes from the aspect of 0 alone.
    EXPECT_FALSE(fitCamera(far_away, glm::vec3(0.0f), 45.0f, 0.0f).has_value()) << "no window area, no fit";
}

TEST(ResetView, BringsZoomOrbitAndCameraBackToTheStart) {
    Camera camera;
    // Each field is moved away from its starting value, so one that resetView left out would fail
    // its check below.
    camera.fov = 12.0f;
    camera.yaw = 33.0f;
    camera.pitch = -20.0f;
    camera.sceneRotation = glm::vec3(20.0f, 33.0f, 0.0f);
    camera.lookAtPoint = glm::vec3(40.0f, 30.0f, 0.0f);
    camera.distance = 300.0f;
    resetView(camera);
    EXPECT_EQ(45.0f, camera.fov);
    EXPECT_EQ(0.0f, camera.yaw);
    EXPECT_EQ(0.0f, camera.pitch);
    EXPECT_EQ(glm::vec3(0.0f), camera.sceneRotation);
    EXPECT_EQ(glm::vec3(0.0f), camera.lookAtPoint);
    EXPECT_EQ(10.0f, camera.distance);
}

} // namespace
