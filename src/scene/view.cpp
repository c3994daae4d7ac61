#include "scene/view.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "formats/editor_constants.h"

namespace {

constexpr float kNear = 0.1f;
constexpr float kFar = 10000.0f;
// Share of the view the fitted box fills in its tighter direction.
constexpr float kFitFill = 0.8f;

const glm::vec3 kXAxis(1.0f, 0.0f, 0.0f);
const glm::vec3 kYAxis(0.0f, 1.0f, 0.0f);
const glm::vec3 kZAxis(0.0f, 0.0f, 1.0f);

float radians(float degrees) { return degrees * kViewPi / 180.0f; }

} // namespace

void Bounds::add(const glm::vec3& point) {
    if (empty()) {
        min = max = point;
        return;
    }
    min = glm::min(min, point);
    max = glm::max(max, point);
}

void Bounds::add(const Bounds& other) {
    if (other.empty()) return;
    add(other.min);
    add(other.max);
}

float aspectOf(int width, int height) {
    if (width <= 0 || height <= 0) return 0.0f;
    return static_cast<float>(width) / static_cast<float>(height);
}

glm::mat4 viewProjection(float fov_degrees, float aspect, const glm::vec3& target, float distance) {
    const glm::vec3 eye = target + glm::vec3(0.0f, 0.0f, distance);
    const glm::mat4 view = glm::lookAt(eye, target, kYAxis);
    // A fitted camera may stand far out; the far plane keeps a large scene whole.
    const float far_plane = std::max(kFar, 4.0f * distance);
    const glm::mat4 projection = glm::perspective(fov_degrees / 180.0f * kViewPi, aspect, kNear, far_plane);
    return projection * view;
}

glm::mat4 orbitAbout(const glm::vec3& scene_rotation, const glm::vec3& pivot) {
    const glm::mat4 turn = turnAbout(scene_rotation.x, kXAxis) * turnAbout(scene_rotation.y, kYAxis);
    if (pivot == glm::vec3(0.0f)) return turn; // exactly the original orbit about the origin
    return glm::translate(glm::mat4(1.0f), pivot) * turn * glm::translate(glm::mat4(1.0f), -pivot);
}

Bounds transformedBounds(const Bounds& local, const glm::mat4& model) {
    Bounds moved;
    if (local.empty()) return moved;
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 point((corner & 1) ? local.max.x : local.min.x, (corner & 2) ? local.max.y : local.min.y,
                              (corner & 4) ? local.max.z : local.min.z);
        moved.add(glm::vec3(model * glm::vec4(point, 1.0f)));
    }
    return moved;
}

std::optional<CameraFit> fitCamera(const Bounds& bounds, const glm::vec3& scene_rotation, float fov_degrees,
                                   float aspect) {
    if (bounds.empty() || aspect <= 0.0f) return std::nullopt;
    const glm::vec3 centre = bounds.centre();
    // Corners relative to the centre, turned as the orbit shows them: x right, y up, z
    // towards the eye. Each corner needs the eye far enough back that it lies inside
    // kFitFill of the half-view at its own depth.
    const glm::mat4 turn = orbitAbout(scene_rotation, glm::vec3(0.0f));
    const float half_height = std::tan(radians(fov_degrees) / 2.0f) * kFitFill;
    const float half_width = half_height * aspect;
    float distance = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 point((corner & 1) ? bounds.max.x : bounds.min.x, (corner & 2) ? bounds.max.y : bounds.min.y,
                              (corner & 4) ? bounds.max.z : bounds.min.z);
        const glm::vec3 seen = glm::vec3(turn * glm::vec4(point - centre, 1.0f));
        distance = std::max(distance, seen.z + std::abs(seen.x) / half_width);
        distance = std::max(distance, seen.z + std::abs(seen.y) / half_height);
        // Never let a corner reach the near plane.
        distance = std::max(distance, seen.z + 2.0f * kNear);
    }
    return CameraFit{centre, distance};
}

Bounds boundsOfPositions(const std::vector<float>& positions) {
    Bounds bounds;
    for (std::size_t i = 0; i + 2 < positions.size(); i += 3)
        bounds.add(glm::vec3(positions[i], positions[i + 1], positions[i + 2]));
    return bounds;
}

ObjectTransform transformOf(const SceneObject& object) {
    return ObjectTransform{object.translation, object.rotation, object.scale};
}

glm::mat4 modelMatrix(const ObjectTransform& transform, const glm::vec3& scene_rotation, const glm::vec3& pivot) {
    // One product after the other, as the editor always has: saved scenes draw as they did.
    return orbitAbout(scene_rotation, pivot) * glm::translate(glm::mat4(1.0f), transform.translation) *
           turnAbout(transform.rotation.x, kXAxis) * turnAbout(transform.rotation.y, kYAxis) *
           turnAbout(transform.rotation.z, kZAxis) * glm::scale(glm::mat4(1.0f), transform.scale);
}

glm::mat4 modelMatrix(const SceneObject& object, const glm::vec3& scene_rotation, const glm::vec3& pivot) {
    return modelMatrix(transformOf(object), scene_rotation, pivot);
}

Bounds sceneBounds(const Scene& scene, const std::function<Bounds(const Mesh&)>& mesh_box) {
    Bounds all;
    for (const SceneObject& object : scene.objects) {
        if (!scene.meshes.has(object.mesh)) continue;
        all.add(transformedBounds(mesh_box(scene.meshes[object.mesh].handle), modelMatrix(object, glm::vec3(0.0f))));
    }
    return all;
}

void Camera::setOrbit(float yaw_degrees, float pitch_degrees) {
    yaw = yaw_degrees;
    pitch = pitch_degrees;
    sceneRotation = glm::vec3(-pitch, yaw, 0.0f);
}

void resetView(Camera& camera) { camera = Camera{}; }
