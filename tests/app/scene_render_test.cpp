// The scene drawn by the editor's own per-frame scene code with the built-in meshes and
// the default texture, read back from the hidden window's framebuffer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include <GLFW/glfw3.h>

#include "app/asset_release.h"
#include "app/frame.h"
#include "scene/scene.h"
#include "scene/view.h"
#include "gl_test_context.h"
#include "png_fixtures.h"
#include "gl/shader_program.h"
#include "formats/obj_parser.h"

namespace {

const std::string kSourceDir = EDITOR_SOURCE_DIR;
// The position is the mesh index: SetUp adds the files to scene_.meshes in this order, and the
// tests' numbers 0 to 4 pick both the mesh and the file name shown on failure. Reordering the list
// means renumbering them.
const char* const kPrimitiveFiles[] = {"sphere.obj", "cube.obj", "cylinder.obj", "torus.obj", "cone.obj"};

struct Rgb {
    int r, g, b;
    int brightness() const { return r + g + b; }
};

// A frame read back from GL: rows from the bottom, as glReadPixels gives them.
struct Frame {
    int width = 0;
    int height = 0;
    Bytes rgba;

    Rgb at(int x, int y) const {
        // Four bytes per pixel and no gaps between rows: at a width of 1000, pixel (2, 1) starts
        // at byte 4008. Nothing checks the bounds, so callers must keep x and y inside the frame.
        const std::size_t i = (std::size_t(y) * width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

// Window pixel of a point on the z = 0 plane seen by the editor's start camera.
glm::ivec2 pixelOf(const glm::vec3& point, int width, int height) {
    // A default Camera, like the one drawFrame hands to drawScene, and the same aspect. If the two
    // ever differ, the tests look in the wrong places.
    const Camera camera;
    const glm::vec4 clip = viewProjection(camera.fov, aspectOf(width, height), camera.lookAtPoint, camera.distance) *
                           glm::vec4(point, 1.0f);
    // The divide by w gives -1 to 1, which is moved to 0 to 1 and scaled to pixels: 0 becomes 0.5
    // and, at a width of 1000, column 500. The y axis is not flipped, because the frame's rows
    // also start at the bottom.
    return {static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * width),
            static_cast<int>((clip.y / clip.w * 0.5f + 0.5f) * height)};
}

class SceneRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = sharedGlWindow();
        prog_ = std::make_unique<ShaderProgram>(kSourceDir + "/resource/vs.vert", kSourceDir + "/resource/fs.frag");
        ASSERT_TRUE(prog_->valid());
        for (int i = 0; i < kBuiltinMeshCount; ++i) {
            MeshAsset shape;
            ObjGeometry geometry = parseObjFile(kSourceDir + "/resource/" + kPrimitiveFiles[i]);
            shape.bounds = boundsOfPositions(geometry.positions);
            shape.handle = uploadObjMesh(std::move(geometry));
            shape.reference = std::string(kBuiltinPrefix) + kBuiltinMeshNames[i];
            shape.builtin = true;
            shapes_.push_back(scene_.meshes.add(shape));
        }
        TextureAsset sun;
        sun.handle = loadTexture2D(kSourceDir + "/textures/sun.png");
        sun_ = scene_.textures.add(sun);
        ASSERT_NE(0u, sun_->handle.id);
    }

    void TearDown() override {
        scene_.clearObjects();
        shapes_.clear();
        sun_.reset();
        releaseUnusedAssets(scene_);
        if (HasFailure()) {
            const std::string path =
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-frame.png";
            saveGlFrame(path, frame_.rgba, frame_.width, frame_.height);
            std::cerr << "Frame saved as " << path << " in the test's working directory\n";
        }
    }

    void addObject(int mesh_index, const glm::vec3& translation, const glm::vec3& colour,
                   const glm::vec3& rotation = glm::vec3(0.0f)) {
        SceneObject object;
        object.mesh = shapes_[static_cast<std::size_t>(mesh_index)];
        object.translation = translation;
        object.rotation = rotation;
        object.color = colour;
        scene_.addObject(object);
    }

    // What the frame loop does around the scene, without the control panel; scene_draw
    // draws the scene, the frame's own scene draw through the start camera unless given.
    const Bytes& drawFrame(const std::function<void()>& scene_draw = {}) {
        glfwGetFramebufferSize(window_, &frame_.width, &frame_.height);
        glViewport(0, 0, frame_.width, frame_.height);
        glClearColor(scene_.background.x, scene_.background.y, scene_.background.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        if (scene_draw) {
            scene_draw();
        } else {
            drawScene(*prog_, aspectOf(frame_.width, frame_.height), scene_, Camera{});
        }
        glDisable(GL_DEPTH_TEST);
        glBindVertexArray(0);
        glActiveTexture(GL_TEXTURE0);

        frame_.rgba.assign(std::size_t(frame_.width) * frame_.height * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, frame_.width, frame_.height, GL_RGBA, GL_UNSIGNED_BYTE, frame_.rgba.data());
        return frame_.rgba;
    }

    bool isBackground(const Rgb& pixel) const { return isBackgroundOf(pixel, glm::vec3(0.0f, 0.5f, 0.5f)); }

    static bool isBackgroundOf(const Rgb& pixel, const glm::vec3& background) {
        const Rgb clear{static_cast<int>(background.x * 255.0f + 0.5f), static_cast<int>(background.y * 255.0f + 0.5f),
                        static_cast<int>(background.z * 255.0f + 0.5f)};
        return std::abs(pixel.r - clear.r) <= 2 && std::abs(pixel.g - clear.g) <= 2 && std::abs(pixel.b - clear.b) <= 2;
    }

    // The two extremes start at the wrong ends, so a patch with nothing drawn in it gives 0 - 765
    // and fails the shading check. The other three count samples.
    struct PatchStats {
        int darkest = 3 * 255;
        int brightest = 0;
        int sunny = 0;     // clearly more red than blue
        int sky = 0;       // clearly more blue than red
        int offColour = 0; // not a shade of the object's colour
    };

    // Looks at the object's pixels within 60 pixels of centre.
    PatchStats measurePatch(const glm::ivec2& centre, const glm::vec3& colour) const {
        // Lighting scales the object's colour, so the channel it has least of stays clearly
        // below the strongest one.
        const int weakest = static_cast<int>(std::min_element(&colour[0], &colour[0] + 3) - &colour[0]);
        PatchStats stats;
        // Every second pixel in both directions, at most 61 x 61 = 3721 samples. The centre must
        // lie at least 60 pixels inside the frame.
        for (int dy = -60; dy <= 60; dy += 2) {
            for (int dx = -60; dx <= 60; dx += 2) {
                const Rgb pixel = frame_.at(centre.x + dx, centre.y + dy);
                // The clear colour has to be left out: at 0, 128, 128 it would itself count as
                // sky, its blue being more than 60 above its red.
                if (isBackground(pixel)) continue;
                stats.darkest = std::min(stats.darkest, pixel.brightness());
                stats.brightest = std::max(stats.brightest, pixel.brightness());
                if (pixel.r > pixel.b + 60) ++stats.sunny;
                if (pixel.b > pixel.r + 60) ++stats.sky;
                const int channels[3] = {pixel.r, pixel.g, pixel.b};
                // For the colour (1.0, 0.3, 0.3) weakest is 1, the first of the tied channels. A
                // shade of 200, 60, 60 passes, as 60 is not above 180; a grey of 100, 100, 100 is
                // counted, as 100 is above 80. A pixel whose strongest channel is below 20 is
                // counted whatever its hue.
                if (channels[weakest] > *std::max_element(channels, channels + 3) - 20) ++stats.offColour;
            }
        }
        return stats;
    }

    GLFWwindow* window_ = nullptr;
    std::unique_ptr<ShaderProgram> prog_;
    Scene scene_;
    std::vector<MeshRef> shapes_; // in the panel's order
    TextureRef sun_;
    Frame frame_;
};

TEST_F(SceneRenderTest, EveryPrimitiveIsDrawnShadedInItsPlaceAndTheTexturedOneShowsTheTexture) {
    struct Place {
        int mesh;
        glm::vec3 translation;
        glm::vec3 colour;
        glm::vec3 rotation;
        bool textured;
    } places[] = {
        {0, {-3.5f, 1.8f, 0.0f}, {1.0f, 0.3f, 0.3f}, {0, 0, 0}, false},
        {1, {0.0f, 1.8f, 0.0f}, {0.3f, 1.0f, 0.3f}, {25, 35, 0}, false},
        {2, {3.5f, 1.8f, 0.0f}, {0.3f, 0.3f, 1.0f}, {25, 0, 0}, false},
        // Seen from a little above only, so the hole does not come over the centre.
        {3, {-3.5f, -1.8f, 0.0f}, {1.0f, 1.0f, 0.3f}, {0, 0, 0}, false},
        {4, {0.0f, -1.8f, 0.0f}, {1.0f, 0.3f, 1.0f}, {15, 0, 0}, false},
        {1, {3.5f, -1.8f, 0.0f}, {0.2f, 0.2f, 0.2f}, {20, -30, 0}, true},
    };
    for (const Place& place : places) {
        addObject(place.mesh, place.translation, place.colour, place.rotation);
        if (place.textured) scene_.objectAt(scene_.objectCount() - 1).texture = sun_;
    }
    drawFrame();

    for (const Place& place : places) {
        SCOPED_TRACE(testing::Message() << kPrimitiveFiles[place.mesh] << " at " << place.translation.x << ", "
                                        << place.translation.y);
        const glm::ivec2 centre = pixelOf(place.translation, frame_.width, frame_.height);
        EXPECT_FALSE(isBackground(frame_.at(centre.x, centre.y))) << "covers the centre of its place";

        const PatchStats patch = measurePatch(centre, place.colour);
        EXPECT_GT(patch.brightest - patch.darkest, 60) << "shaded, not one flat colour";
        if (place.textured) {
            EXPECT_GT(patch.sunny, 50) << "shows the sun's yellows and oranges";
            EXPECT_GT(patch.sky, 50) << "shows the sky's blues";
        } else {
            EXPECT_EQ(0, patch.offColour) << "drawn in its own colour";
        }
    }

    // Between the rows and beside them there is nothing but background.
    const glm::vec3 empty_spots[] = {{0.0f, 0.0f, 0.0f},   {-1.75f, 0.0f, 0.0f}, {1.75f, 0.0f, 0.0f},
                                     {-1.75f, 1.8f, 0.0f}, {1.75f, -1.8f, 0.0f}, {0.0f, 3.7f, 0.0f}};
    for (const glm::vec3& spot : empty_spots) {
        const glm::ivec2 pixel = pixelOf(spot, frame_.width, frame_.height);
        EXPECT_TRUE(isBackground(frame_.at(pixel.x, pixel.y))) << "at " << spot.x << ", " << spot.y;
    }
}

// An object whose mesh file is missing is drawn as a small marker where it stands, whatever
// its scale, in a colour far from the background; the scene around it stays as it is.
TEST_F(SceneRenderTest, AnObjectOfAMissingMeshIsASmallMarkerInAWarningColour) {
    for (const glm::vec3& background : {glm::vec3(0.0f, 0.5f, 0.5f), glm::vec3(1.0f, 0.0f, 1.0f)}) {
        SCOPED_TRACE(testing::Message() << "background " << background.x << " " << background.y << " " << background.z);
        scene_.clearObjects();
        scene_.background = background;
        SceneObject missing;
        missing.mesh = unavailableAsset<MeshAsset>("gone.obj", "/models/gone.obj", AssetState::Missing);
        missing.translation = glm::vec3(2.0f, 0.0f, 0.0f);
        missing.rotation = glm::vec3(20.0f, 30.0f, 0.0f);
        missing.scale = glm::vec3(50.0f); // a model in other units: not the marker's size
        scene_.addObject(missing);
        drawFrame();

        const glm::ivec2 centre = pixelOf(missing.translation, frame_.width, frame_.height);
        const glm::vec3 expected = placeholderColor(background);
        const Rgb pixel = frame_.at(centre.x, centre.y);
        EXPECT_GT(pixel.brightness(), 150) << "lit in its warning colour";
        EXPECT_EQ(expected.g > 0.5f, pixel.g > pixel.b) << pixel.r << " " << pixel.g << " " << pixel.b;
        // About kPlaceholderSide across: some 40 pixels at the start camera, far from 50 units.
        int covered = 0;
        for (int dx = -100; dx <= 100; ++dx)
            covered += isBackgroundOf(frame_.at(centre.x + dx, centre.y), background) ? 0 : 1;
        EXPECT_GT(covered, 15);
        EXPECT_LT(covered, 80);
    }
    scene_.background = glm::vec3(0.0f, 0.5f, 0.5f);
}

// The frame's loop before objects were drawn together: one draw per object, each textured
// object on a texture unit numbered by its place, drawn white under its texture (its own
// colour when the texture's file is missing), and an object whose mesh is not loaded as
// the built-in cube fitted into the marker's box, in the warning colour.
void drawOneByOne(ShaderProgram& prog, float aspect, const Scene& scene, const Camera& camera) {
    constexpr int kTextureUnits = 80;
    prog["vp"] = viewProjection(camera.fov, aspect, camera.lookAtPoint, camera.distance);
    prog["instanced"] = 0;
    const MeshRef marker = scene.meshes.findBuiltin(kPlaceholderMesh);
    for (int index = 0; index < scene.objectCount(); ++index) {
        const SceneObject& object = scene.objectAt(index);
        if (!object.mesh->loaded()) {
            prog["model"] =
                placeholderMatrix(object, camera.sceneRotation, camera.lookAtPoint) * unitBoxMatrix(marker->bounds);
            prog["have_texture"] = 0;
            prog["object_color"] = placeholderColor(scene.background);
            prog.use();
            marker->handle.draw();
            continue;
        }
        prog["model"] = modelMatrix(object, camera.sceneRotation, camera.lookAtPoint);
        const bool textured = object.textured() && object.texture->loaded();
        if (textured) {
            const int unit = index % kTextureUnits;
            prog["have_texture"] = 1;
            prog["text"] = unit;
            Texture2D texture = object.texture->handle;
            texture.bind(static_cast<GLuint>(unit));
        } else {
            prog["have_texture"] = 0;
        }
        prog["object_color"] = textured ? glm::vec3(1.0f) : object.color;
        prog.use();
        object.mesh->handle.draw();
    }
}

// Ninety objects, every third one textured (every fifth of those by a texture whose file
// is missing), every eleventh one of a missing mesh, seen through an orbit and a moved
// camera: the frame draws them together, and the picture is the one the old loop drew.
TEST_F(SceneRenderTest, TheFrameDrawsWhatOneDrawPerObjectDrew) {
    const MeshRef gone_mesh = unavailableAsset<MeshAsset>("gone.obj", "/models/gone.obj", AssetState::Missing);
    const TextureRef gone_texture = unavailableAsset<TextureAsset>("gone.png", "/models/gone.png", AssetState::Missing);
    for (int i = 0; i < 90; ++i) {
        // A grid of objects far enough apart never to meet, where the order of drawing
        // would decide a pixel both cover at one depth.
        SceneObject object;
        object.mesh = i % 11 == 5 ? gone_mesh : shapes_[static_cast<std::size_t>(i % 5)];
        object.translation = glm::vec3(-4.5f + i % 10, -4.0f + i / 10, -0.4f * (i % 3));
        object.color = glm::vec3((i % 3) / 2.0f, (i % 4) / 3.0f, 0.4f + (i % 7) / 10.0f);
        object.rotation = glm::vec3(i * 7.0f, i * 13.0f, 0.0f);
        object.scale = glm::vec3(0.28f);
        if (i % 3 == 0) object.texture = i % 5 == 0 ? gone_texture : sun_;
        scene_.addObject(object);
    }
    Camera camera;
    camera.setOrbit(20.0f, -15.0f);
    camera.lookAtPoint = glm::vec3(0.5f, 0.3f, 0.0f);
    camera.distance = 12.0f;
    const float aspect = 1.25f;
    const Bytes old_loop = drawFrame([&] { drawOneByOne(*prog_, aspect, scene_, camera); });
    const Bytes frame = drawFrame([&] { drawScene(*prog_, aspect, scene_, camera); });
    std::size_t differing = 0;
    std::size_t drawn = 0;
    for (std::size_t i = 0; i < frame.size(); i += 4) {
        if (!std::equal(&frame[i], &frame[i] + 3, &old_loop[i])) ++differing;
        if (!isBackground({frame[i], frame[i + 1], frame[i + 2]})) ++drawn;
    }
    EXPECT_GT(drawn, frame.size() / 4 / 10) << "the objects cover a tenth of the view or more";
    EXPECT_EQ(0u, differing) << differing << " pixels differ from the old loop's";
    if (differing > 0) {
        saveGlFrame("old-loop-frame.png", old_loop, frame_.width, frame_.height);
        std::cerr << "The old loop's frame saved as old-loop-frame.png\n";
    }
}

// The projection takes the framebuffer's own aspect, so the sphere comes out round.
TEST_F(SceneRenderTest, SphereAtTheOriginIsDrawnRound) {
    // In the middle of the view perspective keeps a sphere's outline circular; further out it
    // would stretch even with the right aspect.
    addObject(0, glm::vec3(0.0f), glm::vec3(1.0f));
    drawFrame();
    ASSERT_EQ(1000, frame_.width);
    ASSERT_EQ(800, frame_.height);

    // The box starts inside out, so the first drawn pixel sets all four sides. If nothing is
    // drawn, right stays -1 and the check after the loop stops the test.
    int left = frame_.width, right = -1, bottom = frame_.height, top = -1;
    for (int y = 0; y < frame_.height; ++y) {
        for (int x = 0; x < frame_.width; ++x) {
            if (isBackground(frame_.at(x, y))) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            bottom = std::min(bottom, y);
            top = std::max(top, y);
        }
    }
    ASSERT_GE(right, left) << "the sphere was drawn";
    // Both end pixels count: columns 300 to 699 are 400 pixels wide, and their middle is (300 +
    // 699 + 1) / 2 = 500.
    const double width = right - left + 1;
    const double height = top - bottom + 1;
    EXPECT_NEAR(1.0, width / height, 0.01) << width << " x " << height << " pixels";
    EXPECT_NEAR(500.0, (left + right + 1) / 2.0, 1.5) << "centred horizontally";
    EXPECT_NEAR(400.0, (bottom + top + 1) / 2.0, 1.5) << "centred vertically";
}

} // namespace
