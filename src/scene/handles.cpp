/*
 * Turns pointer positions into edits of an object's translation, rotation or scale. handleFrame
 * takes a snapshot of the view, holding the handle's origin, its three unit axes and the world
 * length of a pixel, and the rest of the arithmetic reads that snapshot. handleUnderPointer
 * projects the parts into the window and picks one; beginHandleDrag then stores the frame, the
 * transform and the grabbed point in a HandleDrag. Later calls to dragHandle measure against that
 * stored start rather than the previous result, except for rings, which add up the angle swept and
 * so need the pointer positions in order.
 */
#include "scene/handles.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "formats/editor_constants.h"
#include "scene/pick.h"
#include "scene/view.h"

namespace {

const glm::vec3 kSceneAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

// An axis is shown while its arrow keeps this share of its length on the screen.
constexpr float kLeastAxisShare = 0.2f;
// A plane is shown while its normal leans at least this much towards the eye (the
// cosine): nearly edge-on its square is a sliver nobody could aim at.
constexpr float kLeastPlaneFacing = 0.2f;
// Beyond a ray this close to parallel to an axis or a plane the point under the pointer
// runs off to the horizon: no answer.
constexpr double kLeastSine = 1e-6;
// Even scale doubles for this many pixels of pointer travel right or up; the exponent is
// bounded, so no drag reaches a scale that overflows.
constexpr double kEvenScalePixelsPerDoubling = kHandleArrowPixels;
// Twenty doublings bound the factor to between about a millionth and 2^20 = 1048576.
constexpr double kMostEvenScaleDoublings = 20.0;

// The divide by w matters for a matrix with a perspective row; w must not be zero.
glm::vec3 transformPoint(const glm::mat4& matrix, const glm::vec3& point) {
    const glm::vec4 moved = matrix * glm::vec4(point, 1.0f);
    return glm::vec3(moved) / moved.w;
}

// With w at 0 the matrix's translation drops out, and normalizing removes any scale. The
// arithmetic on frame axes relies on this unit length.
glm::vec3 transformDirection(const glm::mat4& matrix, const glm::vec3& direction) {
    return glm::normalize(glm::vec3(matrix * glm::vec4(direction, 0.0f)));
}

// s is the share of the way from a to b nearest the point, held to the segment's ends. From (0, 0)
// to (10, 0), the point (13, 4) gives s = 1.3, held to 1, so the distance is 5 and not the 4 of
// the endless line. A segment of no length measures to a.
float distanceToSegment(const glm::vec2& point, const glm::vec2& a, const glm::vec2& b) {
    const glm::vec2 along = b - a;
    const float length_squared = glm::dot(along, along);
    const float s = length_squared > 0.0f ? std::clamp(glm::dot(point - a, along) / length_squared, 0.0f, 1.0f) : 0.0f;
    return glm::length(point - (a + s * along));
}

// The corners must come in order round the quad, as planeSquare gives them. A point exactly on an
// edge gives a cross product of zero, which counts for neither side, so it still passes as inside.
bool insideQuad(const glm::vec2& point, const std::array<glm::vec2, 4>& corners) {
    // Inside a convex quad when on the same side of all four edges, whichever way round.
    int positive = 0;
    int negative = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const glm::vec2 edge = corners[(i + 1) % 4] - corners[i];
        const glm::vec2 to_point = point - corners[i];
        const float cross = edge.x * to_point.y - edge.y * to_point.x;
        positive += cross > 0.0f ? 1 : 0;
        negative += cross < 0.0f ? 1 : 0;
    }
    return positive == 0 || negative == 0;
}

// The point of the line through origin along axis nearest the ray, when the ray is not
// parallel to it and that point lies before the eye.
bool pointOnAxis(const PickRay& ray, const glm::dvec3& origin, const glm::dvec3& axis, glm::dvec3& point) {
    const glm::dvec3 direction = ray.to - ray.from;
    const double length = glm::length(direction);
    // Written as a negated comparison so that a NaN length is refused along with zero.
    if (!(length > 0.0)) return false;
    const glm::dvec3 d = direction / length;
    const double b = glm::dot(axis, d);
    // For unit vectors, 1 - b * b is the squared sine of the angle between axis and ray, hence the
    // squared limit below. An axis that is not of unit length would spoil this and both solutions
    // that follow.
    const double denominator = 1.0 - b * b;
    if (!(denominator > kLeastSine * kLeastSine)) return false;
    const glm::dvec3 w = origin - ray.from;
    // s runs along the axis and t along the ray, to the points where the two lines come closest.
    // With the origin at 0, the x axis, and a ray from (3, 1, 5) heading down z: b = 0, s = 3 and
    // t = 5, so the answer is (3, 0, 0).
    const double s = (b * glm::dot(d, w) - glm::dot(axis, w)) / denominator;
    const double t = (glm::dot(d, w) - b * glm::dot(axis, w)) / denominator;
    if (!(t > 0.0)) return false;
    point = origin + s * axis;
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

// Where the ray meets the plane through origin across normal, when it does so before
// the eye and not at a glance.
bool pointOnPlane(const PickRay& ray, const glm::dvec3& origin, const glm::dvec3& normal, glm::dvec3& point) {
    const glm::dvec3 direction = ray.to - ray.from;
    const double length = glm::length(direction);
    if (!(length > 0.0)) return false;
    const double facing = glm::dot(normal, direction) / length;
    if (!(std::abs(facing) > kLeastSine)) return false;
    // Here t is a share of the whole from-to span, as direction is not normalized; only the test
    // of facing is. From z = 10 to z = -10 across the plane z = 0, t = -10 / -20 = 0.5.
    const double t = glm::dot(normal, origin - ray.from) / glm::dot(normal, direction);
    if (!(t > 0.0)) return false;
    point = ray.from + t * direction;
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

PickRay rayOf(const HandleFrame& frame, const glm::vec2& pointer) {
    return pointerRay(frame.viewProjection, pointer, frame.viewport);
}

// The point the pointer's ray gives on the part's axis or in its plane.
bool grabPoint(const HandleFrame& frame, HandlePart part, const glm::vec2& pointer, glm::dvec3& point) {
    const PickRay ray = rayOf(frame, pointer);
    const glm::dvec3 origin(frame.origin);
    // For a plane this is its normal, so the same lookup in frame.axes serves both kinds of part.
    // It is -1 for ScaleAll, which must therefore stay out of the cases that index by it.
    const int axis = axisOf(part);
    switch (part) {
    case HandlePart::MoveX:
    case HandlePart::MoveY:
    case HandlePart::MoveZ:
    case HandlePart::ScaleX:
    case HandlePart::ScaleY:
    case HandlePart::ScaleZ:
        return pointOnAxis(ray, origin, glm::dvec3(frame.axes[static_cast<std::size_t>(axis)]), point);
    case HandlePart::MoveXY:
    case HandlePart::MoveYZ:
    case HandlePart::MoveZX:
        return pointOnPlane(ray, origin, glm::dvec3(frame.axes[static_cast<std::size_t>(axis)]), point);
    default:
        // Rings and the even-scale box work from window positions alone, so the origin stands in
        // as the point and the grab succeeds.
        point = origin;
        return true;
    }
}

// The result lies between -pi and pi and jumps where the pointer crosses the left of the centre;
// turned evens out that jump. A pointer 10 pixels straight above the centre gives atan2(10, 0), a
// quarter turn.
double windowAngle(const glm::vec2& centre, const glm::vec2& pointer) {
    // y grows downwards in the window; counter-clockwise on the screen is positive.
    return std::atan2(-(static_cast<double>(pointer.y) - centre.y), static_cast<double>(pointer.x) - centre.x);
}

bool finite(const ObjectTransform& transform) {
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(transform.translation[i]) || !std::isfinite(transform.rotation[i]) ||
            !std::isfinite(transform.scale[i]))
            return false;
    }
    return true;
}

// The shift is taken from the point first grabbed and added to the starting translation, so
// rounding does not build up over a drag. With a start x of 5 and a shift of 3 along axis 0, MoveX
// gives 8 and leaves y and z alone.
ObjectTransform moved(const HandleDrag& drag, const glm::dvec3& now) {
    ObjectTransform result = drag.start;
    const glm::dvec3 shift = now - drag.grabbed;
    const int fixed = axisOf(drag.part);
    const bool plane =
        drag.part == HandlePart::MoveXY || drag.part == HandlePart::MoveYZ || drag.part == HandlePart::MoveZX;
    for (int i = 0; i < 3; ++i) {
        // Along the axis, or in the plane: the one component or the two, the rest as they were.
        const bool moves = plane ? i != fixed : i == fixed;
        if (moves) {
            result.translation[i] = static_cast<float>(drag.start.translation[i] +
                                                       glm::dot(shift, glm::dvec3(drag.frame.axes[std::size_t(i)])));
        }
    }
    return result;
}

ObjectTransform scaledAlongAxis(const HandleDrag& drag, const glm::dvec3& now) {
    const int axis = axisOf(drag.part);
    const glm::dvec3 direction(drag.frame.axes[static_cast<std::size_t>(axis)]);
    const glm::dvec3 origin(drag.frame.origin);
    // Signed distances along the axis: a grab on the negative side still gives a positive ratio
    // while the pointer stays on that side.
    const double grabbed = glm::dot(drag.grabbed - origin, direction);
    const double reached = glm::dot(now - origin, direction);
    ObjectTransform result = drag.start;
    // A grab exactly at the origin has no ratio to form, so the starting transform is returned
    // instead of dividing by zero.
    if (!(std::abs(grabbed) > 0.0)) return result;
    // Grabbed at 2 and now at 3 gives 1.5, so a scale of 4 becomes 6. Dragged across to -1 the
    // ratio would be -0.5 and is held at 0.01. A scale that began negative keeps its sign.
    const double ratio = std::max(reached / grabbed, kHandleLeastRatio);
    result.scale[axis] = static_cast<float>(drag.start.scale[axis] * ratio);
    return result;
}

ObjectTransform scaledEvenly(const HandleDrag& drag, const glm::vec2& pointer) {
    const double right = static_cast<double>(pointer.x) - drag.startPointer.x;
    // The window's y grows downwards, so the subtraction is reversed to make upward travel
    // positive.
    const double up = static_cast<double>(drag.startPointer.y) - pointer.y;
    // 55 pixels right and 55 up add to 110, one doubling; 110 pixels left gives -1, which halves
    // the scale. Travel right and down by equal amounts cancels out.
    const double doublings =
        std::clamp((right + up) / kEvenScalePixelsPerDoubling, -kMostEvenScaleDoublings, kMostEvenScaleDoublings);
    ObjectTransform result = drag.start;
    result.scale = glm::vec3(glm::dvec3(drag.start.scale) * std::exp2(doublings));
    return result;
}

// Unlike the other drag functions this one changes the drag itself, moving lastPointer and
// sweptRadians on with each usable position. Skipping positions could make the short way round the
// wrong one.
ObjectTransform turned(HandleDrag& drag, const glm::vec2& pointer) {
    glm::vec2 centre;
    if (!toWindow(drag.frame, drag.frame.origin, centre)) return drag.current;
    // At the centre itself the angle means nothing; the next position counts from the
    // last one that had one.
    if (glm::length(pointer - centre) < 0.5f || glm::length(drag.lastPointer - centre) < 0.5f) {
        // Reached with a usable pointer only when the last position was at the centre, such as
        // after a press there. The new position becomes the base for the next step, and nothing
        // turns yet.
        if (glm::length(pointer - centre) >= 0.5f) drag.lastPointer = pointer;
        return drag.current;
    }
    // Going from 170 to -170 degrees gives -340 here, which the correction below makes a step of
    // 20.
    double step = windowAngle(centre, pointer) - windowAngle(centre, drag.lastPointer);
    // The short way round: between two positions of one drag the pointer sweeps less
    // than a half turn.
    if (step > kPi) step -= 2.0 * kPi;
    if (step < -kPi) step += 2.0 * kPi;
    drag.sweptRadians += step;
    drag.lastPointer = pointer;
    const int axis = axisOf(drag.part);
    // Seen from the side the axis points to, a positive turn runs counter-clockwise.
    const glm::vec3 to_eye = drag.frame.eye - drag.frame.origin;
    // When the axis points away from the eye the same sweep must turn the object the other way: 30
    // degrees counter-clockwise from a start of 40 then gives 10. An axis exactly side-on counts
    // as pointing towards the eye.
    const double towards_eye = glm::dot(drag.frame.axes[static_cast<std::size_t>(axis)], to_eye) >= 0.0f ? 1.0 : -1.0;
    ObjectTransform result = drag.start;
    // The angle is not wrapped: a start of 350 degrees and a sweep of 20 gives 370, so the value
    // runs on smoothly over several turns.
    result.rotation[axis] =
        static_cast<float>(drag.start.rotation[axis] + towards_eye * drag.sweptRadians * 180.0 / kPi);
    return result;
}

// Keeps the nearest offer within kHandleGrabPixels. The comparison is strict, so on a tie the part
// offered first stays, which makes the order of offers in handleUnderPointer matter.
struct Candidate {
    HandlePart part = HandlePart::None;
    float distance = std::numeric_limits<float>::max();

    void offer(HandlePart offered, float at) {
        if (at <= kHandleGrabPixels && at < distance) {
            part = offered;
            distance = at;
        }
    }
};

const HandlePart kMoveAxes[3] = {HandlePart::MoveX, HandlePart::MoveY, HandlePart::MoveZ};
// Indexed by the axis the plane leaves alone, so the order must agree with axisOf: entry 0 is
// MoveYZ, whose normal is x.
const HandlePart kMovePlanes[3] = {HandlePart::MoveYZ, HandlePart::MoveZX, HandlePart::MoveXY};
const HandlePart kRings[3] = {HandlePart::RotateX, HandlePart::RotateY, HandlePart::RotateZ};
const HandlePart kScaleAxes[3] = {HandlePart::ScaleX, HandlePart::ScaleY, HandlePart::ScaleZ};

} // namespace

int axisOf(HandlePart part) {
    switch (part) {
    case HandlePart::MoveX:
    case HandlePart::RotateX:
    case HandlePart::ScaleX:
    case HandlePart::MoveYZ:
        return 0;
    case HandlePart::MoveY:
    case HandlePart::RotateY:
    case HandlePart::ScaleY:
    case HandlePart::MoveZX:
        return 1;
    case HandlePart::MoveZ:
    case HandlePart::RotateZ:
    case HandlePart::ScaleZ:
    case HandlePart::MoveXY:
        return 2;
    default:
        return -1;
    }
}

HandleFrame handleFrame(const Camera& camera, const glm::vec2& viewport, const ObjectTransform& transform,
                        HandleMode mode) {
    HandleFrame frame;
    frame.viewport = viewport;
    // An empty or NaN viewport returns the default frame, whose visible is false, before its
    // height can divide anything.
    if (!(viewport.x > 0.0f && viewport.y > 0.0f)) return frame;
    frame.viewProjection = viewProjection(camera.fov, viewport.x / viewport.y, camera.lookAtPoint, camera.distance);
    // The eye sits straight out along z from the look-at point. Turning the view is done by
    // orbiting the scene instead, which is why origin and axes below pass through the orbit.
    frame.eye = camera.lookAtPoint + glm::vec3(0.0f, 0.0f, camera.distance);
    const glm::mat4 orbit = orbitAbout(camera.sceneRotation, camera.lookAtPoint);
    frame.origin = transformPoint(modelMatrix(transform, camera.sceneRotation, camera.lookAtPoint), glm::vec3(0.0f));
    const glm::vec3 angles = transform.rotation;
    for (std::size_t i = 0; i < 3; ++i) {
        // Move keeps this identity for all three axes, and Rotate keeps it for the x ring, which
        // no earlier angle has turned.
        glm::mat4 turn(1.0f);
        if (mode == HandleMode::Scale) turn = rotationMatrix(angles);
        // Each ring turns about its axis as the angles before it in the matrix have left it.
        if (mode == HandleMode::Rotate && i >= 1) turn = turnAbout(angles.x, kSceneAxes[0]);
        if (mode == HandleMode::Rotate && i == 2) turn = turn * turnAbout(angles.y, kSceneAxes[1]);
        frame.axes[i] = transformDirection(orbit * turn, kSceneAxes[i]);
    }
    const glm::vec4 clip = frame.viewProjection * glm::vec4(frame.origin, 1.0f);
    // clip.w is the depth before the eye: the near plane lies 0.1 out.
    frame.visible = clip.w > 0.1f;
    const float half_view = std::tan(camera.fov * kViewPi / 180.0f / 2.0f);
    // The height of the view at the origin's depth, shared among the window's pixels. With a 90
    // degree fov, depth 5 and a height of 1000, a pixel is 2 * 5 * 1 / 1000 = 0.01, so an arrow is
    // 1.1 long. The floor of 0.1 keeps the size positive when the origin is behind the eye.
    frame.pixel = 2.0f * std::max(clip.w, 0.1f) * half_view / viewport.y;
    return frame;
}

bool toWindow(const HandleFrame& frame, const glm::vec3& point, glm::vec2& window) {
    const glm::vec4 clip = frame.viewProjection * glm::vec4(point, 1.0f);
    // Dividing by a w of zero or less would mirror the point or send it to infinity. On false,
    // window is left unwritten, so callers must not read it.
    if (!(clip.w > 0.0f)) return false;
    // Maps -1 to 1 onto the window with y flipped: in an 800 by 600 view, (0.5, 0.5) lands at
    // (600, 150).
    window = glm::vec2((clip.x / clip.w * 0.5f + 0.5f) * frame.viewport.x,
                       (0.5f - clip.y / clip.w * 0.5f) * frame.viewport.y);
    return true;
}

glm::vec3 axisEnd(const HandleFrame& frame, int axis) {
    return frame.origin + frame.axes[static_cast<std::size_t>(axis)] * (kHandleArrowPixels * frame.pixel);
}

bool axisShown(const HandleFrame& frame, int axis) {
    glm::vec2 origin;
    glm::vec2 end;
    if (!frame.visible || !toWindow(frame, frame.origin, origin) || !toWindow(frame, axisEnd(frame, axis), end))
        return false;
    // With an arrow of 110 pixels the limit is 22 pixels on the screen.
    return glm::length(end - origin) >= kLeastAxisShare * kHandleArrowPixels;
}

bool planeShown(const HandleFrame& frame, int normal_axis) {
    if (!frame.visible) return false;
    const glm::vec3 to_eye = glm::normalize(frame.eye - frame.origin);
    // The absolute value shows the plane from either side. A cosine of 0.2 hides it within about
    // 11.5 degrees of edge-on.
    return std::abs(glm::dot(frame.axes[static_cast<std::size_t>(normal_axis)], to_eye)) >= kLeastPlaneFacing;
}

std::array<glm::vec3, 4> planeSquare(const HandleFrame& frame, int normal_axis) {
    const float length = kHandleArrowPixels * frame.pixel;
    const glm::vec3 u = frame.axes[static_cast<std::size_t>((normal_axis + 1) % 3)] * length;
    const glm::vec3 v = frame.axes[static_cast<std::size_t>((normal_axis + 2) % 3)] * length;
    const glm::vec3& o = frame.origin;
    // Goes round the square corner by corner, the order insideQuad needs. At the origin's depth
    // the sides run from 27.5 to 55 pixels out along both axes.
    return {o + kHandlePlaneFrom * u + kHandlePlaneFrom * v, o + kHandlePlaneTo * u + kHandlePlaneFrom * v,
            o + kHandlePlaneTo * u + kHandlePlaneTo * v, o + kHandlePlaneFrom * u + kHandlePlaneTo * v};
}

std::vector<glm::vec3> ringPoints(const HandleFrame& frame, int axis, int segments) {
    const float radius = kHandleRingPixels * frame.pixel;
    const glm::vec3 u = frame.axes[static_cast<std::size_t>((axis + 1) % 3)];
    const glm::vec3 v = frame.axes[static_cast<std::size_t>((axis + 2) % 3)];
    // The ring's own axes: for a turned ring the other two frame axes need not lie in
    // its plane, so they are made square to its axis first.
    const glm::vec3 n = frame.axes[static_cast<std::size_t>(axis)];
    glm::vec3 first = u - glm::dot(u, n) * n;
    // A y angle of 90 degrees lays the z ring's axis along the x ring's, leaving almost nothing of
    // u to normalize. The y ring's axis, here v, is still square to it and takes over.
    if (glm::length(first) < 1e-4f) first = v - glm::dot(v, n) * n;
    first = glm::normalize(first);
    const glm::vec3 second = glm::cross(n, first);
    std::vector<glm::vec3> points;
    points.reserve(static_cast<std::size_t>(segments) + 1);
    for (int k = 0; k <= segments; ++k) {
        // The remainder brings the last point back to angle 0, so it equals the first exactly and
        // the ring closes without a rounding gap. segments must be above zero.
        const float angle = 2.0f * kViewPi * static_cast<float>(k % segments) / static_cast<float>(segments);
        points.push_back(frame.origin + radius * (std::cos(angle) * first + std::sin(angle) * second));
    }
    return points;
}

HandlePart handleUnderPointer(const HandleFrame& frame, HandleMode mode, const glm::vec2& pointer) {
    Candidate best;
    glm::vec2 origin;
    if (!frame.visible || !toWindow(frame, frame.origin, origin)) return HandlePart::None;
    if (mode == HandleMode::Rotate) {
        for (int axis = 0; axis < 3; ++axis) {
            const std::vector<glm::vec3> ring = ringPoints(frame, axis);
            glm::vec2 previous(0.0f);
            bool have_previous = false;
            for (const glm::vec3& point : ring) {
                glm::vec2 at;
                const bool seen = toWindow(frame, point, at);
                // A piece counts only when both its ends lie before the eye. This also keeps
                // previous from being used after toWindow has left it unwritten.
                if (seen && have_previous) best.offer(kRings[axis], distanceToSegment(pointer, previous, at));
                previous = at;
                have_previous = seen;
            }
        }
        return best.part;
    }
    if (mode == HandleMode::Scale) {
        const float centre_reach = std::max(std::abs(pointer.x - origin.x), std::abs(pointer.y - origin.y));
        // Offered first and at distance zero, so no arrow or box offered later can take the
        // pointer from the centre.
        if (centre_reach <= kHandleCentrePixels) best.offer(HandlePart::ScaleAll, 0.0f);
    }
    for (int axis = 0; axis < 3; ++axis) {
        if (!axisShown(frame, axis)) continue;
        const glm::vec3& direction = frame.axes[static_cast<std::size_t>(axis)];
        glm::vec2 start;
        glm::vec2 end;
        // The results of these two calls can go unchecked: axisShown has found the origin and the
        // end before the eye, and w changes linearly between them, so it is positive at the start
        // too.
        toWindow(frame, frame.origin + direction * (kHandleShaftStart * kHandleArrowPixels * frame.pixel), start);
        toWindow(frame, axisEnd(frame, axis), end);
        const HandlePart part = mode == HandleMode::Move ? kMoveAxes[axis] : kScaleAxes[axis];
        best.offer(part, distanceToSegment(pointer, start, end));
        if (mode == HandleMode::Scale) {
            const float box_reach = std::max(std::abs(pointer.x - end.x), std::abs(pointer.y - end.y));
            // Makes the whole square of the box count, corners included: at 7 across and 7 down
            // the centre is 9.9 pixels away, beyond the line's reach.
            if (box_reach <= kHandleBoxPixels) best.offer(part, 0.0f);
        }
    }
    if (mode == HandleMode::Move) {
        for (int normal = 0; normal < 3; ++normal) {
            if (!planeShown(frame, normal)) continue;
            std::array<glm::vec2, 4> corners;
            bool seen = true;
            const std::array<glm::vec3, 4> square = planeSquare(frame, normal);
            // toWindow stands before && so that it runs for all four corners even after one has
            // failed.
            for (std::size_t i = 0; i < 4; ++i) seen = toWindow(frame, square[i], corners[i]) && seen;
            // At distance zero a square beats an arrow that is merely near, say 3 pixels off.
            // Where squares overlap on the screen, the lowest normal axis wins.
            if (seen && insideQuad(pointer, corners)) best.offer(kMovePlanes[normal], 0.0f);
        }
    }
    return best.part;
}

HandleDrag beginHandleDrag(const HandleFrame& frame, HandlePart part, const ObjectTransform& transform,
                           const glm::vec2& pointer) {
    HandleDrag drag;
    if (part == HandlePart::None || !frame.visible) return drag;
    glm::dvec3 grabbed;
    // The same function later finds the point for axis and plane drags, so a pointer that has not
    // moved gives no shift. The part is set after this succeeds, which leaves a refused drag
    // inactive.
    if (!grabPoint(frame, part, pointer, grabbed)) return drag;
    drag.part = part;
    // A copy, so the drag keeps measuring from the origin and axes of the press while the object
    // itself moves.
    drag.frame = frame;
    drag.start = transform;
    drag.current = transform;
    drag.startPointer = pointer;
    drag.lastPointer = pointer;
    drag.grabbed = grabbed;
    return drag;
}

ObjectTransform dragHandle(HandleDrag& drag, const glm::vec2& pointer) {
    if (!drag.active()) return drag.current;
    ObjectTransform result = drag.current;
    switch (drag.part) {
    case HandlePart::RotateX:
    case HandlePart::RotateY:
    case HandlePart::RotateZ:
        result = turned(drag, pointer);
        break;
    case HandlePart::ScaleAll:
        result = scaledEvenly(drag, pointer);
        break;
    default: {
        glm::dvec3 now;
        // Uses the stored frame, so later camera changes do not enter the drag.
        if (!grabPoint(drag.frame, drag.part, pointer, now)) return drag.current;
        const bool scaling =
            drag.part == HandlePart::ScaleX || drag.part == HandlePart::ScaleY || drag.part == HandlePart::ScaleZ;
        result = scaling ? scaledAlongAxis(drag, now) : moved(drag, now);
        break;
    }
    }
    // A result with any infinite or NaN component is dropped and the last good transform stays,
    // ready as the fallback for the next position as well.
    if (finite(result)) drag.current = result;
    return drag.current;
}
