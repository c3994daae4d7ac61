#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scene/handle_shapes.h"
#include "scene/handles.h"
#include "scene/view.h"

// Names the part in failure messages (gtest looks this name up).
void PrintTo(HandlePart part, std::ostream* out) { // NOLINT(readability-identifier-naming)
    const char* const names[] = {"None",    "MoveX",   "MoveY",   "MoveZ",  "MoveXY", "MoveYZ", "MoveZX",
                                 "RotateX", "RotateY", "RotateZ", "ScaleX", "ScaleY", "ScaleZ", "ScaleAll"};
    *out << names[static_cast<int>(part)];
}

namespace {

const glm::vec2 kViewport(1000.0f, 800.0f);

glm::vec2 windowOf(const HandleFrame& frame, const glm::vec3& point) {
    glm::vec2 window(-1.0f);
    EXPECT_TRUE(toWindow(frame, point, window));
    return window;
}

Camera orbitedCamera(float yaw, float pitch, float distance = 10.0f, float fov = kStartFov) {
    Camera camera;
    camera.setOrbit(yaw, pitch);
    camera.distance = distance;
    camera.fov = fov;
    return camera;
}

struct View {
    std::string what;
    Camera camera;
    ObjectTransform object;
};

// Views to run each drag in: straight on, orbited about a moved pivot, far and zoomed,
// and the object turned and stretched (which the move handle must not follow).
std::vector<View> views() {
    Camera pivoted = orbitedCamera(35.0f, -25.0f, 14.0f);
    pivoted.lookAtPoint = glm::vec3(2.0f, -1.0f, 0.5f);
    return {
        {"straight on", Camera{}, ObjectTransform{}},
        {"orbited about a moved pivot", pivoted, ObjectTransform{{1.0f, 0.5f, -2.0f}, {0, 0, 0}, {1, 1, 1}}},
        {"far off and zoomed in", orbitedCamera(-20.0f, 30.0f, 400.0f, 8.0f),
         ObjectTransform{{3.0f, 0.0f, 1.0f}, {0, 0, 0}, {1, 1, 1}}},
        {"a turned, stretched object", orbitedCamera(15.0f, -10.0f),
         ObjectTransform{{-1.0f, 0.5f, 0.0f}, {30, 60, -20}, {2.0f, 0.5f, -1.0f}}},
        {"halfway to the eye", Camera{}, ObjectTransform{{0.5f, 0.3f, 5.0f}, {0, 0, 0}, {1, 1, 1}}},
    };
}

TEST(Handles, KeepTheirSizeOnTheScreen) {
    for (const View& view : views()) {
        const HandleFrame frame = handleFrame(view.camera, kViewport, view.object, HandleMode::Move);
        ASSERT_TRUE(frame.visible) << view.what;
        // The axis seen most side-on shows nearly its whole length whatever the distance.
        float longest = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            longest =
                std::max(longest, glm::length(windowOf(frame, axisEnd(frame, axis)) - windowOf(frame, frame.origin)));
        }
        EXPECT_NEAR(kHandleArrowPixels, longest, 0.1f * kHandleArrowPixels) << view.what;
    }
}

TEST(Handles, ThePartUnderThePointer) {
    const Camera camera = orbitedCamera(30.0f, -20.0f);
    const ObjectTransform object{{0.5f, 0.0f, 0.0f}, {0, 0, 0}, {1, 1, 1}};
    const HandleFrame move = handleFrame(camera, kViewport, object, HandleMode::Move);
    const HandleFrame rotate = handleFrame(camera, kViewport, object, HandleMode::Rotate);
    const HandleFrame scale = handleFrame(camera, kViewport, object, HandleMode::Scale);
    const glm::vec2 origin = windowOf(move, move.origin);
    const auto along = [&](const HandleFrame& frame, int axis, float share) {
        return windowOf(frame,
                        frame.origin + frame.axes[std::size_t(axis)] * (share * kHandleArrowPixels * frame.pixel));
    };
    const auto square_middle = [&](int normal) {
        const std::array<glm::vec3, 4> corners = planeSquare(move, normal);
        return windowOf(move, (corners[0] + corners[2]) * 0.5f);
    };
    const auto on_ring = [&](int axis) { return windowOf(rotate, ringPoints(rotate, axis)[5]); };
    struct Case {
        const char* what;
        const HandleFrame& frame;
        HandleMode mode;
        glm::vec2 pointer;
        HandlePart expected;
    } cases[] = {
        {"the red arrow's shaft", move, HandleMode::Move, along(move, 0, 0.7f), HandlePart::MoveX},
        {"the green arrow near its tip", move, HandleMode::Move, along(move, 1, 0.95f), HandlePart::MoveY},
        {"a few pixels beside the blue arrow", move, HandleMode::Move, along(move, 2, 0.6f) + glm::vec2(3, 3),
         HandlePart::MoveZ},
        {"the xy square", move, HandleMode::Move, square_middle(2), HandlePart::MoveXY},
        {"the yz square", move, HandleMode::Move, square_middle(0), HandlePart::MoveYZ},
        {"the zx square", move, HandleMode::Move, square_middle(1), HandlePart::MoveZX},
        {"past the arrows' tips", move, HandleMode::Move, along(move, 0, 1.4f), HandlePart::None},
        {"far from the handle", move, HandleMode::Move, origin + glm::vec2(300, 200), HandlePart::None},
        {"the origin, which moves nothing", move, HandleMode::Move, origin, HandlePart::None},
        {"the x ring", rotate, HandleMode::Rotate, on_ring(0), HandlePart::RotateX},
        {"the y ring", rotate, HandleMode::Rotate, on_ring(1), HandlePart::RotateY},
        {"the z ring", rotate, HandleMode::Rotate, on_ring(2), HandlePart::RotateZ},
        {"inside the rings", rotate, HandleMode::Rotate, origin + glm::vec2(4, 4), HandlePart::None},
        {"the red box", scale, HandleMode::Scale, windowOf(scale, axisEnd(scale, 0)), HandlePart::ScaleX},
        {"the green box's corner", scale, HandleMode::Scale,
         windowOf(scale, axisEnd(scale, 1)) + glm::vec2(kHandleBoxPixels - 1), HandlePart::ScaleY},
        {"the blue shaft", scale, HandleMode::Scale, along(scale, 2, 0.6f), HandlePart::ScaleZ},
        {"the centre box", scale, HandleMode::Scale, origin + glm::vec2(5, -5), HandlePart::ScaleAll},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, handleUnderPointer(c.frame, c.mode, c.pointer)) << c.what;

    // Where two rings come within reach of the pointer, the nearer wins: a point of the y
    // ring a few pixels from the x ring is the y ring's.
    const auto distance_to_ring = [&](int axis, const glm::vec2& pointer) {
        float nearest = 1e9f;
        for (const glm::vec3& point : ringPoints(rotate, axis, 2048))
            nearest = std::min(nearest, glm::length(windowOf(rotate, point) - pointer));
        return nearest;
    };
    int near_crossings = 0;
    for (const glm::vec3& point : ringPoints(rotate, 1, 512)) {
        const glm::vec2 pointer = windowOf(rotate, point);
        const float to_x = distance_to_ring(0, pointer);
        if (to_x < 2.5f || to_x > 5.0f || distance_to_ring(2, pointer) < 8.0f) continue;
        ++near_crossings;
        EXPECT_EQ(HandlePart::RotateY, handleUnderPointer(rotate, HandleMode::Rotate, pointer))
            << to_x << " pixels from the x ring";
    }
    EXPECT_GT(near_crossings, 0) << "the view must bring the rings within reach of each other somewhere";

    // Behind the eye there is no handle to grab.
    Camera close;
    close.distance = 2.0f;
    const HandleFrame behind =
        handleFrame(close, kViewport, ObjectTransform{{0, 0, 5}, {0, 0, 0}, {1, 1, 1}}, HandleMode::Move);
    EXPECT_FALSE(behind.visible);
    EXPECT_EQ(HandlePart::None, handleUnderPointer(behind, HandleMode::Move, glm::vec2(500, 400)));
    EXPECT_FALSE(beginHandleDrag(behind, HandlePart::MoveX, ObjectTransform{}, glm::vec2(500, 400)).active());
}

// Drags the part from a pointer position to another in steps, as the frames would.
ObjectTransform drag(const HandleFrame& frame, HandlePart part, const ObjectTransform& start, const glm::vec2& from,
                     const glm::vec2& to, int steps = 8) {
    HandleDrag held = beginHandleDrag(frame, part, start, from);
    EXPECT_TRUE(held.active());
    ObjectTransform now = start;
    for (int i = 1; i <= steps; ++i) now = dragHandle(held, from + (to - from) * (float(i) / float(steps)));
    return now;
}

TEST(Handles, AnArrowMovesAlongItsAxisOnlyAndTheGrabStaysUnderThePointer) {
    for (const View& view : views()) {
        const HandleFrame frame = handleFrame(view.camera, kViewport, view.object, HandleMode::Move);
        for (int axis = 0; axis < 3; ++axis) {
            if (!axisShown(frame, axis)) continue;
            const HandlePart part = axis == 0 ? HandlePart::MoveX : axis == 1 ? HandlePart::MoveY : HandlePart::MoveZ;
            const glm::vec3 grab_point =
                frame.origin + frame.axes[std::size_t(axis)] * (0.6f * kHandleArrowPixels * frame.pixel);
            const glm::vec2 grab = windowOf(frame, grab_point);
            // Along the arrow on the screen, by half its length, and then off the line too.
            const glm::vec2 tip = windowOf(frame, axisEnd(frame, axis));
            const glm::vec2 target = grab + (tip - grab) * 1.5f;
            const ObjectTransform moved = drag(frame, part, view.object, grab, target);
            const std::string what = view.what + ", axis " + std::to_string(axis);
            for (int other = 0; other < 3; ++other) {
                if (other == axis) continue;
                EXPECT_EQ(view.object.translation[other], moved.translation[other]) << what;
            }
            EXPECT_EQ(view.object.rotation, moved.rotation) << what;
            EXPECT_EQ(view.object.scale, moved.scale) << what;
            const float shift = moved.translation[axis] - view.object.translation[axis];
            EXPECT_GT(std::abs(shift), 0.0f) << what;
            // The handle's axes are the scene's turned by the orbit: the point grabbed,
            // carried by the shift, lies under the pointer again.
            const glm::vec3 carried = grab_point + frame.axes[std::size_t(axis)] * shift;
            EXPECT_LT(glm::length(windowOf(frame, carried) - target), 0.05f) << what;

            const ObjectTransform off_line = drag(frame, part, view.object, grab, target + glm::vec2(-40, 25));
            for (int other = 0; other < 3; ++other) {
                if (other != axis) {
                    EXPECT_EQ(view.object.translation[other], off_line.translation[other]) << what;
                }
            }
        }
    }
}

TEST(Handles, APlaneMovesInItsPlaneAndLeavesTheThirdAxis) {
    const HandlePart planes[3] = {HandlePart::MoveYZ, HandlePart::MoveZX, HandlePart::MoveXY};
    for (const View& view : views()) {
        const HandleFrame frame = handleFrame(view.camera, kViewport, view.object, HandleMode::Move);
        for (int normal = 0; normal < 3; ++normal) {
            if (!planeShown(frame, normal)) continue;
            const std::array<glm::vec3, 4> square = planeSquare(frame, normal);
            const glm::vec3 grab_point = (square[0] + square[2]) * 0.5f;
            const glm::vec2 grab = windowOf(frame, grab_point);
            const glm::vec2 target = grab + glm::vec2(37.0f, -22.0f);
            const ObjectTransform moved = drag(frame, planes[normal], view.object, grab, target);
            const std::string what = view.what + ", plane across " + std::to_string(normal);
            EXPECT_EQ(view.object.translation[normal], moved.translation[normal]) << what;
            glm::vec3 carried = grab_point;
            for (int axis = 0; axis < 3; ++axis) {
                carried += frame.axes[std::size_t(axis)] * (moved.translation[axis] - view.object.translation[axis]);
            }
            EXPECT_LT(glm::length(windowOf(frame, carried) - target), 0.05f) << what << ": the grab left the pointer";
        }
    }
}

// A sweep of the pointer round the ring's centre on the screen, by degrees (positive
// counter-clockwise as the screen shows it), in small steps.
ObjectTransform sweep(const HandleFrame& frame, HandlePart ring, const ObjectTransform& start, float degrees) {
    const glm::vec2 centre = windowOf(frame, frame.origin);
    const auto at = [&](float angle) {
        const float radians = angle * 3.14159265f / 180.0f;
        return centre + 60.0f * glm::vec2(std::cos(radians), -std::sin(radians));
    };
    HandleDrag held = beginHandleDrag(frame, ring, start, at(10.0f));
    EXPECT_TRUE(held.active());
    ObjectTransform now = start;
    const int steps = 24;
    for (int i = 1; i <= steps; ++i) now = dragHandle(held, at(10.0f + degrees * float(i) / steps));
    return now;
}

TEST(Handles, ARingTurnsItsOwnAngleByTheAngleSwept) {
    struct Case {
        const char* what;
        Camera camera;
        ObjectTransform object;
        HandlePart ring;
        float swept; // on the screen, counter-clockwise positive
        glm::vec3 expectedRotation;
    } cases[] = {
        // z points at the eye: counter-clockwise is a positive turn, as (1, 0, 0) turned by
        // +90 about z shows at (0, 1, 0), up the screen.
        {"z towards the eye, counter-clockwise", Camera{}, ObjectTransform{}, HandlePart::RotateZ, 90.0f, {0, 0, 90}},
        {"z towards the eye, clockwise", Camera{}, ObjectTransform{}, HandlePart::RotateZ, -45.0f, {0, 0, -45}},
        {"past a half turn, added up", Camera{}, ObjectTransform{}, HandlePart::RotateZ, 270.0f, {0, 0, 270}},
        // Seen from behind, z points away: the same sweep turns the other way.
        {"z away from the eye",
         orbitedCamera(180.0f, 0.0f),
         ObjectTransform{},
         HandlePart::RotateZ,
         90.0f,
         {0, 0, -90}},
        // After a quarter turn about x the y ring's axis is (0, 0, 1): it points at the eye.
        {"the y ring after x turned",
         Camera{},
         ObjectTransform{{0, 0, 0}, {90, 0, 0}, {1, 1, 1}},
         HandlePart::RotateY,
         30.0f,
         {90, 30, 0}},
        // x seen from its tip (orbit a quarter turn about y brings +x towards the eye).
        {"x towards the eye",
         orbitedCamera(-90.0f, 0.0f),
         ObjectTransform{{0, 0, 0}, {0, 0, 12}, {1, 1, 1}},
         HandlePart::RotateX,
         60.0f,
         {60, 0, 12}},
    };
    for (const Case& c : cases) {
        const HandleFrame frame = handleFrame(c.camera, kViewport, c.object, HandleMode::Rotate);
        const ObjectTransform turned = sweep(frame, c.ring, c.object, c.swept);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.expectedRotation[i], turned.rotation[i], 0.01f) << c.what << " " << i;
        EXPECT_EQ(c.object.translation, turned.translation) << c.what;
        EXPECT_EQ(c.object.scale, turned.scale) << c.what;
    }
}

// Dragging a ring turns the object about that very ring's axis, whatever the angles
// before: the turn between the old and the new rotation leaves the ring's axis in place.
TEST(Handles, ARingTurnsTheObjectAboutTheRingDrawn) {
    const ObjectTransform start{{0, 0, 0}, {30, 60, -20}, {1, 1, 1}};
    const HandleFrame frame = handleFrame(Camera{}, kViewport, start, HandleMode::Rotate);
    const HandlePart rings[3] = {HandlePart::RotateX, HandlePart::RotateY, HandlePart::RotateZ};
    for (int axis = 0; axis < 3; ++axis) {
        const ObjectTransform turned = sweep(frame, rings[axis], start, 40.0f);
        EXPECT_NEAR(40.0f, std::abs(turned.rotation[axis] - start.rotation[axis]), 0.01f) << axis;
        const glm::mat4 turn = rotationMatrix(turned.rotation) * glm::inverse(rotationMatrix(start.rotation));
        // The start view has no orbit: the frame's axes are the scene's.
        const glm::vec3 ring_axis = frame.axes[std::size_t(axis)];
        const glm::vec3 kept = glm::vec3(turn * glm::vec4(ring_axis, 0.0f));
        EXPECT_LT(glm::length(kept - ring_axis), 1e-4f) << "ring " << axis << " turned the object about another axis";
    }
}

TEST(Handles, ScalingNeverFlipsNorFlattens) {
    const Camera camera = orbitedCamera(25.0f, -15.0f);
    const ObjectTransform start{{0.5f, 0, 0}, {0, 40, 0}, {1.5f, 1.0f, -2.0f}};
    const HandleFrame frame = handleFrame(camera, kViewport, start, HandleMode::Scale);
    const glm::vec2 origin = windowOf(frame, frame.origin);
    const glm::vec2 x_box = windowOf(frame, axisEnd(frame, 0));
    const glm::vec2 z_box = windowOf(frame, axisEnd(frame, 2));

    // Out to twice the box's distance along the axis: twice the scale, that axis only.
    const glm::vec2 twice_as_far = windowOf(frame, frame.origin + (axisEnd(frame, 0) - frame.origin) * 2.0f);
    ObjectTransform doubled = drag(frame, HandlePart::ScaleX, start, x_box, twice_as_far);
    EXPECT_NEAR(3.0f, doubled.scale.x, 1e-3f);
    EXPECT_EQ(start.scale.y, doubled.scale.y);
    EXPECT_EQ(start.scale.z, doubled.scale.z);
    EXPECT_EQ(start.translation, doubled.translation);

    // Through the centre and out the other side: the least ratio, never 0 nor a flip.
    ObjectTransform through = drag(frame, HandlePart::ScaleX, start, x_box, origin - (x_box - origin));
    EXPECT_FLOAT_EQ(float(start.scale.x * kHandleLeastRatio), through.scale.x);
    ObjectTransform negative = drag(frame, HandlePart::ScaleZ, start, z_box, origin - (z_box - origin) * 0.5f);
    EXPECT_LT(negative.scale.z, 0.0f) << "a mirrored axis stays mirrored";
    EXPECT_FLOAT_EQ(float(start.scale.z * kHandleLeastRatio), negative.scale.z);

    // The centre box: an arrow's length right doubles every axis; far left and down
    // shrinks them, still above 0.
    ObjectTransform even = drag(frame, HandlePart::ScaleAll, start, origin, origin + glm::vec2(kHandleArrowPixels, 0));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(start.scale[i] * 2.0f, even.scale[i], 1e-4f) << i;
    ObjectTransform shrunk = drag(frame, HandlePart::ScaleAll, start, origin, origin + glm::vec2(-5000, 5000));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(0.0f, shrunk.scale[i]) << i;
        EXPECT_EQ(std::signbit(start.scale[i]), std::signbit(shrunk.scale[i])) << i;
    }
}

bool finite(const ObjectTransform& t) {
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(t.translation[i]) || !std::isfinite(t.rotation[i]) || !std::isfinite(t.scale[i]))
            return false;
    }
    return true;
}

TEST(Handles, AxesSeenEndOnGiveNoNumbersThatAreNot) {
    // A quarter turn about y points x straight away from the eye; the start view looks
    // straight along z (and sees the xz and yz planes edge-on).
    struct Case {
        const char* what;
        Camera camera;
        int axis;
    } cases[] = {{"x end-on", orbitedCamera(90.0f, 0.0f), 0}, {"z end-on", Camera{}, 2}};
    for (const Case& c : cases) {
        const ObjectTransform start;
        const HandleFrame frame = handleFrame(c.camera, kViewport, start, HandleMode::Move);
        EXPECT_FALSE(axisShown(frame, c.axis)) << c.what;
        const glm::vec2 origin = windowOf(frame, frame.origin);
        EXPECT_NE(HandlePart::MoveX, handleUnderPointer(frame, HandleMode::Move, origin)) << c.what;
        // Every part, grabbed at and dragged through the very pixel the axis points at.
        for (int part = int(HandlePart::MoveX); part <= int(HandlePart::ScaleAll); ++part) {
            const HandleFrame mode_frame = handleFrame(c.camera, kViewport, start,
                                                       part <= int(HandlePart::MoveZX)    ? HandleMode::Move
                                                       : part <= int(HandlePart::RotateZ) ? HandleMode::Rotate
                                                                                          : HandleMode::Scale);
            HandleDrag held = beginHandleDrag(mode_frame, HandlePart(part), start, origin);
            for (const glm::vec2 pointer :
                 {origin, origin + glm::vec2(0.001f, 0), origin + glm::vec2(80, -30), origin}) {
                const ObjectTransform now = dragHandle(held, pointer);
                EXPECT_TRUE(finite(now)) << c.what << ", part " << part;
            }
        }
    }
    // No view at all.
    const HandleFrame none = handleFrame(Camera{}, glm::vec2(0.0f), ObjectTransform{}, HandleMode::Move);
    EXPECT_FALSE(none.visible);
    EXPECT_EQ(HandlePart::None, handleUnderPointer(none, HandleMode::Move, glm::vec2(0.0f)));
}

TEST(HandleShapes, EachPartIsDrawnInItsAxisColourAndTheHighlightInYellow) {
    const HandleFrame frame = handleFrame(orbitedCamera(30, -20), kViewport, ObjectTransform{}, HandleMode::Move);
    const std::vector<OverlayVertex> plain = handleTriangles(frame, HandleMode::Move);
    const std::vector<OverlayVertex> lit = handleTriangles(frame, HandleMode::Move, HandlePart::MoveY);
    ASSERT_EQ(plain.size(), lit.size());
    ASSERT_EQ(0u, plain.size() % 3);
    int yellow = 0;
    int green = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        green += plain[i].colour == axisColour(1) ? 1 : 0;
        if (lit[i].colour == highlightColour()) {
            ++yellow;
            EXPECT_EQ(axisColour(1), plain[i].colour) << "only the green arrow lights up";
        }
    }
    EXPECT_GT(yellow, 0);
    EXPECT_EQ(green, yellow);
    EXPECT_TRUE(
        handleTriangles(handleFrame(Camera{}, glm::vec2(0.0f), ObjectTransform{}, HandleMode::Move), HandleMode::Move)
            .empty());
}

TEST(HandleShapes, TheAxisIndicatorTurnsWithTheOrbit) {
    // At the start view x points right, y up, z at the eye (its tip at the centre).
    const std::array<glm::vec2, 3> start = axisIndicatorTips(glm::vec3(0.0f));
    EXPECT_GT(start[0].x, 0.5f);
    EXPECT_NEAR(0.0f, start[0].y, 1e-6f);
    EXPECT_GT(start[1].y, 0.5f);
    EXPECT_NEAR(0.0f, glm::length(start[2]), 1e-6f);
    // A quarter yaw brings z to the right and x away.
    Camera camera;
    camera.setOrbit(90.0f, 0.0f);
    const std::array<glm::vec2, 3> turned = axisIndicatorTips(camera.sceneRotation);
    EXPECT_GT(turned[2].x, 0.5f);
    EXPECT_NEAR(0.0f, glm::length(turned[0]), 1e-5f);
    EXPECT_FALSE(axisIndicatorTriangles(camera.sceneRotation, 80.0f).empty());
}

} // namespace
