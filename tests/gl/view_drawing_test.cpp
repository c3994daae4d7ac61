// What the view draws over the scene, drawn in the hidden window and read back: the
// selection's outline, the transform handle, the ground grid and the axis indicator; and
// picking checked against the very pixels the GL drew.
//
// With EDITOR_GL_TEST_IMAGES naming a folder, every frame read is saved there as a PNG.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>

#include "formats/obj_parser.h"
#include "gl/ground_grid.h"
#include "gl/mesh.h"
#include "gl/overlay.h"
#include "gl/selection_outline.h"
#include "gl/shader_program.h"
#include "gl_test_context.h"
#include "png_fixtures.h"
#include "scene/handle_shapes.h"
#include "scene/handles.h"
#include "scene/pick.h"
#include "scene/view.h"

namespace {

const std::string kResource = std::string(EDITOR_SOURCE_DIR) + "/resource/";
const glm::vec3 kBackground(0.0f, 0.5f, 0.5f);

struct Rgb {
    int r, g, b;
};

// A frame read back from GL, addressed in window pixels (y down) as the pointer is.
struct Frame {
    int width = 0;
    int height = 0;
    Bytes rgba; // rows from the bottom, as glReadPixels gives them

    Rgb at(int x, int y) const {
        const std::size_t i = (std::size_t(height - 1 - y) * width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
    Rgb at(const glm::vec2& window) const { return at(int(window.x), int(window.y)); }
};

bool isBackground(const Rgb& c) {
    return std::abs(c.r - 0) <= 2 && std::abs(c.g - 128) <= 2 && std::abs(c.b - 128) <= 2;
}
bool isOrange(const Rgb& c) { return c.r > 200 && c.g > 100 && c.g < 180 && c.b < 60; }
bool same(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Which of red, green and blue leads clearly, or -1.
int leadingChannel(const Rgb& c) {
    if (c.r > c.g + 40 && c.r > c.b + 40) return 0;
    if (c.g > c.r + 40 && c.g > c.b + 40) return 1;
    if (c.b > c.r + 40 && c.b > c.g + 40) return 2;
    return -1;
}

struct Object {
    const Mesh* mesh;
    ObjectTransform transform;
    glm::vec3 colour;
};

class ViewDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = sharedGlWindow();
        glfwGetFramebufferSize(window_, &width_, &height_);
        viewport_ = glm::vec2(float(width_), float(height_));
        scene_ = std::make_unique<ShaderProgram>(kResource + "vs.vert", kResource + "fs.frag");
        ASSERT_TRUE(scene_->valid()) << scene_->failure();
        cube_ = loadObjMesh(kResource + "cube.obj");
        sphere_ = loadObjMesh(kResource + "sphere.obj");
        torus_ = loadObjMesh(kResource + "torus.obj");
        ASSERT_TRUE(cube_.valid() && sphere_.valid() && torus_.valid());
    }

    void TearDown() override {
        cube_.release();
        sphere_.release();
        torus_.release();
        scene_->release();
    }

    glm::mat4 viewProjectionOf(const Camera& camera) const {
        return viewProjection(camera.fov, aspectOf(width_, height_), camera.lookAtPoint, camera.distance);
    }

    glm::mat4 modelOf(const Object& object, const Camera& camera) const {
        return modelMatrix(object.transform, camera.sceneRotation, camera.lookAtPoint);
    }

    // Where camera shows a point of the scene (before the orbit), in window pixels.
    glm::vec2 windowOf(const Camera& camera, const glm::vec3& point) const {
        const glm::vec4 clip =
            viewProjectionOf(camera) * orbitAbout(camera.sceneRotation, camera.lookAtPoint) * glm::vec4(point, 1.0f);
        return {(clip.x / clip.w * 0.5f + 0.5f) * float(width_), (0.5f - clip.y / clip.w * 0.5f) * float(height_)};
    }

    // Clears and draws the objects as the frame does.
    void drawObjects(const Camera& camera, const std::vector<Object>& objects) {
        glViewport(0, 0, width_, height_);
        glClearColor(kBackground.x, kBackground.y, kBackground.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        (*scene_)["vp"] = viewProjectionOf(camera);
        for (const Object& object : objects) {
            (*scene_)["model"] = modelOf(object, camera);
            (*scene_)["have_texture"] = 0;
            (*scene_)["object_color"] = object.colour;
            scene_->use();
            object.mesh->draw();
        }
        glBindVertexArray(0);
        glDisable(GL_DEPTH_TEST);
    }

    Frame readFrame(const std::string& name) {
        Frame frame;
        frame.width = width_;
        frame.height = height_;
        frame.rgba.assign(std::size_t(width_) * height_ * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
        const char* folder = std::getenv("EDITOR_GL_TEST_IMAGES");
        if (folder != nullptr) saveGlFrame(std::string(folder) + "/" + name + ".png", frame.rgba, width_, height_);
        return frame;
    }

    GLFWwindow* window_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    glm::vec2 viewport_;
    std::unique_ptr<ShaderProgram> scene_;
    Mesh cube_;
    Mesh sphere_;
    Mesh torus_;
};

// Pixels of the object: those that differ from the background in a frame of it alone.
std::vector<bool> coverageOf(const Frame& frame) {
    std::vector<bool> covered(std::size_t(frame.width) * frame.height);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) covered[std::size_t(y) * frame.width + x] = !isBackground(frame.at(x, y));
    return covered;
}

// How far each pixel lies from the nearest covered one, up to limit (in pixels).
std::vector<float> distanceTo(const std::vector<bool>& covered, int width, int height, int limit) {
    std::vector<float> distance(covered.size(), 1e9f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!covered[std::size_t(y) * width + x]) continue;
            for (int dy = -limit; dy <= limit; ++dy) {
                for (int dx = -limit; dx <= limit; ++dx) {
                    const int px = x + dx, py = y + dy;
                    if (px < 0 || py < 0 || px >= width || py >= height) continue;
                    float& d = distance[std::size_t(py) * width + px];
                    d = std::min(d, std::sqrt(float(dx * dx + dy * dy)));
                }
            }
        }
    }
    return distance;
}

TEST_F(ViewDrawingTest, TheOutlineSurroundsAWhiteAndABlackObjectAndLeavesThemAsTheyAre) {
    SelectionOutline outline(kResource + "outline_mask.vert", kResource + "outline_mask.frag",
                             kResource + "outline_edge.vert", kResource + "outline_edge.frag");
    ASSERT_TRUE(outline.valid()) << outline.failure();
    Camera camera;
    camera.setOrbit(25.0f, -20.0f);
    const ObjectTransform left{{-2.0f, 0.0f, 0.0f}, {0, 30, 0}, {1.2f, 1.2f, 1.2f}};
    const ObjectTransform right{{2.0f, 0.0f, 0.0f}, {20, 40, 10}, {1.5f, 1.0f, 1.0f}};
    struct Case {
        const char* name;
        glm::vec3 colour;
    } cases[] = {{"white", {1, 1, 1}}, {"black", {0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The outlined object on the right, another object beside it.
        const std::vector<Object> objects = {{&sphere_, left, {0.9f, 0.3f, 0.2f}}, {&cube_, right, c.colour}};
        drawObjects(camera, {objects[1]});
        const Frame alone = readFrame(std::string("outline-") + c.name + "-alone");
        drawObjects(camera, objects);
        const Frame plain = readFrame(std::string("outline-") + c.name + "-plain");
        // Only about where the cube shows, as the editor draws it.
        Bounds cube_box;
        cube_box.add(glm::vec3(-1.0f));
        cube_box.add(glm::vec3(1.0f));
        const glm::mat4 clip = viewProjectionOf(camera) * modelOf(objects[1], camera);
        const ScreenRect region = projectedBounds(cube_box, clip, viewport_);
        outline.draw({{&cube_, clip}}, width_, height_, glm::vec4(region.min, region.max));
        const Frame outlined = readFrame(std::string("outline-") + c.name);

        const std::vector<bool> covered = coverageOf(alone);
        const std::vector<float> distance = distanceTo(covered, width_, height_, 8);
        int band = 0, band_orange = 0, inside = 0, inside_changed = 0, beyond_changed = 0;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const std::size_t i = std::size_t(y) * width_ + x;
                if (covered[i]) {
                    ++inside;
                    inside_changed += same(plain.at(x, y), outlined.at(x, y)) ? 0 : 1;
                } else if (distance[i] <= 2.0f) {
                    ++band;
                    band_orange += isOrange(outlined.at(x, y)) ? 1 : 0;
                } else if (distance[i] > 5.0f) {
                    beyond_changed += same(plain.at(x, y), outlined.at(x, y)) ? 0 : 1;
                }
            }
        }
        ASSERT_GT(inside, 1000) << "the object is drawn";
        EXPECT_EQ(0, inside_changed) << "the object's own pixels keep its colour";
        EXPECT_GT(band, 300);
        EXPECT_GE(band_orange, band * 97 / 100) << "of " << band << " pixels within 2 of the silhouette";
        EXPECT_EQ(0, beyond_changed) << "nothing changes further out";
    }
}

TEST_F(ViewDrawingTest, TheOutlineShowsWhereTheSelectedObjectIsHidden) {
    SelectionOutline outline(kResource + "outline_mask.vert", kResource + "outline_mask.frag",
                             kResource + "outline_edge.vert", kResource + "outline_edge.frag");
    ASSERT_TRUE(outline.valid());
    const Camera camera;
    // A small cube behind a big one: its silhouette's edge lies over the big one. (The
    // built-in cube reaches from -1 to 1.)
    const std::vector<Object> objects = {{&cube_, {{0.6f, 0.0f, -3.0f}, {0, 0, 0}, {1, 1, 1}}, {1, 1, 1}},
                                         {&cube_, {{0.0f, 0.0f, 0.0f}, {0, 0, 0}, {2, 2, 2}}, {0.2f, 0.2f, 0.9f}}};
    drawObjects(camera, objects);
    outline.draw({{&cube_, viewProjectionOf(camera) * modelOf(objects[0], camera)}}, width_, height_);
    const Frame frame = readFrame("outline-hidden");
    // The hidden cube's right edge, nearest the eye, shows in orange over the big blue
    // cube.
    const glm::vec2 edge = windowOf(camera, glm::vec3(1.6f, 0.0f, -2.0f));
    int orange = 0;
    for (int dx = 0; dx <= 3; ++dx) orange += isOrange(frame.at(int(edge.x) + dx, int(edge.y))) ? 1 : 0;
    EXPECT_GE(orange, 2) << "the outline runs over the object in front";
}

TEST_F(ViewDrawingTest, HandlesShowTheirColoursAtTheirPlacesOverTheScene) {
    OverlayDrawer overlay(kResource + "overlay.vert", kResource + "overlay.frag");
    ASSERT_TRUE(overlay.valid()) << overlay.failure();
    Camera camera;
    camera.setOrbit(30.0f, -25.0f);
    // The handle's origin lies inside the cube: only drawn over the scene does it show.
    const ObjectTransform placed{{0.5f, 0.2f, 0.0f}, {0, 20, 0}, {1, 1, 1}};
    const std::vector<Object> objects = {{&cube_, placed, {0.8f, 0.8f, 0.8f}}};
    struct Case {
        HandleMode mode;
        const char* name;
    } modes[] = {{HandleMode::Move, "move"}, {HandleMode::Rotate, "rotate"}, {HandleMode::Scale, "scale"}};
    for (const Case& m : modes) {
        SCOPED_TRACE(m.name);
        const HandleFrame frame = handleFrame(camera, viewport_, placed, m.mode);
        drawObjects(camera, objects);
        overlay.drawOverScene(handleTriangles(frame, m.mode), frame.viewProjection);
        const Frame shot = readFrame(std::string("handles-") + m.name);
        for (int axis = 0; axis < 3; ++axis) {
            glm::vec3 place;
            if (m.mode == HandleMode::Rotate) {
                place = ringPoints(frame, axis)[8];
            } else {
                // Along the shaft, clear of the others' parts.
                place = frame.origin + frame.axes[std::size_t(axis)] * (0.75f * kHandleArrowPixels * frame.pixel);
            }
            glm::vec2 window;
            ASSERT_TRUE(toWindow(frame, place, window));
            // The nearest pixel of the part's colour within two pixels.
            int found = -1;
            for (int dy = -2; dy <= 2 && found != axis; ++dy)
                for (int dx = -2; dx <= 2 && found != axis; ++dx)
                    found = leadingChannel(shot.at(int(window.x) + dx, int(window.y) + dy)) == axis ? axis : found;
            EXPECT_EQ(axis, found) << "axis " << axis << " at " << window.x << ", " << window.y;
        }
    }
    // A highlighted part shows yellow.
    const HandleFrame frame = handleFrame(camera, viewport_, placed, HandleMode::Move);
    drawObjects(camera, objects);
    overlay.drawOverScene(handleTriangles(frame, HandleMode::Move, HandlePart::MoveX), frame.viewProjection);
    const Frame lit = readFrame("handles-move-x-highlighted");
    glm::vec2 on_x;
    ASSERT_TRUE(toWindow(frame, frame.origin + frame.axes[0] * (0.75f * kHandleArrowPixels * frame.pixel), on_x));
    const Rgb yellow = lit.at(on_x);
    EXPECT_TRUE(yellow.r > 200 && yellow.g > 170 && yellow.b < 80) << yellow.r << " " << yellow.g << " " << yellow.b;
    overlay.release();
}

TEST_F(ViewDrawingTest, TheHandleKeepsItsSizeOnTheScreen) {
    OverlayDrawer overlay(kResource + "overlay.vert", kResource + "overlay.frag");
    ASSERT_TRUE(overlay.valid());
    const Camera camera;
    float widths[2];
    const float depths[2] = {0.0f, -40.0f};
    for (int i = 0; i < 2; ++i) {
        const HandleFrame frame =
            handleFrame(camera, viewport_, ObjectTransform{{0, 0, depths[i]}, {0, 0, 0}, {1, 1, 1}}, HandleMode::Move);
        drawObjects(camera, {});
        overlay.drawOverScene(handleTriangles(frame, HandleMode::Move), frame.viewProjection);
        const Frame shot = readFrame("handles-size-" + std::to_string(i));
        // The red arrow runs right from the centre row: its last red pixel.
        int last = 0;
        for (int x = width_ / 2; x < width_; ++x)
            if (leadingChannel(shot.at(x, height_ / 2)) == 0) last = x;
        widths[i] = float(last - width_ / 2);
    }
    EXPECT_NEAR(kHandleArrowPixels, widths[0], 3.0f);
    EXPECT_NEAR(widths[0], widths[1], 2.0f) << "the far handle is as long on the screen";
    overlay.release();
}

TEST_F(ViewDrawingTest, TheGridLiesOnTheGroundUnderTheObjects) {
    GroundGrid grid(kResource + "grid.vert", kResource + "grid.frag");
    ASSERT_TRUE(grid.valid()) << grid.failure();
    Camera camera;
    camera.setOrbit(20.0f, -30.0f);
    // A cube standing on the ground (the built-in cube reaches from -1 to 1).
    const std::vector<Object> objects = {{&cube_, {{0.5f, 1.0f, 0.5f}, {0, 0, 0}, {1, 1, 1}}, {0.9f, 0.9f, 0.3f}}};
    drawObjects(camera, objects);
    const Frame without = readFrame("grid-without");
    drawObjects(camera, objects);
    const GridPlacement placement = groundGridFor(camera);
    ASSERT_EQ(1.0f, placement.spacing);
    grid.draw(viewProjectionOf(camera) * orbitAbout(camera.sceneRotation, camera.lookAtPoint), placement.centre,
              placement.spacing, placement.extent);
    const Frame with = readFrame("grid-with");

    const auto window_of = [&](const glm::vec3& ground) { return windowOf(camera, ground); };
    // Along the line x = -2 of the ground, and between lines, in front of the cube.
    int on_line = 0, between = 0;
    for (float z = -2.0f; z <= 2.0f; z += 0.25f) {
        const Rgb line = with.at(window_of({-2.0f, 0.0f, z}));
        on_line += line.r > 40 ? 1 : 0; // the background has no red
        between += isBackground(with.at(window_of({-2.5f, 0.0f, z + 0.1f}))) ? 1 : 0;
    }
    EXPECT_GE(on_line, 15) << "a grid line is drawn along x = -2";
    EXPECT_GE(between, 15) << "cells are empty between the lines";
    // The x axis (z = 0) red and the z axis (x = 0) blue, away from the cube.
    const Rgb x_axis = with.at(window_of({-3.0f, 0.0f, 0.0f}));
    const Rgb z_axis = with.at(window_of({0.0f, 0.0f, 3.0f}));
    EXPECT_GT(x_axis.r, x_axis.g + 40) << "the x axis is red";
    EXPECT_GT(z_axis.b, z_axis.r + 60) << "the z axis is blue";
    // Objects hide the grid: where the cube stands nothing changed.
    int cube_pixels = 0, cube_changed = 0;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (isBackground(without.at(x, y))) continue;
            ++cube_pixels;
            cube_changed += same(without.at(x, y), with.at(x, y)) ? 0 : 1;
        }
    }
    EXPECT_GT(cube_pixels, 1000);
    EXPECT_EQ(0, cube_changed) << "the grid shows through the cube";
    // A grid of a small extent: lines near its centre, none beyond its extent.
    drawObjects(camera, {});
    grid.draw(viewProjectionOf(camera) * orbitAbout(camera.sceneRotation, camera.lookAtPoint), placement.centre,
              placement.spacing, 3.0f);
    const Frame small = readFrame("grid-small-extent");
    EXPECT_GT(small.at(window_of({-1.0f, 0.0f, 0.3f})).r, 40) << "a line near the centre";
    EXPECT_TRUE(isBackground(small.at(window_of({-2.0f, 0.0f, -2.5f})))) << "a line beyond the extent";
    grid.release();
}

TEST_F(ViewDrawingTest, TheAxisIndicatorSitsInItsCornerTurnedWithTheOrbit) {
    OverlayDrawer overlay(kResource + "overlay.vert", kResource + "overlay.frag");
    ASSERT_TRUE(overlay.valid());
    Camera camera;
    camera.setOrbit(40.0f, -30.0f);
    const int size = 90;
    const int corner_x = 10, corner_y = 10; // from the bottom left, as the GL counts
    drawObjects(camera, {});
    overlay.drawInCorner(axisIndicatorTriangles(camera.sceneRotation, float(size)), corner_x, corner_y, size);
    const Frame shot = readFrame("axis-indicator");
    const std::array<glm::vec2, 3> tips = axisIndicatorTips(camera.sceneRotation);
    for (int axis = 0; axis < 3; ++axis) {
        // 90% of the way to the tip, in window pixels (y down).
        const glm::vec2 in_square = tips[std::size_t(axis)] * 0.9f;
        const int x = corner_x + int((in_square.x * 0.5f + 0.5f) * size);
        const int y = height_ - 1 - (corner_y + int((in_square.y * 0.5f + 0.5f) * size));
        int found = -1;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (leadingChannel(shot.at(x + dx, y + dy)) == axis) found = axis;
        EXPECT_EQ(axis, found) << "axis " << axis;
    }
    // Nothing outside the corner.
    int outside = 0;
    for (int y = 0; y < height_ - corner_y - size - 1; ++y)
        for (int x = 0; x < width_; ++x) outside += isBackground(shot.at(x, y)) ? 0 : 1;
    EXPECT_EQ(0, outside);
    overlay.release();
}

// Picking against the GL's own raster: over the whole view, the object under each pixel's
// centre is the one drawn there, through rotation, non-uniform and negative scale, and
// an orbit about a moved pivot.
TEST_F(ViewDrawingTest, PickingFindsTheObjectTheViewDrewAtEveryPixel) {
    const ObjGeometry cube = parseObjFile(kResource + "cube.obj");
    const ObjGeometry sphere = parseObjFile(kResource + "sphere.obj");
    const ObjGeometry torus = parseObjFile(kResource + "torus.obj");
    const PickMesh picks[3] = {buildPickMesh(cube), buildPickMesh(sphere), buildPickMesh(torus)};
    Camera camera;
    camera.setOrbit(-35.0f, -20.0f);
    camera.lookAtPoint = glm::vec3(0.5f, 0.2f, -0.3f);
    camera.distance = 7.0f;
    const std::vector<Object> objects = {
        {&cube_, {{-1.2f, 0.3f, 0.2f}, {20, 35, -10}, {1.6f, 0.7f, -1.1f}}, {1, 0, 0}},
        {&sphere_, {{0.6f, -0.2f, 0.6f}, {0, 0, 0}, {1.3f, 0.8f, 1.0f}}, {0, 1, 0}},
        {&torus_, {{0.9f, 0.9f, -1.0f}, {70, 0, 30}, {-1.4f, 1.4f, 1.4f}}, {0, 0, 1}},
    };
    drawObjects(camera, objects);
    const Frame shot = readFrame("pick-raster");
    std::vector<PickTarget> targets;
    for (std::size_t i = 0; i < objects.size(); ++i) targets.push_back({modelOf(objects[i], camera), &picks[i]});

    int covered = 0, mismatched = 0, unclear = 0;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const Rgb drawn = shot.at(x, y);
            const int drawn_object = isBackground(drawn) ? -1 : leadingChannel(drawn);
            if (!isBackground(drawn) && drawn_object < 0) {
                ++unclear; // too dark a face to tell
                continue;
            }
            const std::optional<PickHit> hit =
                pickFrontmost(targets, pointerRay(camera, glm::vec2(x + 0.5f, y + 0.5f), viewport_));
            const int picked = hit ? int(hit->target) : -1;
            covered += drawn_object >= 0 ? 1 : 0;
            mismatched += picked == drawn_object ? 0 : 1;
        }
    }
    EXPECT_GT(covered, 50000) << "the objects cover the view well";
    EXPECT_LT(unclear, covered / 100);
    // Only pixels whose centre lies a rounding error from an edge may disagree.
    EXPECT_LE(mismatched, 12) << "of " << covered << " pixels covered";
}

} // namespace
