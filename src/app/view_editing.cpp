/*
 * Finds the object under the pointer and drops a selection whose object has left the scene.
 * Picking gathers a target for each pickable object, takes the frontmost hit along the pointer's
 * ray and turns its index back into an object's identity.
 */
#include "app/view_editing.h"

#include <optional>
#include <vector>

#include "scene/pick.h"
#include "scene/pick_shape.h"

void keepSelectionValid(ViewEditing& view, const Scene& scene) {
    if (view.selected == kNoObject || scene.find(view.selected) != nullptr) return;
    view.selected = kNoObject;
    view.hovered = HandlePart::None;
    view.dragging.reset();
}

ObjectId objectUnderPointer(const Scene& scene, const Camera& camera, const glm::vec2& pointer,
                            const glm::vec2& viewport) {
    std::vector<PickTargetOf<PickShape>> targets;
    std::vector<ObjectId> ids;
    const MeshRef marker = scene.meshes.findBuiltin(kPlaceholderMesh);
    const bool marker_picks = marker != nullptr && marker->loaded() && marker->pick != nullptr;
    for (const SceneObject& object : scene.objects()) {
        if (object.mesh != nullptr && object.mesh->loaded()) {
            // A loaded mesh without a pick shape cannot be picked at all; the marker stands in
            // only for a mesh that is not loaded.
            if (object.mesh->pick == nullptr) continue;
            targets.push_back({modelMatrix(object, camera.sceneRotation, camera.lookAtPoint), object.mesh->pick.get()});
        } else if (marker_picks) {
            targets.push_back(
                {placeholderMatrix(object, camera.sceneRotation, camera.lookAtPoint) * unitBoxMatrix(marker->bounds),
                 marker->pick.get()});
        } else {
            continue;
        }
        // Reached only when a target was added, so both lists share their indices: with the second
        // of three objects skipped, a hit on target 1 gives the third object's id.
        ids.push_back(object.id());
    }
    const std::optional<PickHit> hit = pickFrontmost(targets, pointerRay(camera, pointer, viewport));
    return hit ? ids[hit->target] : kNoObject;
}
