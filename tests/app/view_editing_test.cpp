#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/view_editing.h"
#include "scene/history.h"
#include "scene/pick_shape.h"
#include "scene/view.h"

namespace {

const glm::vec2 kViewport(1000.0f, 800.0f);

// A mesh record of the box from -1 to 1, loaded and pickable (no GL data: picking needs
// none).
MeshRef boxMesh(Scene& scene, const char* name) {
    std::vector<float> positions;
    for (int corner = 0; corner < 8; ++corner) {
        positions.insert(positions.end(),
                         {(corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f, (corner & 4) ? 1.0f : -1.0f});
    }
    std::vector<std::uint32_t> indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                          2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    MeshAsset mesh;
    mesh.name = name;
    mesh.bounds = boundsOfPositions(positions);
    mesh.pick = std::make_shared<PickShape>(std::move(positions), std::move(indices));
    return scene.meshes.add(mesh);
}

SceneObject objectAt(const MeshRef& mesh, const glm::vec3& translation) {
    SceneObject object;
    object.mesh = mesh;
    object.translation = translation;
    return object;
}

// Where a point of the world shows in the window at camera.
glm::vec2 windowPointOf(const Camera& camera, const glm::vec3& point) {
    const glm::vec4 clip = viewProjection(camera.fov, kViewport.x / kViewport.y, camera.lookAtPoint, camera.distance) *
                           orbitAbout(camera.sceneRotation, camera.lookAtPoint) * glm::vec4(point, 1.0f);
    return {(clip.x / clip.w * 0.5f + 0.5f) * kViewport.x, (0.5f - clip.y / clip.w * 0.5f) * kViewport.y};
}

// The object under the pointer is the frontmost one drawn there: a loaded mesh by its
// own triangles, a missing one by its marker's (the built-in cube in the marker's box),
// nothing over empty space or over a mesh that has no pick shape.
TEST(ViewEditing, TheObjectUnderThePointerIsTheFrontmostDrawnThere) {
    Scene scene;
    const MeshRef box = boxMesh(scene, "box.obj");
    MeshAsset marker_cube;
    marker_cube.reference = kPlaceholderMesh;
    marker_cube.builtin = true;
    marker_cube.bounds = box->bounds;
    marker_cube.pick = box->pick;
    scene.meshes.add(marker_cube);
    MeshAsset gone;
    gone.name = "gone.obj";
    gone.state = AssetState::Missing;
    MeshAsset unpickable = *box;
    unpickable.pick = nullptr;

    SceneObject big = objectAt(box, {0.0f, 0.0f, -3.0f});
    big.scale = glm::vec3(3.0f);
    const ObjectId back = scene.addObject(big);
    const ObjectId front = scene.addObject(objectAt(box, {0.0f, 0.0f, 2.0f}));
    const ObjectId missing = scene.addObject(objectAt(scene.meshes.add(gone), {4.0f, 0.0f, 0.0f}));
    scene.addObject(objectAt(scene.meshes.add(unpickable), {-4.0f, 0.0f, 0.0f}));
    Camera camera;
    camera.setOrbit(20.0f, -10.0f);

    const struct {
        const char* what;
        glm::vec3 point;
        ObjectId expected;
    } cases[] = {
        {"the nearer of two in a row", {0.0f, 0.0f, 2.0f}, front},
        {"the farther one round the nearer", {0.0f, 2.5f, 0.0f}, back},
        {"a missing mesh's marker", {4.0f, 0.0f, 0.0f}, missing},
        {"a mesh without a pick shape", {-4.0f, 0.0f, 0.0f}, kNoObject},
        {"empty space", {0.0f, 6.0f, 0.0f}, kNoObject},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, objectUnderPointer(scene, camera, windowPointOf(camera, c.point), kViewport)) << c.what;
    }
}

// The selection names an object by its identity: kept while that object is in the scene,
// whatever happens to others; cleared once it goes (deleted, or its adding undone), and
// not brought back by a redo, which makes the object anew for the user to choose again.
TEST(ViewEditing, TheSelectionLastsAsLongAsItsObject) {
    Scene scene;
    History history;
    const MeshRef box = boxMesh(scene, "box.obj");
    const ObjectId kept = history.addObject(scene, objectAt(box, {}), "add box");
    const ObjectId other = history.addObject(scene, objectAt(box, {3.0f, 0.0f, 0.0f}), "add box");
    ViewEditing view;
    view.select(kept);
    history.removeObject(scene, other, "delete box");
    keepSelectionValid(view, scene);
    EXPECT_EQ(kept, view.selected) << "another object's delete";
    history.undo(scene);
    keepSelectionValid(view, scene);
    EXPECT_EQ(kept, view.selected) << "another object's return";

    view.dragging = HandleDragInProgress{};
    history.removeObject(scene, kept, "delete box");
    keepSelectionValid(view, scene);
    EXPECT_EQ(kNoObject, view.selected) << "its own delete";
    EXPECT_FALSE(view.dragging.has_value()) << "a drag of it ends with it";
    history.undo(scene);
    keepSelectionValid(view, scene);
    EXPECT_EQ(kNoObject, view.selected) << "an undone delete brings the object, not the selection";
}

} // namespace
