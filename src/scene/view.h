#pragma once

#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "scene/bounds.h"
#include "scene/scene.h"
#include "scene/transform.h"

// The camera the scene is seen through, apart from GL so tests call it directly.
//
// The eye sits distance in front of the point looked at (along +z before the orbit) and
// the whole scene turns about that point. At the start the point is the origin and the
// distance 10, which is the editor's original fixed camera.

constexpr float kStartFov = 45.0f;
constexpr float kStartCameraDistance = 10.0f;

struct Camera {
    float fov = kStartFov;                     // vertical field of view, degrees
    glm::vec3 sceneRotation = glm::vec3(0.0f); // whole-scene orbit, degrees; z stays 0
    float yaw = 0.0f;
    float pitch = 0.0f;
    glm::vec3 lookAtPoint = glm::vec3(0.0f); // the orbit's pivot and the camera's aim
    float distance = kStartCameraDistance;   // from the eye to lookAtPoint

    // The orbit as yaw and pitch, and the scene rotation that orbiting with the mouse
    // would have left for them (the yaw's turn within one revolution).
    void setOrbit(float yaw_degrees, float pitch_degrees);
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

// Scale, turn about z then y then x, translate; then the whole-scene orbit about pivot
// (the point the camera looks at; the world origin until "Fit view" moves it).
glm::mat4 modelMatrix(const ObjectTransform& transform, const glm::vec3& scene_rotation,
                      const glm::vec3& pivot = glm::vec3(0.0f));
glm::mat4 modelMatrix(const SceneObject& object, const glm::vec3& scene_rotation,
                      const glm::vec3& pivot = glm::vec3(0.0f));

// The object's translation, rotation and scale.
ObjectTransform transformOf(const SceneObject& object);

// An object whose mesh is not loaded (its file missing or unreadable) shows where it
// stands as a small marker: the built-in cube, kPlaceholderSide units across whatever the
// object's scale, placed and turned as the object is, in a colour that stands out from
// the background.
inline constexpr float kPlaceholderSide = 0.4f;
inline constexpr const char* kPlaceholderMesh = "builtin:cube";

// Where the marker of object goes: the box of side 1 about the origin scaled to the
// marker's side, turned and moved as the object is, then the whole-scene orbit.
glm::mat4 placeholderMatrix(const SceneObject& object, const glm::vec3& scene_rotation,
                            const glm::vec3& pivot = glm::vec3(0.0f));

// Fits a mesh's own box, whole and undistorted, into the box of side 1 about the origin,
// so any mesh can stand in as the marker.
glm::mat4 unitBoxMatrix(const Bounds& mesh_bounds);

// The marker's colour: of two warning colours, the one further from the background.
glm::vec3 placeholderColor(const glm::vec3& background);

// The box around every object of the scene as placed by its own scale, rotation and
// translation, before the whole-scene orbit, from the boxes its meshes were read with; an
// object whose mesh is not loaded counts with its marker.
Bounds sceneBounds(const Scene& scene);
// The same box for one object.
Bounds objectBounds(const SceneObject& object);

struct CameraFit {
    glm::vec3 target;
    float distance;
};

// Where "Fit view" puts the camera: aimed at the centre of bounds (world space, before
// the orbit), far enough that the box, seen through the orbit, fills about 80% of the
// view in its tighter direction. Nothing for an empty box. The camera stays within what
// a scene file holds (a finite target, a distance of at most kMaxCameraDistance), so a
// fitted view is saved and opened again like any other, however large the objects.
std::optional<CameraFit> fitCamera(const Bounds& bounds, const glm::vec3& scene_rotation, float fov_degrees,
                                   float aspect);

// A rectangle of the window in window pixels: x right, y down from the top-left corner.
struct ScreenRect {
    glm::vec2 min = glm::vec2(0.0f);
    glm::vec2 max = glm::vec2(0.0f);

    bool empty() const { return !(max.x > min.x && max.y > min.y); }
    glm::vec2 size() const { return max - min; }
};

// Where a box in an object's own space shows in a view of viewport's size, seen through
// clip_from_local (the view projection times the object's model matrix): the rectangle
// round its corners, within the view. The whole view when a corner lies behind the eye
// (the box then reaches round the view's edge); empty for an empty box.
ScreenRect projectedBounds(const Bounds& local, const glm::mat4& clip_from_local, const glm::vec2& viewport);

// The largest part of a view of viewport's size that covered leaves free: the widest
// strip beside, above or below it, or the whole view when covered lies outside it.
ScreenRect uncoveredPart(const glm::vec2& viewport, const ScreenRect& covered);

// "Fit view" into part of the view (a view of viewport's size, the rest covered by the
// panel): the camera, still looking straight ahead at the zoom and the orbit it has,
// stands far enough back that the box, seen through the orbit, fills about 80% of visible
// in its tighter direction, and the point looked at moves off the box's centre so the box
// lies centred in visible. Every corner of the box then shows inside visible. Nothing for
// an empty box or rectangle.
std::optional<CameraFit> fitCameraInto(const Bounds& bounds, const glm::vec3& scene_rotation, float fov_degrees,
                                       const glm::vec2& viewport, const ScreenRect& visible);

// Pans a view of viewport's size: the point looked at moves with the pointer from from
// to to (window pixels), so a point at depth before the eye that lay under the pointer
// lies under it still; the orbit, the zoom and the distance stay. depth is the distance
// along the view (the point looked at lies at camera.distance; a point picked under the
// pointer at its own depth).
void panCamera(Camera& camera, const glm::vec2& from, const glm::vec2& to, const glm::vec2& viewport, float depth);

// How an object came into the scene, for the framing rule below.
enum class Arrival { LoadedFile, AddedShape, Duplicate };

// Whether the view frames an object as it arrives: only a model loaded from a file into
// a scene that held no object, so a model of any size arrives in view; later loads,
// shapes and copies leave the view where the user put it.
bool frameOnArrival(Arrival arrival, int objects_already_there);

// Where the ground grid lies for camera: about the ground (y = 0) below the point looked
// at, its lines a power of ten apart, about a quarter of the camera's distance or less,
// so a cell keeps about its size on the screen as the camera moves out, and fading out
// three distances away.
struct GridPlacement {
    glm::vec3 centre;
    float spacing;
    float extent;
};
GridPlacement groundGridFor(const Camera& camera);

// "Fit view": aims the camera at the scene's box and moves it so the box fills about 80%
// of the view at the current zoom and orbit. Changes nothing for an empty scene or a
// minimised window (an aspect of 0).
void fitViewToObjects(const Scene& scene, Camera& camera, float aspect);

// Zoom, orbit and camera back to the start.
void resetView(Camera& camera);
