#include "scene/view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

#include "formats/editor_constants.h"

namespace {

constexpr float kNear = 0.1f;
// The least far distance: viewProjection goes beyond it once the camera stands more than 2500
// away, as 4 * 2500 = 10000.
constexpr float kFar = 10000.0f;
// Share of the view the fitted box fills in its tighter direction.
constexpr float kFitFill = 0.8f;

const glm::vec3 kXAxis(1.0f, 0.0f, 0.0f);
const glm::vec3 kYAxis(0.0f, 1.0f, 0.0f);
const glm::vec3 kZAxis(0.0f, 0.0f, 1.0f);

float radians(float degrees) { return degrees * kViewPi / 180.0f; }

// An infinite component at the largest finite float of its sign, and a NaN (infinities
// of both signs summed) at 0.
float finiteOf(float value) {
    if (std::isnan(value)) return 0.0f;
    return std::clamp(value, std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max());
}

glm::vec3 finiteOf(const glm::vec3& v) { return glm::vec3(finiteOf(v.x), finiteOf(v.y), finiteOf(v.z)); }

// The box of side 1 about the origin.
Bounds unitBox() {
    Bounds box;
    box.add(glm::vec3(-0.5f));
    box.add(glm::vec3(0.5f));
    return box;
}

float distanceBetween(const glm::vec3& a, const glm::vec3& b) { return glm::length(a - b); }

} // namespace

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
    // Bits 1, 2 and 4 of corner pick max over min for x, y and z, so corner 5 is (max x, min y,
    // max z). All eight are needed because a rotation can make any of them the outermost.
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
    // Objects far out at a large scale overflow their corners to infinity; the view keeps
    // to the largest finite box instead, so the camera it gives is one a file holds.
    Bounds box;
    box.min = finiteOf(bounds.min);
    box.max = finiteOf(bounds.max);
    const glm::vec3 centre = box.centre();
    // Corners relative to the centre, turned as the orbit shows them: x right, y up, z
    // towards the eye. Each corner needs the eye far enough back that it lies inside
    // kFitFill of the half-view at its own depth. In doubles, where a box across the whole
    // float range still has finite corners.
    const glm::dmat4 turn(orbitAbout(scene_rotation, glm::vec3(0.0f)));
    const double half_height = std::tan(radians(fov_degrees) / 2.0f) * kFitFill;
    const double half_width = half_height * aspect;
    double distance = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
        const glm::dvec3 point((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                               (corner & 4) ? box.max.z : box.min.z);
        const glm::dvec3 seen = glm::dvec3(turn * glm::dvec4(point - glm::dvec3(centre), 1.0));
        distance = std::max(distance, seen.z + std::abs(seen.x) / half_width);
        distance = std::max(distance, seen.z + std::abs(seen.y) / half_height);
        // Never let a corner reach the near plane.
        distance = std::max(distance, seen.z + 2.0 * kNear);
    }
    // Too far for a scene file to hold: as far as a camera may stand.
    return CameraFit{centre, static_cast<float>(std::min(distance, static_cast<double>(kMaxCameraDistance)))};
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

glm::mat4 placeholderMatrix(const SceneObject& object, const glm::vec3& scene_rotation, const glm::vec3& pivot) {
    return orbitAbout(scene_rotation, pivot) * glm::translate(glm::mat4(1.0f), object.translation) *
           rotationMatrix(object.rotation) * glm::scale(glm::mat4(1.0f), glm::vec3(kPlaceholderSide));
}

glm::mat4 unitBoxMatrix(const Bounds& mesh_bounds) {
    if (mesh_bounds.empty()) return glm::mat4(1.0f);
    const glm::vec3 size = mesh_bounds.max - mesh_bounds.min;
    const float longest = std::max(size.x, std::max(size.y, size.z));
    const float shrink = longest > 0.0f ? 1.0f / longest : 1.0f;
    return glm::scale(glm::mat4(1.0f), glm::vec3(shrink)) * glm::translate(glm::mat4(1.0f), -mesh_bounds.centre());
}

glm::vec3 placeholderColor(const glm::vec3& background) {
    // Magenta and amber share no channel's extreme but red, so whatever the background,
    // one of them lies far from it.
    const glm::vec3 magenta(1.0f, 0.0f, 1.0f);
    const glm::vec3 amber(1.0f, 0.75f, 0.0f);
    return distanceBetween(magenta, background) >= distanceBetween(amber, background) ? magenta : amber;
}

Bounds objectBounds(const SceneObject& object) {
    if (object.mesh != nullptr && object.mesh->loaded())
        return transformedBounds(object.mesh->bounds, modelMatrix(object, glm::vec3(0.0f)));
    return transformedBounds(unitBox(), placeholderMatrix(object, glm::vec3(0.0f)));
}

Bounds sceneBounds(const Scene& scene) {
    Bounds all;
    for (const SceneObject& object : scene.objects()) all.add(objectBounds(object));
    return all;
}

ScreenRect projectedBounds(const Bounds& local, const glm::mat4& clip_from_local, const glm::vec2& viewport) {
    const ScreenRect whole{glm::vec2(0.0f), viewport};
    if (local.empty()) return ScreenRect{};
    glm::vec2 low(std::numeric_limits<float>::max());
    glm::vec2 high(-std::numeric_limits<float>::max());
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 point((corner & 1) ? local.max.x : local.min.x, (corner & 2) ? local.max.y : local.min.y,
                              (corner & 4) ? local.max.z : local.min.z);
        const glm::vec4 clip = clip_from_local * glm::vec4(point, 1.0f);
        if (!(clip.w > 0.0f)) return whole;
        const glm::vec2 window((clip.x / clip.w * 0.5f + 0.5f) * viewport.x,
                               (0.5f - clip.y / clip.w * 0.5f) * viewport.y);
        low = glm::min(low, window);
        high = glm::max(high, window);
    }
    return ScreenRect{glm::clamp(low, whole.min, whole.max), glm::clamp(high, whole.min, whole.max)};
}

ScreenRect uncoveredPart(const glm::vec2& viewport, const ScreenRect& covered) {
    const ScreenRect whole{glm::vec2(0.0f), viewport};
    const glm::vec2 low = glm::max(covered.min, whole.min);
    const glm::vec2 high = glm::min(covered.max, whole.max);
    if (covered.empty() || !(high.x > low.x && high.y > low.y)) return whole;
    const ScreenRect strips[] = {{whole.min, {low.x, whole.max.y}},
                                 {{high.x, whole.min.y}, whole.max},
                                 {whole.min, {whole.max.x, low.y}},
                                 {{whole.min.x, high.y}, whole.max}};
    ScreenRect widest{glm::vec2(0.0f), glm::vec2(0.0f)};
    float widest_area = 0.0f;
    for (const ScreenRect& strip : strips) {
        if (strip.empty()) continue;
        const float area = strip.size().x * strip.size().y;
        if (area > widest_area) {
            widest = strip;
            widest_area = area;
        }
    }
    return widest;
}

std::optional<CameraFit> fitCameraInto(const Bounds& bounds, const glm::vec3& scene_rotation, float fov_degrees,
                                       const glm::vec2& viewport, const ScreenRect& visible) {
    if (bounds.empty() || visible.empty() || !(viewport.x > 0.0f && viewport.y > 0.0f)) return std::nullopt;
    // The rectangle in normalised device coordinates (y up), shrunk about its centre to
    // the share the box fills.
    const glm::vec2 ndc_low(2.0f * visible.min.x / viewport.x - 1.0f, 1.0f - 2.0f * visible.max.y / viewport.y);
    const glm::vec2 ndc_high(2.0f * visible.max.x / viewport.x - 1.0f, 1.0f - 2.0f * visible.min.y / viewport.y);
    const glm::vec2 middle = (ndc_low + ndc_high) * 0.5f;
    const glm::vec2 low = middle + (ndc_low - middle) * kFitFill;
    const glm::vec2 high = middle + (ndc_high - middle) * kFitFill;
    const float half_height = std::tan(radians(fov_degrees) / 2.0f);
    const glm::vec2 half_view(half_height * viewport.x / viewport.y, half_height);

    // The corners about the box's centre as the orbit shows them (x right, y up, z
    // towards the eye). With the point looked at moved by shift across the view and the
    // eye distance back, a corner q shows at (q - shift) / ((distance - q.z) * half_view)
    // in each of x and y. Every pair of corners bounds the distance from below: the right
    // one must reach no further right than high while the left one stays right of low,
    // whatever the shift; the shift is then the middle of what the corners allow.
    const glm::mat4 turn = orbitAbout(scene_rotation, glm::vec3(0.0f));
    // As in fitCamera: a box overflowed to infinity is fitted as the largest finite one.
    Bounds box;
    box.min = finiteOf(bounds.min);
    box.max = finiteOf(bounds.max);
    const glm::vec3 centre = box.centre();
    glm::vec3 seen[8];
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 point((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                              (corner & 4) ? box.max.z : box.min.z);
        seen[corner] = glm::vec3(turn * glm::vec4(point - centre, 1.0f));
    }
    float distance = 0.0f;
    for (const glm::vec3& q : seen) {
        // Never let a corner reach the near plane.
        distance = std::max(distance, q.z + 2.0f * kNear);
        for (const glm::vec3& p : seen) {
            for (int axis = 0; axis < 2; ++axis) {
                const float t = half_view[axis];
                const float needed =
                    (q[axis] - p[axis] + t * (high[axis] * q.z - low[axis] * p.z)) / ((high[axis] - low[axis]) * t);
                distance = std::max(distance, needed);
            }
        }
    }
    glm::vec3 shift(0.0f);
    for (int axis = 0; axis < 2; ++axis) {
        const float t = half_view[axis];
        float least = -std::numeric_limits<float>::max();
        float most = std::numeric_limits<float>::max();
        for (const glm::vec3& q : seen) {
            least = std::max(least, q[axis] - high[axis] * t * (distance - q.z));
            most = std::min(most, q[axis] - low[axis] * t * (distance - q.z));
        }
        // Within what the corners allow, the shift that leaves as much room on either side
        // on the screen. Nearer corners move faster across the screen as the shift changes,
        // so this is not the middle of the allowed shifts; the room on the high side only
        // grows with the shift and that on the low side only shrinks, so halving finds it.
        const auto room_difference = [&](float at) {
            float lowest = std::numeric_limits<float>::max();
            float highest = -std::numeric_limits<float>::max();
            for (const glm::vec3& q : seen) {
                const float shown = (q[axis] - at) / (t * (distance - q.z));
                lowest = std::min(lowest, shown);
                highest = std::max(highest, shown);
            }
            return (high[axis] - highest) - (lowest - low[axis]);
        };
        for (int step = 0; step < 60 && least < most; ++step) {
            const float half_way = (least + most) * 0.5f;
            if (half_way <= least || half_way >= most) break;
            (room_difference(half_way) < 0.0f ? least : most) = half_way;
        }
        shift[axis] = (least + most) * 0.5f;
    }
    // The shift is across the view as the orbit shows it; the point looked at lies in the
    // scene before the orbit.
    const glm::vec3 target = centre + glm::vec3(glm::transpose(turn) * glm::vec4(shift, 0.0f));
    // What a scene file holds, however large the box: a finite target, a distance within
    // the limit (a distance overflowed, or not a number, stands as far back as allowed).
    if (!(distance <= kMaxCameraDistance)) distance = kMaxCameraDistance;
    return CameraFit{finiteOf(target), distance};
}

void panCamera(Camera& camera, const glm::vec2& from, const glm::vec2& to, const glm::vec2& viewport, float depth) {
    if (!(viewport.x > 0.0f && viewport.y > 0.0f) || !(depth > 0.0f)) return;
    // Window pixels to the view at depth: the view's height there is 2 depth tan(fov / 2).
    const float across = 2.0f * depth * std::tan(radians(camera.fov) / 2.0f) / viewport.y;
    const glm::vec3 shift((to.x - from.x) * across, (from.y - to.y) * across, 0.0f);
    // Everything seen moves by shift when the point looked at moves the other way, turned
    // back from the orbit into the scene.
    const glm::mat4 turn = orbitAbout(camera.sceneRotation, glm::vec3(0.0f));
    camera.lookAtPoint -= glm::vec3(glm::transpose(turn) * glm::vec4(shift, 0.0f));
}

GridPlacement groundGridFor(const Camera& camera) {
    const float distance = std::max(camera.distance, kNear);
    const float spacing = std::pow(10.0f, std::floor(std::log10(distance / 4.0f)));
    return GridPlacement{glm::vec3(camera.lookAtPoint.x, 0.0f, camera.lookAtPoint.z), spacing,
                         std::max(3.0f * distance, 10.0f * spacing)};
}

bool frameOnArrival(Arrival arrival, int objects_already_there) {
    return arrival == Arrival::LoadedFile && objects_already_there == 0;
}

void fitViewToObjects(const Scene& scene, Camera& camera, float aspect) {
    const std::optional<CameraFit> fit = fitCamera(sceneBounds(scene), camera.sceneRotation, camera.fov, aspect);
    if (!fit) return;
    camera.lookAtPoint = fit->target;
    camera.distance = fit->distance;
}

void Camera::setOrbit(float yaw_degrees, float pitch_degrees) {
    yaw = yaw_degrees;
    pitch = pitch_degrees;
    // The same turn within one revolution (exactly: fmod rounds nothing, and leaves any
    // yaw of less than a revolution as it is), so a yaw a file may hold, however large,
    // never overflows on its way to radians.
    sceneRotation = glm::vec3(-pitch, std::fmod(yaw, 360.0f), 0.0f);
}

void resetView(Camera& camera) { camera = Camera{}; }
