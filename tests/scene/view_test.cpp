/*
 * Checks the path from an object's transform to pixels: the model matrix, the projection and
 * orbit, boxes around objects, and the camera moves that fit, pan and reset the view. Expected
 * values are worked by hand or come from helpers that project points themselves, so a fit is
 * judged by where the box's corners land on the screen. Those helpers turn a point about the point
 * looked at and then project it, so a fit has to be measured with the orbit, field of view and
 * aspect it was made with. The tests share no state; each builds its own boxes, camera or scene.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "scene/scene.h"
#include "formats/editor_constants.h"
#include "scene/view.h"

namespace {

// With w = 1 the translation takes part. Model matrices are affine and leave w at 1, so no
// division is needed here, unlike in toNdc.
glm::vec3 transformPoint(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

void expectNear(const glm::vec3& expected, const glm::vec3& actual) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(expected[i], actual[i], 1e-5f) << "component " << i;
}

// The comparison is exact: zero angles and unit scale must bring in no rounding at all.
TEST(ModelMatrix, DefaultObjectIsIdentity) { EXPECT_EQ(glm::mat4(1.0f), modelMatrix(SceneObject{}, glm::vec3(0.0f))); }

// The rows use quarter turns, so a wrong order lands on another axis instead of slightly off. In
// the second row, x before y would leave (1, 0, 0) unmoved by x and end at (0, 0, -1), not (0, 1,
// 0).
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
    // 3.1415925f is the float just below the one nearest to pi. The match is exact, so the
    // conversion has to round as this one does, multiplying by the constant before dividing by
    // 180.
    const glm::mat4 expected = glm::rotate(glm::mat4(1.0f), 33.0f * 3.1415925f / 180.0f, glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(expected, modelMatrix(object, glm::vec3(0.0f)));
}

// Dividing by w gives the perspective: the visible part of the view runs from -1 to 1 in x and y.
// The point must not lie in the plane of the eye, where w is 0.
glm::vec3 toNdc(const glm::mat4& m, const glm::vec3& p) {
    const glm::vec4 clip = m * glm::vec4(p, 1.0f);
    return glm::vec3(clip) / clip.w;
}

// 1000 by 800 gives 1.25. A zero width or height gives 0 instead of a division by zero, and
// fitCamera answers an aspect of 0 with no fit.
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
        // Device coordinates span 2 across the window, so half its size turns them into pixels. At
        // 1000 by 800, a step up covers 400 / (10 * tan 22.5), about 96.6 pixels. A step right is
        // divided by the aspect 1.25 but multiplied by 500 instead of 400, which gives 96.6 again.
        const float right = toNdc(vp, glm::vec3(1.0f, 0.0f, 0.0f)).x * size[0] / 2.0f;
        const float up = toNdc(vp, glm::vec3(0.0f, 1.0f, 0.0f)).y * size[1] / 2.0f;
        EXPECT_NEAR(1.0f, right / up, 1e-5f) << size[0] << "x" << size[1];
    }
}

TEST(ViewProjection, LooksAtTheTargetFromItsDistance) {
    const glm::vec3 target(40.0f, 30.0f, -2.0f);
    const glm::mat4 vp = viewProjection(45.0f, 1.25f, target, 25.0f);
    // In a perspective projection the clip w is the depth in front of the eye, so it must equal
    // the distance asked for. x and y of 0 put the target in the middle of the view.
    const glm::vec4 clip = vp * glm::vec4(target, 1.0f);
    EXPECT_NEAR(0.0f, clip.x, 1e-4f);
    EXPECT_NEAR(0.0f, clip.y, 1e-4f);
    EXPECT_NEAR(25.0f, clip.w, 1e-4f);
}

// The pivot has to be the fixed point of the turn: the camera looks at it, so orbiting must not
// move it from the middle of the view.
TEST(Orbit, TurnsAboutThePivotAndLeavesItInPlace) {
    const glm::vec3 pivot(40.0f, 30.0f, 0.0f);
    const glm::mat4 orbit = orbitAbout(glm::vec3(30.0f, 70.0f, 0.0f), pivot);
    const glm::vec3 fixed = glm::vec3(orbit * glm::vec4(pivot, 1.0f));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(pivot[i], fixed[i], 1e-4f);
    // A quarter turn about y takes a point one unit right of the pivot to one unit behind it.
    const glm::vec3 turned =
        glm::vec3(orbitAbout(glm::vec3(0.0f, 90.0f, 0.0f), pivot) * glm::vec4(pivot + glm::vec3(1, 0, 0), 1.0f));
    // The point (41, 30, 0) goes to (40, 30, -1): the offset (1, 0, 0) is turned and the pivot
    // added back. A turn about the world origin would send it to (0, 30, -41).
    const glm::vec3 expected = pivot + glm::vec3(0.0f, 0.0f, -1.0f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(expected[i], turned[i], 1e-4f);
}

TEST(Bounds, GrowAndMoveWithTheModel) {
    Bounds box;
    EXPECT_TRUE(box.empty());
    box.add(glm::vec3(-1.0f, 0.0f, 0.0f));
    box.add(glm::vec3(1.0f, 2.0f, 0.5f));
    EXPECT_FALSE(box.empty());
    EXPECT_EQ(glm::vec3(0.0f, 1.0f, 0.25f), box.centre());

    SceneObject object;
    object.translation = glm::vec3(10.0f, 0.0f, 0.0f);
    object.rotation = glm::vec3(0.0f, 0.0f, 90.0f);
    object.scale = glm::vec3(2.0f);
    // The result is again a box along the axes, taken around the moved corners, so the quarter
    // turn swaps the x and y extents. The translation comes last and shifts x from -4..0 to 6..10.
    const Bounds moved = transformedBounds(box, modelMatrix(object, glm::vec3(0.0f)));
    // Scaled to x -2..2, y 0..4, z 0..1, then a quarter turn: x -4..0, y -2..2.
    const glm::vec3 min(6.0f, -2.0f, 0.0f), max(10.0f, 2.0f, 1.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(min[i], moved.min[i], 1e-4f);
        EXPECT_NEAR(max[i], moved.max[i], 1e-4f);
    }
    // A box without points must stay empty through any matrix, or an object with nothing in it
    // would widen the bounds it is merged into.
    EXPECT_TRUE(transformedBounds(Bounds{}, glm::mat4(1.0f)).empty());
}

// The box around a mesh's positions is what adding them one by one gives, bit for bit:
// a NaN passed over as add() passes it over (kept when it comes first), -0 and +0 in the
// order they come, infinities, and a trailing part of a point ignored.
TEST(Bounds, OfPositionsIsWhatAddingThemOneByOneGives) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> many;
    // These are 1,000 points of mixed sign and size. Every 97th value is multiplied by zero, which
    // gives -0 where the sine is negative, as at i = 97, so signed zeros turn up among ordinary
    // numbers too.
    for (int i = 0; i < 3000; ++i) many.push_back(std::sin(static_cast<float>(i) * 0.37f) * static_cast<float>(i % 97));
    const struct {
        const char* name;
        std::vector<float> positions;
    } cases[] = {
        {"no positions", {}},
        {"a part of a point only", {1.0f, 2.0f}},
        {"one point", {1.0f, -2.0f, 3.0f}},
        {"one point and a trailing part", {1.0f, -2.0f, 3.0f, 9.0f}},
        {"a NaN first", {nan, 0.0f, 0.0f, 5.0f, -5.0f, 1.0f}},
        {"a NaN later", {1.0f, 0.0f, 0.0f, nan, -5.0f, nan, -3.0f, 2.0f, 4.0f}},
        {"minus and plus zero", {-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f}},
        {"infinities", {inf, -inf, 0.0f, -inf, inf, 1.0f}},
        {"thousands of points", many},
    };
    for (const auto& row : cases) {
        Bounds added;
        // Written as i + 2 < size and not i < size - 2, because the size is unsigned and would
        // wrap round for an empty list. With four floats, i = 0 passes and i = 3 does not, so the
        // odd one is dropped.
        for (std::size_t i = 0; i + 2 < row.positions.size(); i += 3)
            added.add(glm::vec3(row.positions[i], row.positions[i + 1], row.positions[i + 2]));
        const Bounds box = boundsOfPositions(row.positions);
        // Bytes are compared because == would call a NaN different from itself and -0 the same as
        // +0, and both matter here.
        EXPECT_EQ(0, std::memcmp(&box.min, &added.min, sizeof box.min)) << row.name << ": min";
        EXPECT_EQ(0, std::memcmp(&box.max, &added.max, sizeof box.max)) << row.name << ": max";
    }
}

// How much of the half-view the fitted box takes: the largest |x| or |y| of its corners
// on the screen, in normalised device coordinates.
float screenFill(const Bounds& box, const CameraFit& fit, const glm::vec3& orbit, float fov_degrees, float aspect) {
    // The orbit stands on the right, so a corner is turned about the target first and projected
    // afterwards.
    const glm::mat4 vp = viewProjection(fov_degrees, aspect, fit.target, fit.distance) * orbitAbout(orbit, fit.target);
    float fill = 0.0f;
    // Each bit of the number picks the low or the high end of one axis: 5 is binary 101, so high
    // x, low y, high z. Corners are enough, since a box wholly in front of the eye projects inside
    // the outline of its corners.
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 p((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                          (corner & 4) ? box.max.z : box.min.z);
        const glm::vec3 ndc = toNdc(vp, p);
        fill = std::max({fill, std::abs(ndc.x), std::abs(ndc.y)});
        EXPECT_GT(ndc.z, -1.0f) << "behind the near plane";
        EXPECT_LT(ndc.z, 1.0f) << "beyond the far plane";
    }
    return fill;
}

// A fill of 1 would touch the edge of the view, so 0.8 leaves a tenth of the full width or height
// free on each side in the tighter direction. The rows vary orbit, field of view and aspect,
// because each of them can change which direction or corner is the tight one.
TEST(FitCamera, AimsAtTheBoxAndFillsAboutFourFifthsOfTheView) {
    Bounds far_away;
    far_away.add(glm::vec3(39.0f, 29.0f, -1.0f));
    far_away.add(glm::vec3(41.0f, 31.0f, 1.0f));
    Bounds long_flat;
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
        ASSERT_TRUE(fit.has_value());
        EXPECT_EQ(c.box.centre(), fit->target);
        // The fill is measured through the same orbit, field of view and aspect as the fit.
        // Measured without the orbit, long_flat turned by 90 degrees would show its long side
        // instead of its end.
        EXPECT_NEAR(0.8f, screenFill(c.box, *fit, c.orbit, c.fov, c.aspect), 0.01f);
    }
    // Too small to fill anything: the camera still stays in front of the near plane.
    const std::optional<CameraFit> fit = fitCamera(tiny, glm::vec3(0.0f), 45.0f, 1.25f);
    ASSERT_TRUE(fit.has_value());
    EXPECT_GT(fit->distance, 0.1f);
    EXPECT_LE(screenFill(tiny, *fit, glm::vec3(0.0f), 45.0f, 1.25f), 0.8f);

    EXPECT_FALSE(fitCamera(Bounds{}, glm::vec3(0.0f), 45.0f, 1.25f).has_value()) << "no objects, no fit";
    EXPECT_FALSE(fitCamera(far_away, glm::vec3(0.0f), 45.0f, 0.0f).has_value()) << "no window area, no fit";
}

// "Fit view" on a scene: each object counts with the box its mesh was read with, as the
// object places it; an object whose mesh is missing counts with its marker.
TEST(FitView, AimsAtTheObjectsAsPlacedOnTheirMeshesAndMarkers) {
    Scene scene;
    Camera camera;
    fitViewToObjects(scene, camera, 1.25f);
    EXPECT_EQ(glm::vec3(0.0f), camera.lookAtPoint) << "an empty scene leaves the camera alone";
    EXPECT_EQ(10.0f, camera.distance);

    MeshAsset triangle;
    // Only the bounds are filled in: the fit works from the stored box and needs no vertices.
    triangle.bounds.add(glm::vec3(0.0f));
    triangle.bounds.add(glm::vec3(1.0f, 1.0f, 0.0f));
    SceneObject placed;
    placed.mesh = scene.meshes.add(triangle);
    placed.translation = glm::vec3(40.0f, 30.0f, 0.0f);
    placed.scale = glm::vec3(2.0f);
    scene.addObject(placed);
    // The same variable is changed and added again. The scene must keep the first object as it was
    // when added, or both.min.x below would be 44.
    placed.translation = glm::vec3(44.0f, 30.0f, 0.0f);
    scene.addObject(placed);
    // Scaled by 2, the triangle's box is 2 by 2, so the objects cover x 40..42 and 44..46, both
    // with y 30..32. The numbers are exact in float, which allows exact comparison.
    const Bounds both = sceneBounds(scene);
    EXPECT_EQ(glm::vec3(40.0f, 30.0f, 0.0f), both.min);
    EXPECT_EQ(glm::vec3(46.0f, 32.0f, 0.0f), both.max);

    camera.sceneRotation = glm::vec3(10.0f, 20.0f, 0.0f);
    fitViewToObjects(scene, camera, 1.25f);
    // This is the middle of the box before the orbit: the scene's rotation changes the distance
    // but not the target, because the orbit turns about that very point.
    EXPECT_EQ(glm::vec3(43.0f, 31.0f, 0.0f), camera.lookAtPoint);
    const std::optional<CameraFit> expected = fitCamera(both, camera.sceneRotation, camera.fov, 1.25f);
    EXPECT_FLOAT_EQ(expected->distance, camera.distance) << "the fit sees the scene through the orbit";

    // A missing mesh's object, however scaled, takes its marker's place: a box of the
    // marker's side about where the object stands.
    SceneObject missing;
    missing.mesh = unavailableAsset<MeshAsset>("gone.obj", "/models/gone.obj", AssetState::Missing);
    missing.translation = glm::vec3(50.0f, 30.0f, 0.0f);
    missing.scale = glm::vec3(100.0f);
    scene.addObject(missing);
    // The low x stays 40 from the first triangle and the high y 32 from both. The marker sets the
    // other sides, and the scale of 100 must not reach them.
    const Bounds all = sceneBounds(scene);
    const float half = kPlaceholderSide / 2.0f;
    EXPECT_EQ(glm::vec3(40.0f, 30.0f - half, -half), all.min);
    EXPECT_EQ(glm::vec3(50.0f + half, 32.0f, half), all.max);
}

// The marker is the cube shrunk into the box of side 1, then to its side, and its colour
// keeps away from any background.
TEST(Placeholder, FitsAnyMeshIntoItsSideAndStandsOutFromTheBackground) {
    Bounds cube;
    cube.add(glm::vec3(-1.0f));
    cube.add(glm::vec3(1.0f));
    // A box 4 by 1 by 2 whose middle is not the origin. A marker that was only scaled and not
    // centred would miss the object's place.
    Bounds off_centre;
    off_centre.add(glm::vec3(2.0f, 0.0f, 0.0f));
    off_centre.add(glm::vec3(6.0f, 1.0f, 2.0f));
    SceneObject object;
    object.translation = glm::vec3(3.0f, 0.0f, 0.0f);
    object.scale = glm::vec3(7.0f); // not the marker's
    for (const Bounds& mesh : {cube, off_centre}) {
        // The right-hand matrix acts first: it brings the mesh's longest side to 1, so 4 by 1 by 2
        // becomes 1 by 0.25 by 0.5. placeholderMatrix then gives it the marker's side and moves it
        // to the object.
        const Bounds marker = transformedBounds(mesh, placeholderMatrix(object, glm::vec3(0.0f)) * unitBoxMatrix(mesh));
        const glm::vec3 size = marker.max - marker.min;
        EXPECT_NEAR(kPlaceholderSide, std::max({size.x, size.y, size.z}), 1e-5f);
        expectNear(object.translation, marker.centre());
    }

    for (const glm::vec3& background : {glm::vec3(0.0f, 0.5f, 0.5f), glm::vec3(1.0f, 0.0f, 1.0f),
                                        glm::vec3(1.0f, 0.75f, 0.0f), glm::vec3(0.0f), glm::vec3(1.0f)}) {
        // The length is the straight-line distance between two colours in RGB, where black and
        // white are about 1.73 apart.
        EXPECT_GT(glm::length(placeholderColor(background) - background), 0.7f)
            << background.x << " " << background.y << " " << background.z;
    }
}

// Whatever the objects, the fitted camera is one a scene file holds: a finite target and
// a distance within the limit, so the view is saved and opened again as it was.
TEST(FitCamera, StaysWithinWhatASceneFileHolds) {
    // With the ends at the largest float, max - min overflows to infinity. With infinite ends, the
    // middle or the size can become NaN, since infinity minus infinity has no value. None of this
    // may reach the camera.
    const float huge = std::numeric_limits<float>::max();
    const struct {
        const char* what;
        glm::vec3 min, max;
        float distance; // expected, or 0 for the limit
    } rows[] = {
        {"a model 2,000 units wide", {-1000, -1000, -1000}, {1000, 1000, 1000}, 0.0f},
        {"a model a million units wide", {-5e5f, -5e5f, -5e5f}, {5e5f, 5e5f, 5e5f}, kMaxCameraDistance},
        {"objects at the ends of the float range", {-huge, -huge, -huge}, {huge, huge, huge}, kMaxCameraDistance},
        {"a box overflowed to infinity", {-INFINITY, 0, 0}, {INFINITY, 1, 1}, kMaxCameraDistance},
        {"both ends overflowed the same way", {INFINITY, INFINITY, 0}, {INFINITY, INFINITY, 1}, 0.0f},
    };
    for (const auto& row : rows) {
        Bounds box;
        // The ends are set directly, so that the box holds exactly these values.
        box.min = row.min;
        box.max = row.max;
        const std::optional<CameraFit> fit = fitCamera(box, glm::vec3(-15.0f, 30.0f, 0.0f), 45.0f, 1.25f);
        // An overflowed box is still a box with objects in it, so it gets a camera. No fit is the
        // answer for an empty box or a view without area.
        ASSERT_TRUE(fit.has_value()) << row.what;
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(fit->target[i])) << row.what << " target[" << i << "]";
        // Any ordered comparison with NaN is false, so this check and the next reject a NaN
        // distance as well.
        EXPECT_GT(fit->distance, 0.0f) << row.what;
        EXPECT_LE(fit->distance, kMaxCameraDistance) << row.what;
        if (row.distance > 0.0f) {
            EXPECT_EQ(row.distance, fit->distance) << row.what;
        }
        // Into the part of the view the panel leaves free, the same holds.
        const glm::vec2 viewport(1000.0f, 800.0f);
        const std::optional<CameraFit> into = fitCameraInto(box, glm::vec3(-15.0f, 30.0f, 0.0f), 45.0f, viewport,
                                                            ScreenRect{glm::vec2(460.0f, 0.0f), viewport});
        ASSERT_TRUE(into.has_value()) << row.what;
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(std::isfinite(into->target[i])) << row.what << " into target[" << i << "]";
        EXPECT_GT(into->distance, 0.0f) << row.what;
        EXPECT_LE(into->distance, kMaxCameraDistance) << row.what;
    }
    // Fitted farther than files used to hold (5,000), and still fitted, not clamped.
    Bounds model;
    model.add(glm::vec3(-2000.0f));
    model.add(glm::vec3(2000.0f));
    const std::optional<CameraFit> fit = fitCamera(model, glm::vec3(0.0f), 45.0f, 1.25f);
    // For this cube the front face decides: 2000 / (0.8 * tan 22.5) + 2000, about 8,036. The limit
    // has to lie beyond that, or the fill below would exceed 0.8.
    EXPECT_GT(fit->distance, 5000.0f);
    EXPECT_NEAR(0.8f, screenFill(model, *fit, glm::vec3(0.0f), 45.0f, 1.25f), 0.01f);
}

// Each field is first moved off its start value, so a reset that skips one is caught. yaw and
// pitch are fields apart from sceneRotation and have to be reset along with it.
TEST(ResetView, BringsZoomOrbitAndCameraBackToTheStart) {
    Camera camera;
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

// Where camera shows a point of the scene (before the orbit), in window pixels.
glm::vec2 windowOf(const Camera& camera, const glm::vec2& viewport, const glm::vec3& point) {
    const glm::mat4 vp = viewProjection(camera.fov, viewport.x / viewport.y, camera.lookAtPoint, camera.distance) *
                         orbitAbout(camera.sceneRotation, camera.lookAtPoint);
    const glm::vec4 clip = vp * glm::vec4(point, 1.0f);
    return {(clip.x / clip.w * 0.5f + 0.5f) * viewport.x, (0.5f - clip.y / clip.w * 0.5f) * viewport.y};
}

// The point of the scene (before the orbit) under a window pixel at a depth along the view.
glm::vec3 sceneAt(const Camera& camera, const glm::vec2& viewport, const glm::vec2& pixel, float depth) {
    // Half the height the view covers at depth 1. Multiplied by the aspect it gives half the
    // width.
    const float half_height = std::tan(camera.fov * 3.1415925f / 180.0f / 2.0f);
    const glm::vec2 ndc(2.0f * pixel.x / viewport.x - 1.0f, 1.0f - 2.0f * pixel.y / viewport.y);
    const glm::vec3 from_eye(ndc.x * half_height * viewport.x / viewport.y * depth, ndc.y * half_height * depth,
                             -depth);
    const glm::vec3 seen = camera.lookAtPoint + glm::vec3(0.0f, 0.0f, camera.distance) + from_eye;
    return glm::vec3(glm::inverse(orbitAbout(camera.sceneRotation, camera.lookAtPoint)) * glm::vec4(seen, 1.0f));
}

// The point looked at is also the orbit's pivot, so seen from the eye a point p depends on the
// turned difference p - lookAtPoint. Moving lookAtPoint therefore slides the picture without
// turning it, but the step has to be taken in the scene's axes before the orbit.
TEST(Pan, ThePointUnderThePointerStaysUnderItAndNothingTurns) {
    const glm::vec2 viewport(1000.0f, 800.0f);
    Camera pivoted;
    pivoted.setOrbit(40.0f, -35.0f);
    pivoted.lookAtPoint = glm::vec3(3.0f, -2.0f, 1.0f);
    pivoted.distance = 25.0f;
    Camera zoomed;
    zoomed.fov = 10.0f;
    zoomed.setOrbit(-120.0f, 60.0f);
    struct Case {
        const char* what;
        Camera camera;
        float depth; // of the point grabbed; 0 for the point looked at's
        glm::vec2 from, to;
    } cases[] = {
        {"the start view", Camera{}, 0.0f, {500, 400}, {620, 330}},
        {"orbited about a moved pivot", pivoted, 0.0f, {200, 650}, {700, 120}},
        {"zoomed in and seen from below", zoomed, 0.0f, {510, 390}, {480, 420}},
        {"a point nearer than the one looked at", pivoted, 7.5f, {300, 300}, {340, 500}},
    };
    for (const Case& c : cases) {
        const float depth = c.depth > 0.0f ? c.depth : c.camera.distance;
        const glm::vec3 grabbed = sceneAt(c.camera, viewport, c.from, depth);
        // sceneAt and windowOf must agree before the pan, so that a miss after it comes from
        // panCamera and not from the helpers.
        ASSERT_LT(glm::length(windowOf(c.camera, viewport, grabbed) - c.from), 0.01f) << c.what;
        Camera panned = c.camera;
        // The step grows with the depth. In the start view at depth 10, 800 pixels cover 20 * tan
        // 22.5, about 8.28 units, so dragging 120 pixels right moves the point looked at about
        // 1.24 units left. At depth 7.5 in a view 25 away, the same drag moves it 0.3 times as
        // far.
        panCamera(panned, c.from, c.to, viewport, depth);
        EXPECT_LT(glm::length(windowOf(panned, viewport, grabbed) - c.to), 0.02f) << c.what;
        EXPECT_EQ(c.camera.sceneRotation, panned.sceneRotation) << c.what;
        EXPECT_EQ(c.camera.yaw, panned.yaw) << c.what;
        EXPECT_EQ(c.camera.pitch, panned.pitch) << c.what;
        EXPECT_EQ(c.camera.distance, panned.distance) << c.what;
        EXPECT_EQ(c.camera.fov, panned.fov) << c.what;
    }
    Camera still;
    // Turning pixels into units divides by the viewport, so without an area the camera has to stay
    // as it is.
    panCamera(still, {0, 0}, {50, 50}, glm::vec2(0.0f), 10.0f);
    EXPECT_EQ(glm::vec3(0.0f), still.lookAtPoint) << "a view without area does not pan";
}

// The point looked at lands in the middle of the window, not of the visible part, so the target
// has to be shifted off the box's centre to bring the box there. That is why the tests look at the
// corners and never compare the target with the centre.
TEST(FitCameraInto, EveryCornerEndsInTheVisiblePartFillingFourFifths) {
    const glm::vec2 viewport(1000.0f, 800.0f);
    Bounds far_away;
    far_away.add(glm::vec3(39.0f, 29.0f, -1.0f));
    far_away.add(glm::vec3(41.0f, 31.0f, 1.0f));
    Bounds big_model;
    big_model.add(glm::vec3(-100.0f, 0.0f, -60.0f));
    big_model.add(glm::vec3(100.0f, 200.0f, 60.0f));
    Bounds tall_thin;
    tall_thin.add(glm::vec3(-0.01f, -3.0f, -0.01f));
    tall_thin.add(glm::vec3(0.01f, 3.0f, 0.01f));
    // The panel over the left 45% of the view, a corner of it, and the whole view.
    const ScreenRect beside_panel{{450, 0}, {1000, 800}};
    const ScreenRect corner{{600, 50}, {980, 300}};
    const ScreenRect whole{{0, 0}, {1000, 800}};
    struct Case {
        Bounds box;
        glm::vec3 orbit;
        float fov;
        ScreenRect visible;
    } cases[] = {
        {far_away, {0, 0, 0}, 45.0f, beside_panel},     {far_away, {-30, 45, 0}, 45.0f, corner},
        {big_model, {15, -30, 0}, 45.0f, beside_panel}, {big_model, {-80, 10, 0}, 120.0f, corner},
        {tall_thin, {0, 0, 0}, 20.0f, beside_panel},    {tall_thin, {45, 45, 0}, 45.0f, whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "centre " << c.box.centre().x << ", orbit " << c.orbit.x << "/" << c.orbit.y
                                        << ", rectangle from " << c.visible.min.x << ", " << c.visible.min.y);
        const std::optional<CameraFit> fit = fitCameraInto(c.box, c.orbit, c.fov, viewport, c.visible);
        ASSERT_TRUE(fit.has_value());
        Camera camera;
        camera.fov = c.fov;
        camera.sceneRotation = c.orbit;
        camera.lookAtPoint = fit->target;
        camera.distance = fit->distance;
        // For the part beside the panel the middle is x = 725 and the half width 275, so a reach
        // of 0.8 allows corners from x = 505 to 945.
        const glm::vec2 middle = (c.visible.min + c.visible.max) * 0.5f;
        const glm::vec2 half = c.visible.size() * 0.5f;
        glm::vec2 reach(0.0f);
        // Starts inside out, so that the first corner sets both ends.
        glm::vec2 low(1e9f), high(-1e9f);
        for (int k = 0; k < 8; ++k) {
            const glm::vec3 point((k & 1) ? c.box.max.x : c.box.min.x, (k & 2) ? c.box.max.y : c.box.min.y,
                                  (k & 4) ? c.box.max.z : c.box.min.z);
            const glm::vec2 at = windowOf(camera, viewport, point);
            reach = glm::max(reach, glm::abs(at - middle) / half);
            low = glm::min(low, at);
            high = glm::max(high, at);
        }
        EXPECT_LE(reach.x, 0.8f + 1e-3f) << "a corner left the visible part sideways";
        EXPECT_LE(reach.y, 0.8f + 1e-3f) << "a corner left the visible part up or down";
        EXPECT_NEAR(0.8f, std::max(reach.x, reach.y), 0.01f) << "the box fills four fifths in its tighter direction";
        // Centred: as far from the rectangle's edges on each side.
        EXPECT_NEAR(low.x - c.visible.min.x, c.visible.max.x - high.x, 0.5f);
        EXPECT_NEAR(low.y - c.visible.min.y, c.visible.max.y - high.y, 0.5f);
    }
    EXPECT_FALSE(fitCameraInto(Bounds{}, glm::vec3(0.0f), 45.0f, viewport, whole).has_value()) << "no objects";
    EXPECT_FALSE(fitCameraInto(far_away, glm::vec3(0.0f), 45.0f, viewport, ScreenRect{}).has_value())
        << "nothing visible";
}

// The rectangle must hold all eight corners and yet not be larger than they need.
TEST(ProjectedBounds, HoldsEveryCornerOnTheScreen) {
    const glm::vec2 viewport(1000.0f, 800.0f);
    Camera camera;
    camera.setOrbit(30.0f, -20.0f);
    Bounds box;
    box.add(glm::vec3(-1.0f, -0.5f, -2.0f));
    box.add(glm::vec3(1.5f, 0.5f, 0.3f));
    ObjectTransform transform{{0.5f, 0.2f, -1.0f}, {10, 70, 5}, {1.2f, 2.0f, 0.8f}};
    const glm::mat4 clip = viewProjection(camera.fov, 1.25f, camera.lookAtPoint, camera.distance) *
                           modelMatrix(transform, camera.sceneRotation, camera.lookAtPoint);
    const ScreenRect rect = projectedBounds(box, clip, viewport);
    ASSERT_FALSE(rect.empty());
    const glm::vec2 middle = (rect.min + rect.max) * 0.5f;
    int touching = 0;
    for (int k = 0; k < 8; ++k) {
        const glm::vec3 corner((k & 1) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y,
                               (k & 4) ? box.max.z : box.min.z);
        const glm::vec4 c = clip * glm::vec4(corner, 1.0f);
        // The same step from clip space to pixels as in windowOf, with y turned over.
        const glm::vec2 at((c.x / c.w * 0.5f + 0.5f) * viewport.x, (0.5f - c.y / c.w * 0.5f) * viewport.y);
        EXPECT_TRUE(at.x >= rect.min.x - 1e-3f && at.x <= rect.max.x + 1e-3f && at.y >= rect.min.y - 1e-3f &&
                    at.y <= rect.max.y + 1e-3f)
            << "corner " << k;
        // Counts corners on the left or right edge; the top and bottom edges are not counted.
        touching += (std::abs(at.x - rect.min.x) < 1e-3f || std::abs(at.x - rect.max.x) < 1e-3f) ? 1 : 0;
    }
    EXPECT_GE(touching, 2) << "the rectangle is no bigger than the corners need";
    EXPECT_GT(middle.x, 0.0f);
    // A box reaching behind the eye may show anywhere.
    transform.translation = glm::vec3(0.0f, 0.0f, 10.0f);
    // The eye stands at (0, 0, 10), just where the object is now placed, so it is inside the box.
    // Corners behind the eye have a negative w, and dividing by it would mirror them to the wrong
    // side, so the whole view is the answer.
    const glm::mat4 behind =
        viewProjection(45.0f, 1.25f, glm::vec3(0.0f), 10.0f) * modelMatrix(transform, glm::vec3(0));
    const ScreenRect everywhere = projectedBounds(box, behind, viewport);
    EXPECT_EQ(glm::vec2(0.0f), everywhere.min);
    EXPECT_EQ(viewport, everywhere.max);
    EXPECT_TRUE(projectedBounds(Bounds{}, clip, viewport).empty());
}

// The candidates are strips running the full height or width beside the panel. In the first row
// they are 60 wide on the left, 540 wide on the right, 60 high above and 40 high below, and the
// right one is kept.
TEST(UncoveredPart, TheWidestStripThePanelLeaves) {
    const glm::vec2 viewport(1000.0f, 800.0f);
    struct Case {
        const char* what;
        ScreenRect covered;
        ScreenRect expected;
    } cases[] = {
        {"a panel down the left", {{60, 60}, {460, 760}}, {{460, 0}, {1000, 800}}},
        {"a panel at the right", {{700, 0}, {1000, 800}}, {{0, 0}, {700, 800}}},
        {"a bar across the bottom", {{0, 600}, {1000, 800}}, {{0, 0}, {1000, 600}}},
        {"a panel outside the view", {{1200, 0}, {1400, 800}}, {{0, 0}, {1000, 800}}},
        {"no panel", {}, {{0, 0}, {1000, 800}}},
    };
    for (const Case& c : cases) {
        const ScreenRect free = uncoveredPart(viewport, c.covered);
        EXPECT_TRUE(free.min == c.expected.min && free.max == c.expected.max)
            << c.what << ": got " << free.min.x << ", " << free.min.y << " to " << free.max.x << ", " << free.max.y;
    }
    // The panel reaches past every edge, so no strip has any area. Given an empty rectangle,
    // fitCameraInto returns no fit.
    EXPECT_TRUE(uncoveredPart(viewport, ScreenRect{{-10, -10}, {1010, 810}}).empty()) << "a panel over everything";
}

// The rows fit a tenth of the distance, rounded to a power of ten by its logarithm: 200 gives 20
// and so 10, while 4000 gives 400, whose logarithm 2.6 rounds up to 3, and so 1000.
TEST(GroundGrid, FollowsThePointLookedAtWithCellsAPowerOfTenApart) {
    struct Case {
        float distance;
        float spacing;
    } cases[] = {{10.0f, 1.0f}, {3.0f, 0.1f}, {200.0f, 10.0f}, {4000.0f, 1000.0f}, {0.2f, 0.01f}};
    for (const Case& c : cases) {
        Camera camera;
        camera.distance = c.distance;
        camera.lookAtPoint = glm::vec3(4.0f, 7.0f, -2.0f);
        const GridPlacement grid = groundGridFor(camera);
        EXPECT_FLOAT_EQ(c.spacing, grid.spacing) << "at distance " << c.distance;
        // Only the height is dropped to 0. x and z are not rounded to the spacing: they stay 4 and
        // -2 even with cells 1000 apart.
        EXPECT_EQ(glm::vec3(4.0f, 0.0f, -2.0f), grid.centre) << "on the ground below the point looked at";
        EXPECT_GE(grid.extent, 3.0f * c.distance);
    }
}

// Both conditions must hold: the arrival is a loaded file and the count passed with it is 0.
// Framing on a later load would take away the view the user had set.
TEST(FrameOnArrival, OnlyTheFirstModelLoadedIntoAnEmptyScene) {
    EXPECT_TRUE(frameOnArrival(Arrival::LoadedFile, 0));
    EXPECT_FALSE(frameOnArrival(Arrival::LoadedFile, 1)) << "a later load";
    EXPECT_FALSE(frameOnArrival(Arrival::AddedShape, 0)) << "a shape is made to fit the start view";
    EXPECT_FALSE(frameOnArrival(Arrival::Duplicate, 0));
}

} // namespace
