/*
 * Turns the move, rotate and scale handles, and the small axis indicator, into flat lists of
 * coloured triangles, three vertices each and no index list. Where a handle's parts lie comes from
 * the frame through planeSquare, axisEnd and ringPoints; thickness, cones and colours are decided
 * here. Sizes are written in pixels and multiplied by the length of one pixel: frame.pixel for the
 * handles, a value worked out from the corner's size for the indicator. Both paths fill a local
 * vector through the same shape builder and return it.
 */
#include "scene/handle_shapes.h"

#include <cmath>

#include "formats/editor_constants.h"
#include "scene/transform.h"

namespace {

// Sizes on the screen, in window pixels, of what only the drawing needs.
constexpr float kShaftHalfWidth = 1.5f;
constexpr float kRingHalfWidth = 1.75f;
constexpr float kConeLength = 18.0f;
constexpr float kConeRadius = 6.0f;
constexpr int kConeSides = 12;
constexpr float kPlaneOpacity = 0.55f;

const glm::vec4 kHighlight(1.0f, 0.85f, 0.1f, 1.0f);
const glm::vec4 kCentreColour(0.85f, 0.85f, 0.85f, 1.0f);

// Appends to a vector it only refers to, so that vector must outlive it. Shapes land in the list
// in the order they are called for.
struct Shapes {
    std::vector<OverlayVertex>& out;

    void triangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec4& colour) {
        out.push_back({a, colour});
        out.push_back({b, colour});
        out.push_back({c, colour});
    }
    // Corners must follow one another round the edge, as the split runs along the diagonal from a
    // to c; a crossed order would fold the quad.
    void quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d, const glm::vec4& colour) {
        triangle(a, b, c, colour);
        triangle(a, c, d, colour);
    }

    // A flat band from a to b, turned to face the eye, half_width either side.
    void band(const glm::vec3& a, const glm::vec3& b, const glm::vec3& eye, float half_width, const glm::vec4& colour) {
        glm::vec3 side = glm::cross(b - a, eye - a);
        // The cross product is zero when a and b coincide or the eye lies on their line.
        // Normalizing it would put NaN in the vertices, so such a band is left out.
        if (glm::length(side) <= 0.0f) return;
        side = glm::normalize(side) * half_width;
        quad(a - side, b - side, b + side, a + side, colour);
    }

    void cone(const glm::vec3& base, const glm::vec3& axis, float length, float radius, const glm::vec4& colour) {
        // Any direction not parallel to axis will do to start u. The x axis serves until axis
        // comes within about 26 degrees of it, then y takes over, so the cross product never gets
        // near zero. The axis must have unit length, or v would differ in length from u and the
        // base would be an ellipse.
        glm::vec3 u = glm::cross(axis, std::abs(axis.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0));
        u = glm::normalize(u);
        const glm::vec3 v = glm::cross(axis, u);
        const glm::vec3 tip = base + axis * length;
        for (int k = 0; k < kConeSides; ++k) {
            const float a0 = 2.0f * kViewPi * static_cast<float>(k) / kConeSides;
            const float a1 = 2.0f * kViewPi * static_cast<float>(k + 1) / kConeSides;
            const glm::vec3 p0 = base + radius * (std::cos(a0) * u + std::sin(a0) * v);
            const glm::vec3 p1 = base + radius * (std::cos(a1) * u + std::sin(a1) * v);
            triangle(p0, p1, tip, colour);
            // Closes the base. With this triangle each side costs two, so 12 sides make 24
            // triangles, or 72 vertices.
            triangle(p1, p0, base, colour);
        }
    }

    // A cube about centre along the three axes given, half its side out each way.
    void box(const glm::vec3& centre, const std::array<glm::vec3, 3>& axes, float half, const glm::vec4& colour) {
        glm::vec3 corner[8];
        for (int k = 0; k < 8; ++k) {
            // Each bit of k picks the sign along one axis: corner 5 (binary 101) is plus on
            // axes[0], minus on axes[1] and plus on axes[2].
            corner[k] = centre + half * (((k & 1) ? 1.0f : -1.0f) * axes[0] + ((k & 2) ? 1.0f : -1.0f) * axes[1] +
                                         ((k & 4) ? 1.0f : -1.0f) * axes[2]);
        }
        // Faces come in opposite pairs along axes[2], axes[1] and axes[0], each listed round its
        // edge as quad needs. Changing the bit order above means rewriting this table.
        const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (const auto& face : faces) quad(corner[face[0]], corner[face[1]], corner[face[2]], corner[face[3]], colour);
    }
};

glm::vec4 colourOf(int axis, HandlePart part, HandlePart highlighted) {
    return part == highlighted ? kHighlight : axisColour(axis);
}

const HandlePart kMoveAxes[3] = {HandlePart::MoveX, HandlePart::MoveY, HandlePart::MoveZ};
// Indexed by the plane's normal, so entry 0 is the YZ plane and takes the colour of the x axis.
const HandlePart kMovePlanes[3] = {HandlePart::MoveYZ, HandlePart::MoveZX, HandlePart::MoveXY};
const HandlePart kRings[3] = {HandlePart::RotateX, HandlePart::RotateY, HandlePart::RotateZ};
const HandlePart kScaleAxes[3] = {HandlePart::ScaleX, HandlePart::ScaleY, HandlePart::ScaleZ};

void addMoveHandle(Shapes& shapes, const HandleFrame& frame, HandlePart highlighted) {
    const float pixel = frame.pixel;
    for (int normal = 0; normal < 3; ++normal) {
        if (!planeShown(frame, normal)) continue;
        glm::vec4 colour = colourOf(normal, kMovePlanes[normal], highlighted);
        // Set after the colour is chosen, so a highlighted square stays see-through too.
        colour.a = kPlaneOpacity;
        const std::array<glm::vec3, 4> square = planeSquare(frame, normal);
        shapes.quad(square[0], square[1], square[2], square[3], colour);
    }
    for (int axis = 0; axis < 3; ++axis) {
        if (!axisShown(frame, axis)) continue;
        const glm::vec3& direction = frame.axes[static_cast<std::size_t>(axis)];
        const glm::vec4 colour = colourOf(axis, kMoveAxes[axis], highlighted);
        const glm::vec3 start = frame.origin + direction * (kHandleShaftStart * kHandleArrowPixels * pixel);
        // Stepping back by the cone's length puts its tip exactly at axisEnd, and the shaft stops
        // where the cone begins.
        const glm::vec3 cone_base = axisEnd(frame, axis) - direction * (kConeLength * pixel);
        shapes.band(start, cone_base, frame.eye, kShaftHalfWidth * pixel, colour);
        shapes.cone(cone_base, direction, kConeLength * pixel, kConeRadius * pixel, colour);
    }
}

void addRotateHandle(Shapes& shapes, const HandleFrame& frame, HandlePart highlighted) {
    for (int axis = 0; axis < 3; ++axis) {
        const glm::vec4 colour = colourOf(axis, kRings[axis], highlighted);
        const std::vector<glm::vec3> ring = ringPoints(frame, axis);
        // Joins neighbouring points only, so the ring closes only if its last point repeats the
        // first. Writing k + 1 < size rather than k < size - 1 keeps an empty ring from wrapping
        // the unsigned size round.
        for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
            shapes.band(ring[k], ring[k + 1], frame.eye, kRingHalfWidth * frame.pixel, colour);
        }
    }
}

void addScaleHandle(Shapes& shapes, const HandleFrame& frame, HandlePart highlighted) {
    const float pixel = frame.pixel;
    for (int axis = 0; axis < 3; ++axis) {
        if (!axisShown(frame, axis)) continue;
        const glm::vec3& direction = frame.axes[static_cast<std::size_t>(axis)];
        const glm::vec4 colour = colourOf(axis, kScaleAxes[axis], highlighted);
        const glm::vec3 start = frame.origin + direction * (kHandleShaftStart * kHandleArrowPixels * pixel);
        const glm::vec3 end = axisEnd(frame, axis);
        // The box is centred on the axis end, so the shaft stops half a box short, at its near
        // face.
        shapes.band(start, end - direction * (kHandleBoxPixels * pixel), frame.eye, kShaftHalfWidth * pixel, colour);
        shapes.box(end, frame.axes, kHandleBoxPixels * pixel, colour);
    }
    const glm::vec4 centre = highlighted == HandlePart::ScaleAll ? kHighlight : kCentreColour;
    shapes.box(frame.origin, frame.axes, kHandleCentrePixels * pixel, centre);
}

} // namespace

glm::vec4 axisColour(int axis) {
    switch (axis) {
    case 0:
        return {0.92f, 0.20f, 0.22f, 1.0f};
    case 1:
        return {0.35f, 0.82f, 0.18f, 1.0f};
    default:
        return {0.20f, 0.42f, 0.98f, 1.0f};
    }
}

glm::vec4 highlightColour() { return kHighlight; }

std::vector<OverlayVertex> handleTriangles(const HandleFrame& frame, HandleMode mode, HandlePart highlighted) {
    std::vector<OverlayVertex> triangles;
    if (!frame.visible) return triangles;
    Shapes shapes{triangles};
    switch (mode) {
    case HandleMode::Move:
        addMoveHandle(shapes, frame, highlighted);
        break;
    case HandleMode::Rotate:
        addRotateHandle(shapes, frame, highlighted);
        break;
    case HandleMode::Scale:
        addScaleHandle(shapes, frame, highlighted);
        break;
    }
    return triangles;
}

namespace {

constexpr float kIndicatorArrow = 0.72f; // of the half side, from the centre to an arrow's tip
constexpr float kIndicatorShaftPixels = 1.5f;
constexpr float kIndicatorConePixels = 9.0f;
constexpr float kIndicatorConeRadiusPixels = 3.5f;

// The y turn acts first, then the x turn; scene_rotation.z is not used. The zero fourth component
// makes the matrix turn the axis as a direction, without any translation.
glm::vec3 indicatorAxis(const glm::vec3& scene_rotation, int axis) {
    const glm::mat4 turn =
        turnAbout(scene_rotation.x, glm::vec3(1, 0, 0)) * turnAbout(scene_rotation.y, glm::vec3(0, 1, 0));
    glm::vec3 unit(0.0f);
    unit[axis] = 1.0f;
    return glm::vec3(turn * glm::vec4(unit, 0.0f));
}

} // namespace

std::vector<OverlayVertex> axisIndicatorTriangles(const glm::vec3& scene_rotation, float size_pixels) {
    std::vector<OverlayVertex> triangles;
    // Written as a negated test so that NaN is turned away along with zero and negative sizes,
    // before the division below.
    if (!(size_pixels > 0.0f)) return triangles;
    Shapes shapes{triangles};
    // The corner spans 2 units across size_pixels.
    const float pixel = 2.0f / size_pixels;
    // On the z axis, so the bands face a viewer looking along it. An axis pointing straight at
    // this eye loses its shaft and shows only its cone.
    const glm::vec3 eye(0.0f, 0.0f, 10.0f);
    for (int axis = 0; axis < 3; ++axis) {
        const glm::vec3 direction = indicatorAxis(scene_rotation, axis);
        const glm::vec3 tip = direction * kIndicatorArrow;
        // At 100 pixels one pixel is 0.02 units, so the cone is 0.18 long and the shaft runs from
        // 0 to 0.54. The cone keeps its pixel size as the corner shrinks, and at 25 pixels it
        // takes up the whole 0.72.
        const glm::vec3 cone_base = tip - direction * (kIndicatorConePixels * pixel);
        shapes.band(glm::vec3(0.0f), cone_base, eye, kIndicatorShaftPixels * pixel, axisColour(axis));
        shapes.cone(cone_base, direction, kIndicatorConePixels * pixel, kIndicatorConeRadiusPixels * pixel,
                    axisColour(axis));
    }
    return triangles;
}

// Uses the same axis and length as the drawn arrows, so the points stay on their tips. Dropping z
// projects them straight onto the corner, whose size is not needed: each coordinate stays within
// 0.72 of the centre.
std::array<glm::vec2, 3> axisIndicatorTips(const glm::vec3& scene_rotation) {
    std::array<glm::vec2, 3> tips;
    for (int axis = 0; axis < 3; ++axis) tips[axis] = glm::vec2(indicatorAxis(scene_rotation, axis)) * kIndicatorArrow;
    return tips;
}
