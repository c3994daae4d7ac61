#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "formats/obj_geometry.h"
#include "scene/pick.h"
#include "scene/pick_shape.h"
#include "scene/view.h"

namespace {

const glm::vec2 kViewport(1000.0f, 800.0f);

// A unit cube about the origin, twelve triangles.
std::vector<float> unitCubePositions() {
    std::vector<float> positions;
    for (int corner = 0; corner < 8; ++corner) {
        positions.insert(positions.end(),
                         {(corner & 1) ? 0.5f : -0.5f, (corner & 2) ? 0.5f : -0.5f, (corner & 4) ? 0.5f : -0.5f});
    }
    return positions;
}
const std::vector<std::uint32_t> kUnitCubeIndices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                                     2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};

PickMesh unitCube() { return PickMesh(unitCubePositions(), kUnitCubeIndices); }

// The square from (-1, -1) to (1, 1) in the z = 0 plane, two triangles sharing the
// diagonal from (-1, -1) to (1, 1).
const std::vector<float> kSquarePositions = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
const std::vector<std::uint32_t> kSquareIndices = {0, 1, 2, 0, 2, 3};

glm::mat4 placed(const ObjectTransform& transform, const Camera& camera) {
    return modelMatrix(transform, camera.sceneRotation, camera.lookAtPoint);
}

// The window position where camera shows point (in the object's own space, placed by model).
glm::vec2 pointerOver(const Camera& camera, const glm::mat4& model, const glm::vec3& point) {
    const glm::mat4 vp = viewProjection(camera.fov, kViewport.x / kViewport.y, camera.lookAtPoint, camera.distance);
    const glm::vec4 clip = vp * model * glm::vec4(point, 1.0f);
    return {(clip.x / clip.w * 0.5f + 0.5f) * kViewport.x, (0.5f - clip.y / clip.w * 0.5f) * kViewport.y};
}

struct Placed {
    ObjectTransform transform;
    const PickMesh* mesh;
};

struct PickCase {
    std::string what;
    Camera camera;
    std::vector<Placed> objects;
    // The pointer: over this point of this object's own space as the camera shows it...
    int overObject;
    glm::vec3 overPoint;
    // ...and the object expected under it, -1 for none.
    int expected;
};

std::optional<PickHit> pickAt(const Camera& camera, const std::vector<Placed>& objects, const glm::vec2& pointer) {
    std::vector<PickTarget> targets;
    for (const Placed& object : objects) targets.push_back({placed(object.transform, camera), object.mesh});
    return pickFrontmost(targets, pointerRay(camera, pointer, kViewport));
}

TEST(Pick, TheFrontmostObjectUnderThePointer) {
    const PickMesh cube = unitCube();
    const PickMesh square(kSquarePositions, kSquareIndices);
    const ObjectTransform at_origin;
    const ObjectTransform nearer{{0.5f, 0.0f, 2.0f}, {0, 0, 0}, {1, 1, 1}};
    // Turned an eighth about z and stretched along its own x: a diamond 4 wide, 1 high
    // before the turn.
    const ObjectTransform diamond{{0, 0, 0}, {0, 0, 45}, {2.0f, 0.5f, 1.0f}};
    const ObjectTransform mirrored{{2, 0, 0}, {0, 30, 0}, {-1.5f, 1.0f, -1.0f}};
    const ObjectTransform behind_eye{{0, 0, 20}, {0, 0, 0}, {1, 1, 1}};
    // Reaches from z = 9.4 to 10.4: the near plane (z = 9.9) cuts it, the view draws its
    // back face.
    const ObjectTransform cut_by_near_plane{{0, 0, 9.9f}, {0, 0, 0}, {1, 1, 1}};
    Camera orbited;
    orbited.setOrbit(40.0f, -30.0f);
    orbited.lookAtPoint = glm::vec3(1.0f, 0.5f, 0.0f);
    orbited.distance = 6.0f;

    const std::vector<PickCase> cases = {
        {"the nearer of two overlapping cubes", Camera{}, {{at_origin, &cube}, {nearer, &cube}}, 0, {0.2f, 0, 0.5f}, 1},
        {"the same, listed the other way round",
         Camera{},
         {{nearer, &cube}, {at_origin, &cube}},
         1,
         {0.2f, 0, 0.5f},
         0},
        {"the farther one where the nearer does not cover it",
         Camera{},
         {{at_origin, &cube}, {nearer, &cube}},
         0,
         {-0.3f, 0, 0.5f},
         0},
        {"inside the turned, stretched square", Camera{}, {{diamond, &square}}, 0, {0.9f, 0.9f, 0}, 0},
        // Inside the square's box before the turn, outside the diamond after it: the
        // point (1.3, 0) of the world, covered by the unturned 4 x 1 box.
        {"outside the diamond though inside its unturned box", Camera{}, {{diamond, &square}}, -1, {1.3f, 0, 0}, -1},
        {"a mirrored, turned cube (negative scale)", Camera{}, {{mirrored, &cube}}, 0, {0.3f, -0.2f, 0.5f}, 0},
        {"through an orbit about a moved pivot", orbited, {{nearer, &cube}}, 0, {0.1f, 0.1f, 0.5f}, 0},
        {"a miss beside the cube", Camera{}, {{at_origin, &cube}}, -1, {1.5f, 0, 0}, -1},
        {"a cube behind the eye", Camera{}, {{behind_eye, &cube}}, -1, {0, 0, 20}, -1},
        {"a cube the near plane cuts, by the face still drawn",
         Camera{},
         {{cut_by_near_plane, &cube}},
         -1,
         {0.2f, 0.1f, 9.5f},
         0},
        {"an object without a pick mesh is passed over",
         Camera{},
         {{nearer, nullptr}, {at_origin, &cube}},
         1,
         {0.2f, 0, 0.5f},
         1},
    };
    for (const PickCase& c : cases) {
        // A pointer over a point of one object, or (overObject -1) over a point of the world.
        const glm::mat4 model = c.overObject >= 0
                                    ? placed(c.objects[static_cast<std::size_t>(c.overObject)].transform, c.camera)
                                    : placed(ObjectTransform{}, c.camera);
        const glm::vec2 pointer = pointerOver(c.camera, model, c.overPoint);
        const std::optional<PickHit> hit = pickAt(c.camera, c.objects, pointer);
        if (c.expected < 0) {
            EXPECT_FALSE(hit) << c.what << ": hit object " << hit->target;
        } else {
            ASSERT_TRUE(hit) << c.what << ": nothing hit at " << pointer.x << ", " << pointer.y;
            EXPECT_EQ(static_cast<std::size_t>(c.expected), hit->target) << c.what;
        }
    }
}

TEST(Pick, TheHitLiesOnTheSurfaceUnderThePointer) {
    // The cube's front face seen through an orbit: the point hit is the face's point the
    // pointer was put over, so the depth is the drawn one.
    const PickMesh cube = unitCube();
    Camera camera;
    camera.setOrbit(-25.0f, 20.0f);
    const ObjectTransform transform{{0.5f, -0.5f, 1.0f}, {10, 20, 30}, {1.0f, 2.0f, 0.5f}};
    const glm::mat4 model = placed(transform, camera);
    const glm::vec3 on_face(0.1f, 0.2f, 0.5f);
    const PickRay ray = pointerRay(camera, pointerOver(camera, model, on_face), kViewport);
    const std::optional<double> t = cube.hit(model, ray);
    ASSERT_TRUE(t);
    const glm::dvec3 expected = glm::dvec3(model * glm::vec4(on_face, 1.0f));
    EXPECT_LT(glm::length(ray.at(*t) - expected), 1e-4) << "the point hit is the face's point under the pointer";

    // A cube around the eye's near plane (z from 9.4 to 10.4, the plane at 9.9): its front
    // face lies behind the plane and is not drawn, so the hit is on its back face.
    const ObjectTransform around_near_plane{{0, 0, 9.9f}, {0, 0, 0}, {1, 1, 1}};
    for (const bool one_by_one : {false, true}) {
        const glm::mat4 near_model = placed(around_near_plane, Camera{});
        const PickRay centre = pointerRay(Camera{}, glm::vec2(520, 410), kViewport);
        const std::vector<float> corners = {-0.5f, -0.5f, -0.5f, 0.5f,  -0.5f, -0.5f, 0.5f, 0.5f,
                                            -0.5f, -0.5f, 0.5f,  -0.5f, -0.5f, -0.5f, 0.5f, 0.5f,
                                            -0.5f, 0.5f,  0.5f,  0.5f,  0.5f,  -0.5f, 0.5f, 0.5f};
        const std::vector<std::uint32_t> back_and_front = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
        const std::optional<double> near_t = one_by_one ? hitEveryTriangle(corners, back_and_front, near_model, centre)
                                                        : PickMesh(corners, back_and_front).hit(near_model, centre);
        ASSERT_TRUE(near_t);
        EXPECT_NEAR(9.4, centre.at(*near_t).z, 1e-4) << (one_by_one ? "one by one" : "through the hierarchy");
    }
}

TEST(Pick, RaysThroughASharedEdgeOrTheOutlineAreDecidedOneWay) {
    const PickMesh square(kSquarePositions, kSquareIndices);
    const glm::mat4 identity(1.0f);
    // Exactly through points of the diagonal both triangles share, straight and slanted:
    // the edge belongs to both, so every one hits.
    const glm::dvec3 slants[] = {{0, 0, 1}, {0.25, 0.5, 1}, {-0.75, 0.125, 0.5}, {3, -2, 0.25}};
    int missed = 0;
    for (int k = -63; k <= 63; ++k) {
        const glm::dvec3 on_edge(k / 64.0, k / 64.0, 0.0);
        for (const glm::dvec3& slant : slants)
            missed += square.hit(identity, {on_edge + slant, on_edge - slant}) ? 0 : 1;
    }
    EXPECT_EQ(0, missed) << "rays through the shared edge slipped between its two triangles";

    // Rays near the diagonal from random slants: none slips through either.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> along(-0.99, 0.99);
    std::uniform_real_distribution<double> slant(-2.0, 2.0);
    std::uniform_real_distribution<double> off(-1e-13, 1e-13);
    missed = 0;
    for (int i = 0; i < 20000; ++i) {
        const double s = along(random);
        const glm::dvec3 point(s + off(random), s + off(random), 0.0);
        const glm::dvec3 direction(slant(random), slant(random), 1.0);
        missed += square.hit(identity, {point + direction, point - direction}) ? 0 : 1;
    }
    EXPECT_EQ(0, missed) << "of 20000 rays within 1e-13 of the shared edge";

    // The outline: a ray exactly on the square's edge hits, one a hair outside does not.
    const glm::dvec3 down(0, 0, 1);
    const glm::dvec3 on_outline(1.0, 0.3, 0.0);
    EXPECT_TRUE(square.hit(identity, {on_outline + down, on_outline - down})) << "on the outline";
    const glm::dvec3 outside(std::nextafter(1.0, 2.0), 0.3, 0.0);
    EXPECT_FALSE(square.hit(identity, {outside + down, outside - down})) << "a hair outside the outline";
    const glm::dvec3 corner(1.0, 1.0, 0.0);
    EXPECT_TRUE(square.hit(identity, {corner + down, corner - down})) << "on the corner";
    // Along the square's own plane it is a line the view does not draw.
    EXPECT_FALSE(square.hit(identity, {{-3, 0.5, 0}, {3, 0.5, 0}})) << "a ray in the square's plane";
}

TEST(Pick, TrianglesWithoutAreaAndFlattenedObjectsAreNotHit) {
    // A sliver of three points on one line, beside a real triangle.
    const std::vector<float> positions = {0, 0, 0, 1, 1, 0, 2, 2, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1};
    const PickMesh mesh(positions, {0, 1, 2, 3, 4, 5, 0, 1, 7});
    EXPECT_EQ(1u, mesh.triangleCount()) << "the sliver and the triangle naming a missing position are left out";
    const glm::dvec3 down(0, 0, 2);
    const glm::dvec3 on_sliver(1.0, 1.0, 0.0);
    EXPECT_FALSE(mesh.hit(glm::mat4(1.0f), {on_sliver + down, on_sliver - down}));
    const glm::dvec3 on_triangle(0.2, 0.2, 1.0);
    EXPECT_TRUE(mesh.hit(glm::mat4(1.0f), {on_triangle + down, on_triangle - down}));

    ObjectTransform flat;
    flat.scale = glm::vec3(1.0f, 0.0f, 1.0f);
    EXPECT_FALSE(mesh.hit(modelMatrix(flat, glm::vec3(0.0f)), {on_triangle + down, on_triangle - down}))
        << "a scale of 0 leaves nothing drawn";
    EXPECT_FALSE(mesh.hit(glm::mat4(1.0f), pointerRay(Camera{}, glm::vec2(500, 400), glm::vec2(0, 0))))
        << "a view without area";
    EXPECT_TRUE(PickMesh().empty());
    EXPECT_FALSE(PickMesh().hit(glm::mat4(1.0f), {on_triangle + down, on_triangle - down}));
}

// Many random triangles, like a broken scan: the hierarchy must find exactly what testing
// every triangle finds, in depth and in misses, and so must that test shared out among
// threads.
TEST(Pick, TheHierarchyFindsWhatEveryTriangleFinds) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> centre(-5.0f, 5.0f);
    std::uniform_real_distribution<float> spread(-0.6f, 0.6f);
    std::vector<float> positions;
    std::vector<std::uint32_t> indices;
    for (std::uint32_t t = 0; t < 3000; ++t) {
        const glm::vec3 c(centre(random), centre(random), centre(random) * 0.2f);
        for (int k = 0; k < 3; ++k) {
            positions.insert(positions.end(), {c.x + spread(random), c.y + spread(random), c.z + spread(random)});
            indices.push_back(t * 3 + static_cast<std::uint32_t>(k));
        }
    }
    // A crowd at one spot too: centres no bin tells apart.
    for (std::uint32_t t = 3000; t < 3100; ++t) {
        positions.insert(positions.end(), {0, 0, 0, 1, 0, 0.001f * static_cast<float>(t - 3000), 0, 1, 0});
        indices.insert(indices.end(), {t * 3, t * 3 + 1, t * 3 + 2});
    }
    const PickMesh mesh(positions, indices);
    ASSERT_EQ(3100u, mesh.triangleCount());
    EXPECT_LT(mesh.bytes(), 2 * (positions.size() * sizeof(float) + indices.size() * sizeof(std::uint32_t)));

    Camera camera;
    camera.setOrbit(20.0f, -35.0f);
    const ObjectTransform transform{{0.3f, 0.1f, -0.4f}, {5, 40, -15}, {1.2f, -0.8f, 1.0f}};
    const glm::mat4 model = placed(transform, camera);
    std::uniform_real_distribution<float> x(0.0f, kViewport.x);
    std::uniform_real_distribution<float> y(0.0f, kViewport.y);
    int hits = 0;
    for (int i = 0; i < 3000; ++i) {
        const PickRay ray = pointerRay(camera, glm::vec2(x(random), y(random)), kViewport);
        const std::optional<double> fast = mesh.hit(model, ray);
        const std::optional<double> every = hitEveryTriangle(positions, indices, model, ray);
        ASSERT_EQ(bool(every), bool(fast)) << "ray " << i;
        if (i % 10 == 0) {
            ASSERT_EQ(every, hitEveryTriangle(positions, indices, model, ray, 3)) << "ray " << i << " on three threads";
        }
        if (every) {
            EXPECT_EQ(*every, *fast) << "ray " << i;
            ++hits;
        }
    }
    EXPECT_GT(hits, 300) << "the rays must meet the mesh often enough to tell";
}

TEST(Pick, BuiltFromParsedGeometry) {
    ObjGeometry geometry;
    geometry.positions = kSquarePositions;
    geometry.indices = kSquareIndices;
    const PickMesh mesh = buildPickMesh(geometry);
    EXPECT_EQ(2u, mesh.triangleCount());
    EXPECT_TRUE(mesh.hit(glm::mat4(1.0f), {{0.5, -0.5, 1}, {0.5, -0.5, -1}}));
    EXPECT_TRUE(buildPickMesh(ObjGeometry::failed(ObjStatus::CannotOpen)).empty());
}

// A pick shape answers from the start, testing every triangle, and the same once its
// hierarchy is built: the frontmost of two cubes in a row, whichever comes first in the
// list, and nothing beside them.
TEST(PickShape, PicksTheSameBeforeAndAfterItsHierarchyIsBuilt) {
    PickShape near_cube(unitCubePositions(), kUnitCubeIndices);
    PickShape far_cube(unitCubePositions(), kUnitCubeIndices);
    const Camera camera;
    const glm::mat4 near_model = placed({{0.0f, 0.0f, 1.5f}, {0, 30, 0}, {1, 1, 1}}, camera);
    const glm::mat4 far_model = placed({{0.2f, 0.0f, -1.5f}, {0, 0, 0}, {2, 2, 2}}, camera);
    const glm::vec2 over_both = pointerOver(camera, near_model, glm::vec3(0.0f));
    const glm::vec2 over_far_only = pointerOver(camera, far_model, glm::vec3(0.45f, 0.0f, 0.0f));
    const glm::vec2 beside = pointerOver(camera, far_model, glm::vec3(3.0f, 0.0f, 0.0f));
    const auto pick = [&](bool near_first, const glm::vec2& pointer) -> int {
        std::vector<PickTargetOf<PickShape>> targets = {{near_model, &near_cube}, {far_model, &far_cube}};
        if (!near_first) std::swap(targets[0], targets[1]);
        const std::optional<PickHit> hit = pickFrontmost(targets, pointerRay(camera, pointer, kViewport));
        if (!hit) return -1;
        return (hit->target == 0) == near_first ? 0 : 1; // 0 the near cube, 1 the far one
    };
    for (const bool built : {false, true}) {
        if (built) {
            near_cube.buildHierarchy();
            far_cube.buildHierarchy();
        }
        ASSERT_EQ(built, near_cube.hierarchyBuilt());
        for (const bool near_first : {true, false}) {
            SCOPED_TRACE(std::string(built ? "built" : "not built yet") +
                         (near_first ? ", near first" : ", far first"));
            EXPECT_EQ(0, pick(near_first, over_both)) << "the nearer cube in front";
            EXPECT_EQ(1, pick(near_first, over_far_only));
            EXPECT_EQ(-1, pick(near_first, beside));
        }
    }
}

TEST(PickShape, TakesThePositionsAndTrianglesOfParsedGeometry) {
    ObjGeometry geometry;
    geometry.positions = kSquarePositions;
    geometry.indices = kSquareIndices;
    geometry.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const std::shared_ptr<PickShape> shape = takePickShape(geometry);
    EXPECT_TRUE(geometry.positions.empty() && geometry.indices.empty()) << "taken, not copied";
    EXPECT_EQ(12u, geometry.normals.size()) << "what picking does not need stays";
    EXPECT_TRUE(shape->hit(glm::mat4(1.0f), {{0.5, -0.5, 1}, {0.5, -0.5, -1}}));
}

} // namespace
