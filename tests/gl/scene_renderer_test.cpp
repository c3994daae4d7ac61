// The renderer's picture against the one the editor has always drawn: every item on its own
// with the program's uniforms, each textured item binding its texture on a unit numbered
// by its place, as the frame did before. Both read back from the hidden window and compared
// pixel for pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>

#include "formats/obj_parser.h"
#include "gl/mesh.h"
#include "gl/read_back.h"
#include "gl/scene_renderer.h"
#include "gl/shader_program.h"
#include "gl/texture.h"
#include "gl_test_context.h"
#include "png_fixtures.h"

namespace {

const std::string kSourceDir = EDITOR_SOURCE_DIR;
const char* const kShapes[] = {"sphere.obj", "cube.obj", "cylinder.obj", "torus.obj", "cone.obj"};
constexpr int kOldTextureUnits = 80;

LocalBox boxOf(const Mesh& mesh) {
    const std::vector<float> positions = readMeshPositions(mesh);
    LocalBox box{glm::vec3(1.0f), glm::vec3(-1.0f), true};
    for (std::size_t i = 0; i + 2 < positions.size(); i += 3) {
        const glm::vec3 point(positions[i], positions[i + 1], positions[i + 2]);
        box.min = i == 0 ? point : glm::min(box.min, point);
        box.max = i == 0 ? point : glm::max(box.max, point);
    }
    return box;
}

// A texture of its own colours: a checker of two colours picked by seed.
Texture2D checkerTexture(unsigned seed) {
    constexpr unsigned kSide = 8;
    std::vector<unsigned char> pixels(kSide * kSide * 4);
    for (unsigned y = 0; y < kSide; ++y)
        for (unsigned x = 0; x < kSide; ++x) {
            const bool dark = (x / 2 + y / 2) % 2 == 0;
            unsigned char* pixel = &pixels[(y * kSide + x) * 4];
            pixel[0] = static_cast<unsigned char>(dark ? seed * 37 % 256 : 255);
            pixel[1] = static_cast<unsigned char>(dark ? seed * 91 % 256 : 200);
            pixel[2] = static_cast<unsigned char>(dark ? seed * 53 % 256 : 40 + seed % 200);
            pixel[3] = 255;
        }
    Texture2D texture(kSide, kSide, TextureFormat::RGBA8);
    glTextureSubImage2D(texture.id, 0, 0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return texture;
}

class SceneRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = sharedGlWindow();
        prog_ = std::make_unique<ShaderProgram>(kSourceDir + "/resource/vs.vert", kSourceDir + "/resource/fs.frag");
        ASSERT_TRUE(prog_->valid()) << prog_->failure();
        for (const char* shape : kShapes) {
            meshes_.push_back(loadObjMesh(kSourceDir + "/resource/" + shape));
            ASSERT_TRUE(meshes_.back().valid()) << shape;
            boxes_.push_back(boxOf(meshes_.back()));
        }
        sun_ = loadTexture2D(kSourceDir + "/textures/sun.png");
        ASSERT_TRUE(sun_.valid());
        glfwGetFramebufferSize(window_, &width_, &height_);
        viewProjection_ = glm::perspective(glm::radians(45.0f), static_cast<float>(width_) / height_, 0.1f, 10000.0f) *
                          glm::lookAt(glm::vec3(0.0f, 0.0f, 10.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    }

    void TearDown() override {
        for (Mesh& mesh : meshes_) mesh.release();
        for (Texture2D& texture : textures_) texture.release();
        sun_.release();
        renderer_.release();
    }

    DrawItem item(int shape, const glm::vec3& place, const glm::vec3& colour, GLuint texture = 0,
                  float scale = 0.45f) const {
        DrawItem drawn;
        drawn.mesh = &meshes_[static_cast<std::size_t>(shape)];
        drawn.bounds = boxes_[static_cast<std::size_t>(shape)];
        drawn.texture = texture;
        drawn.color = glm::vec4(texture != 0 ? glm::vec3(1.0f) : colour, 1.0f);
        const glm::vec3 turn(place.x * 17.0f + place.y * 5.0f, place.y * 23.0f, place.x * 3.0f);
        drawn.model = glm::translate(glm::mat4(1.0f), place) *
                      glm::rotate(glm::mat4(1.0f), glm::radians(turn.x), glm::vec3(1, 0, 0)) *
                      glm::rotate(glm::mat4(1.0f), glm::radians(turn.y), glm::vec3(0, 1, 0)) *
                      glm::rotate(glm::mat4(1.0f), glm::radians(turn.z), glm::vec3(0, 0, 1)) *
                      glm::scale(glm::mat4(1.0f), glm::vec3(scale));
        return drawn;
    }

    // A grid of columns x rows items across the view, shapes and colours in turn;
    // textured(i) gives item i's texture or 0. Neighbours never meet: where two surfaces
    // cross, a pixel of the same depth on both goes to whichever was drawn first, and the
    // renderer draws in another order.
    template <typename Textured>
    std::vector<DrawItem> grid(int columns, int rows, float spacing, Textured textured) const {
        std::vector<DrawItem> items;
        for (int i = 0; i < columns * rows; ++i) {
            const glm::vec3 place(spacing * (i % columns - (columns - 1) / 2.0f),
                                  spacing * (i / columns - (rows - 1) / 2.0f), -0.3f * (i % 3));
            const glm::vec3 colour((i % 3) / 2.0f, (i % 5) / 4.0f, 0.3f + 0.1f * (i % 7));
            // The cube's corners lie sqrt(3) from its centre.
            items.push_back(item(i % 5, place, colour, textured(i), spacing * 0.28f));
        }
        return items;
    }

    void clear() {
        glViewport(0, 0, width_, height_);
        glClearColor(0.0f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
    }

    std::vector<unsigned char> finish() {
        glDisable(GL_DEPTH_TEST);
        glBindVertexArray(0);
        glActiveTexture(GL_TEXTURE0);
        return readBackBufferRgb(width_, height_);
    }

    // The frame's old loop over the items: one draw each, with the program's uniforms.
    std::vector<unsigned char> drawOneByOne(const std::vector<DrawItem>& items) {
        clear();
        ShaderProgram& prog = *prog_;
        prog["vp"] = viewProjection_;
        prog["instanced"] = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const DrawItem& drawn = items[i];
            prog["model"] = drawn.model;
            if (drawn.texture != 0) {
                const int unit = static_cast<int>(i) % kOldTextureUnits;
                prog["have_texture"] = 1;
                prog["text"] = unit;
                glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
                glBindTexture(GL_TEXTURE_2D, drawn.texture);
            } else {
                prog["have_texture"] = 0;
            }
            prog["object_color"] = glm::vec3(drawn.color);
            prog.use();
            if (drawn.range.count == IndexRange::kToTheEnd) {
                drawn.mesh->draw();
            } else {
                glBindVertexArray(drawn.mesh->vao);
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(drawn.range.count), GL_UNSIGNED_INT,
                               reinterpret_cast<const void*>(std::uintptr_t{drawn.range.first} * sizeof(GLuint)));
            }
        }
        return finish();
    }

    std::vector<unsigned char> drawWithRenderer(const std::vector<DrawItem>& items) {
        clear();
        testing::internal::CaptureStderr();
        renderer_.draw(*prog_, items, viewProjection_);
        EXPECT_EQ("", testing::internal::GetCapturedStderr()) << "no GL error";
        return finish();
    }

    // Draws items both ways and expects the same picture; saves both when they differ.
    void expectSamePicture(const std::vector<DrawItem>& items, const char* what) {
        const std::vector<unsigned char> expected = drawOneByOne(items);
        const std::vector<unsigned char> drawn = drawWithRenderer(items);
        std::size_t differing = 0;
        int largest = 0;
        std::size_t background = 0;
        for (std::size_t i = 0; i < expected.size(); i += 3) {
            int difference = 0;
            for (std::size_t c = 0; c < 3; ++c)
                difference = std::max(difference, std::abs(int(expected[i + c]) - int(drawn[i + c])));
            if (difference > 0) ++differing;
            largest = std::max(largest, difference);
            if (expected[i] == 0 && expected[i + 1] == 128 && expected[i + 2] == 128) ++background;
        }
        EXPECT_LT(background, expected.size() / 3 * 95 / 100) << what << ": the objects cover part of the view";
        EXPECT_EQ(0u, differing) << what << ": " << differing << " pixels differ, by up to " << largest;
        if (differing > 0) {
            saveGlFrame(std::string(what) + "-one-by-one.png", withAlpha(expected), width_, height_);
            saveGlFrame(std::string(what) + "-renderer.png", withAlpha(drawn), width_, height_);
        }
    }

    static Bytes withAlpha(const std::vector<unsigned char>& rgb) {
        Bytes rgba;
        for (std::size_t i = 0; i < rgb.size(); i += 3) rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
        return rgba;
    }

    GLFWwindow* window_ = nullptr;
    std::unique_ptr<ShaderProgram> prog_;
    std::vector<Mesh> meshes_;
    std::vector<LocalBox> boxes_;
    std::vector<Texture2D> textures_;
    Texture2D sun_;
    int width_ = 0;
    int height_ = 0;
    glm::mat4 viewProjection_{1.0f};
    SceneRenderer renderer_;
};

TEST_F(SceneRendererTest, UntexturedShapesLookAsTheyDidDrawnOneByOne) {
    const std::vector<DrawItem> items = grid(10, 6, 1.0f, [](int) { return 0u; });
    expectSamePicture(items, "untextured");
    EXPECT_EQ(5u, renderer_.lastPlan().batches.size()) << "one draw per shape";
}

TEST_F(SceneRendererTest, TexturedAndUntexturedObjectsOnSharedMeshesLookAsTheyDid) {
    const GLuint sun = sun_.id;
    textures_.push_back(checkerTexture(3));
    const GLuint checker = textures_.back().id;
    const std::vector<DrawItem> items = grid(10, 6, 1.0f, [&](int i) {
        return i % 3 == 0 ? sun : i % 3 == 1 ? checker : 0u;
    });
    expectSamePicture(items, "textured");
    EXPECT_EQ(15u, renderer_.lastPlan().batches.size()) << "five shapes, each untextured and under two textures";
}

TEST_F(SceneRendererTest, ObjectsOutsideTheViewAreSkippedAndThoseAcrossItsEdgesStillDrawn) {
    // A grid twice as wide and tall as the view: a ring of objects cut by its edges, and
    // more beyond them, some behind the eye.
    std::vector<DrawItem> items = grid(22, 18, 0.95f, [&](int i) { return i % 4 == 0 ? sun_.id : 0u; });
    for (int i = 0; i < 10; ++i) items.push_back(item(i % 5, glm::vec3(i - 5.0f, 0.0f, 10.5f + i), glm::vec3(1, 0, 0)));
    expectSamePicture(items, "culled");
    const std::size_t culled = renderer_.lastPlan().culled;
    EXPECT_GT(culled, items.size() / 2) << "most of the grid lies outside the view";
    EXPECT_LT(culled, items.size() * 9 / 10) << "what the view shows is drawn";
}

TEST_F(SceneRendererTest, MoreTexturesThanTheOldLoopsUnitsLookAsTheyDid) {
    for (unsigned i = 0; i < 100; ++i) textures_.push_back(checkerTexture(i));
    const std::vector<DrawItem> items = grid(12, 10, 0.8f, [&](int i) { return textures_[i % 100].id; });
    expectSamePicture(items, "100-textures");
    EXPECT_EQ(100u, renderer_.lastPlan().batches.size()) << "one draw per texture and shape";
}

// A mesh uploaded over frames comes in several index buffers, and a model's materials are
// ranges of one: both draw what the mesh's own draw draws, range by range.
TEST_F(SceneRendererTest, MeshesInPiecesAndRangesOfAMeshLookAsTheyDid) {
    ObjGeometry torus = parseObjFile(kSourceDir + "/resource/torus.obj");
    ASSERT_GT(torus.indices.size(), 3000u);
    MeshUpload upload(torus, 1000 * 3 * sizeof(GLuint));
    while (!upload.step(std::size_t{1} << 30)) {
    }
    meshes_.push_back(upload.mesh());
    ASSERT_GE(meshes_.back().moreEbos.size(), 2u) << "the index list comes in pieces";
    boxes_.push_back(boxOf(meshes_.back()));
    const int pieces = static_cast<int>(meshes_.size()) - 1;

    std::vector<DrawItem> items;
    for (int i = 0; i < 6; ++i)
        items.push_back(item(pieces, glm::vec3(i - 2.5f, 1.2f, 0.0f), glm::vec3(0.9f, 0.4f, 0.1f)));
    // The sphere in three ranges of its own colours, two of which cross the pieces' bounds
    // were the sphere in pieces too.
    const GLuint sphere_indices = meshes_[0].indexCount;
    const GLuint third = sphere_indices / 9 * 3;
    for (int i = 0; i < 4; ++i) {
        const glm::vec3 place(i * 1.5f - 2.25f, -1.2f, 0.0f);
        const GLuint starts[] = {0, third, 2 * third};
        const glm::vec3 colours[] = {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0.2f, 0.2f, 1)};
        for (int r = 0; r < 3; ++r) {
            DrawItem part = item(0, place, colours[r]);
            part.range = IndexRange{starts[r], r < 2 ? third : sphere_indices - 2 * third};
            items.push_back(part);
        }
    }
    expectSamePicture(items, "pieces-and-ranges");
    EXPECT_EQ(4u, renderer_.lastPlan().batches.size()) << "the torus in pieces, and each range of the sphere";
}

// Later draws cost no new storage: the instance buffer grows only when a frame needs more.
TEST_F(SceneRendererTest, ABufferBigEnoughIsRefilledNotRemade) {
    const std::vector<DrawItem> items = grid(10, 6, 1.0f, [](int) { return 0u; });
    clear();
    renderer_.draw(*prog_, items, viewProjection_);
    GlCallRecorder recorder;
    renderer_.draw(*prog_, std::vector<DrawItem>(items.begin(), items.begin() + 20), viewProjection_);
    renderer_.draw(*prog_, items, viewProjection_);
    EXPECT_EQ(0, recorder.count("glNamedBufferData"));
    EXPECT_EQ(2, recorder.count("glNamedBufferSubData"));
    EXPECT_EQ(10, recorder.count("glDrawElementsInstanced")) << "five shapes, twice";
    EXPECT_EQ(0, recorder.count("glDrawElements"));
    finish();
}

} // namespace
