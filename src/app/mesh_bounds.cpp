#include "app/mesh_bounds.h"

#include "gl/read_back.h"

// Read on each fit rather than kept: a fit is one click, and a kept box could outlive its
// buffer's name.
Bounds meshBounds(const Mesh& mesh) { return boundsOfPositions(readMeshPositions(mesh)); }

Bounds sceneBounds(const Scene& scene) { return sceneBounds(scene, meshBounds); }

void fitViewToObjects(const Scene& scene, Camera& camera, float aspect) {
    const std::optional<CameraFit> fit = fitCamera(sceneBounds(scene), camera.sceneRotation, camera.fov, aspect);
    if (!fit) return;
    camera.lookAtPoint = fit->target;
    camera.distance = fit->distance;
}
