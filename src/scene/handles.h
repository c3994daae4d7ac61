#pragma once

#include <array>
#include <vector>

#include <glm/glm.hpp>

#include "scene/transform.h"

struct Camera;

// The transform handle drawn at the selected object's origin, as arithmetic: where each
// of its parts lies on the screen, which one is under the pointer, and what dragging it
// does to the object's translation, rotation or scale. Sizes are in window pixels, so the
// handle keeps its size on the screen however far the object stands. x is red, y green
// and z blue.
//
// The move handle's arrows and squares follow the scene's axes, which the translation is
// measured along. The rotate handle's rings follow the axes each angle turns about, as the
// object's matrix applies them (x, then y after the x turn, then z after both): dragging
// a ring changes that one angle and turns the object about the very ring drawn. The scale
// handle's boxes follow the object's own axes, which the scale stretches.

enum class HandleMode { Move, Rotate, Scale };

enum class HandlePart {
    None,
    MoveX,
    MoveY,
    MoveZ,
    MoveXY,
    MoveYZ,
    MoveZX,
    RotateX,
    RotateY,
    RotateZ,
    ScaleX,
    ScaleY,
    ScaleZ,
    ScaleAll
};

// The axis a part acts along or about (0 x, 1 y, 2 z); for a plane, the axis it leaves
// alone; -1 for ScaleAll and None.
int axisOf(HandlePart part);

// Sizes on the screen, in window pixels.
inline constexpr float kHandleArrowPixels = 110.0f; // from the origin to an arrow's tip
inline constexpr float kHandleRingPixels = 95.0f;   // a ring's radius
inline constexpr float kHandleGrabPixels = 7.0f;    // how near the pointer must come to a line
inline constexpr float kHandleBoxPixels = 7.0f;     // half the side of a scale box
inline constexpr float kHandleCentrePixels = 10.0f; // half the side of the even-scale box
// Arrows and shafts start this far out (a share of the arrow), clear of the centre.
inline constexpr float kHandleShaftStart = 0.2f;
// The move handle's plane squares span this share of the arrow along both their axes.
inline constexpr float kHandlePlaneFrom = 0.25f;
inline constexpr float kHandlePlaneTo = 0.5f;

// How the handle of one object is seen this frame: the view, the origin and axes in the
// world the camera sees (after the whole-scene orbit), and the length of one window
// pixel at the origin.
struct HandleFrame {
    glm::mat4 viewProjection = glm::mat4(1.0f);
    glm::vec2 viewport = glm::vec2(0.0f);
    glm::vec3 eye = glm::vec3(0.0f);
    glm::vec3 origin = glm::vec3(0.0f);
    std::array<glm::vec3, 3> axes{};
    float pixel = 0.0f;
    // False when the origin lies behind the near plane: there is no handle then.
    bool visible = false;
};

// The frame of mode's handle for an object placed by transform, seen through camera in a
// view of viewport's size (window pixels, the pointer's units).
HandleFrame handleFrame(const Camera& camera, const glm::vec2& viewport, const ObjectTransform& transform,
                        HandleMode mode);

// Where a point of the world shows in the window (y down); false when it lies behind the
// eye.
bool toWindow(const HandleFrame& frame, const glm::vec3& point, glm::vec2& window);

// Which parts are drawn and can be grabbed: an axis seen nearly end-on (its arrow shorter
// than a fifth of its length on the screen) is not, nor a plane seen nearly edge-on.
bool axisShown(const HandleFrame& frame, int axis);
bool planeShown(const HandleFrame& frame, int normal_axis);
// The point at the far end of an axis: the arrow's tip, the scale box's centre.
glm::vec3 axisEnd(const HandleFrame& frame, int axis);
// The corners, in order, of the square of the plane that leaves normal_axis alone.
std::array<glm::vec3, 4> planeSquare(const HandleFrame& frame, int normal_axis);
// Points round the ring about axis, the first again at the end.
std::vector<glm::vec3> ringPoints(const HandleFrame& frame, int axis, int segments = 64);

// The part of mode's handle under pointer (window coordinates), None when there is none.
// Of parts within reach the nearest wins; the areas (squares and the centre box) count as
// at no distance when the pointer is on them.
HandlePart handleUnderPointer(const HandleFrame& frame, HandleMode mode, const glm::vec2& pointer);

// A drag of one part, from the press to the release: what the handle showed when it
// began, the object's transform then, and where the pointer first met the part.
struct HandleDrag {
    HandlePart part = HandlePart::None;
    HandleFrame frame;
    ObjectTransform start;
    ObjectTransform current; // the last answer, kept when a pointer position gives none
    glm::vec2 startPointer = glm::vec2(0.0f);
    glm::vec2 lastPointer = glm::vec2(0.0f);
    glm::dvec3 grabbed = glm::dvec3(0.0); // on the axis or in the plane, in the world
    double sweptRadians = 0.0;            // about a ring's centre on the screen, so far

    bool active() const { return part != HandlePart::None; }
};

// Starts dragging part from pointer; an inactive drag when part is None or cannot be
// grabbed there (an axis seen end-on, a plane edge-on).
HandleDrag beginHandleDrag(const HandleFrame& frame, HandlePart part, const ObjectTransform& transform,
                           const glm::vec2& pointer);

// The object's transform with the pointer now at pointer. Moving keeps the point grabbed
// under the pointer, along the axis or in the plane; only the components the part moves
// change. A ring turns by the angle the pointer has swept about the ring's centre on the
// screen, counter-clockwise positive when the ring's axis points towards the eye, added
// up over the drag so it may go past a half turn. An axis box scales by the ratio of the
// pointer's distances from the origin along the axis, now and at the grab, never below
// kHandleLeastRatio: a drag past the centre does not flip the object nor flatten it. The
// centre box scales evenly, doubling for each arrow's length the pointer moves right or
// up and halving for each left or down. A pointer position that gives no answer (its ray
// parallel to the axis or the plane, or meeting it behind the eye) keeps the last one.
ObjectTransform dragHandle(HandleDrag& drag, const glm::vec2& pointer);

inline constexpr double kHandleLeastRatio = 0.01;
