#pragma once

#include <optional>
#include <vector>

#include <glm/glm.hpp>

// The camera the scene is seen through, apart from GL so tests call it directly.
//
// The eye sits cameraDistance in front of the point looked at (along +z before the orbit)
// and the whole scene turns about that point. At the start the point is the origin and the
// distance 10, which is the editor's original fixed camera.

constexpr float kStartFov = 45.0f;
constexpr float kStartCameraDistance = 10.0f;

extern glm::vec3 lookAtPoint; // the orbit's pivot and the camera's aim
extern float cameraDistance;  // from the eye to lookAtPoint

// An axis-aligned box; empty when min > max in any axis (no points yet).
struct Bounds {
    glm::vec3 min = glm::vec3(1.0f);
    glm::vec3 max = glm::vec3(-1.0f);

    bool empty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
    void add(const glm::vec3& point);
    void add(const Bounds& other);
    glm::vec3 centre() const { return (min + max) * 0.5f; }
};

// Width over height of the framebuffer; 0 when either side is 0 (the window is
// minimised), which tells the caller to draw nothing.
float aspectOf(int width, int height);

// Projection times view for the camera aimed at target from distance, with the vertical
// field of view in degrees and the framebuffer's aspect.
glm::mat4 viewProjection(float fov_degrees, float aspect, const glm::vec3& target, float distance);

// The whole-scene orbit (degrees about x, then y) as a turn about pivot.
glm::mat4 orbitAbout(const glm::vec3& scene_rotation, const glm::vec3& pivot);

// The box holding local after model moved its eight corners.
Bounds transformedBounds(const Bounds& local, const glm::mat4& model);

struct CameraFit {
    glm::vec3 target;
    float distance;
};

// Where "Fit view" puts the camera: aimed at the centre of bounds (world space, before
// the orbit), far enough that the box, seen through the orbit, fills about 80% of the
// view in its tighter direction. Nothing for an empty box.
std::optional<CameraFit> fitCamera(const Bounds& bounds, const glm::vec3& scene_rotation, float fov_degrees,
                                   float aspect);

// Zoom, orbit and camera back to the start.
void resetView();
