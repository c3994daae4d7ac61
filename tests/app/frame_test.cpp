#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include <GLFW/glfw3.h>
#include <lodepng.h>

#include "app/frame.h"
#include "app/synchronous_loads.h"
#include "gl/read_back.h"
#include "app/scene_image.h"
#include "gl/shader_program.h"
#include "gl_test_context.h"
#include "scene/scene.h"
#include "scene/view.h"

namespace {

TEST(ViewProjection, StartCameraWithTheFramebuffersAspect) {
    const glm::mat4 vp = viewProjection(45.0f, 1.5f, glm::vec3(0.0f), 10.0f);
    // f is the cotangent of half the field of view, about 2.414 for 45 degrees. The camera looks
    // straight down -z, so the view adds no rotation and the diagonal is the projection's: 2.414 /
    // 1.5 = 1.609 across and 2.414 up.
    const float f = 1.0f / std::tan(45.0f / 180.0f * 3.1415925f / 2.0f);
    EXPECT_FLOAT_EQ(f / 1.5f, vp[0][0]);
    EXPECT_FLOAT_EQ(f, vp[1][1]);
    // The eye sits 10 units along +z looking at the origin.
    const glm::vec4 origin = vp * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(10.0f, origin.w);
    EXPECT_FLOAT_EQ(0.0f, origin.x);
    EXPECT_FLOAT_EQ(0.0f, origin.y);
    // Near 0.1 and far 10000: a point on the near plane lands on depth -1.
    const glm::vec4 near_point = vp * glm::vec4(0.0f, 0.0f, 9.9f, 1.0f);
    EXPECT_NEAR(-1.0f, near_point.z / near_point.w, 1e-4f);
}

TEST(ViewProjection, NarrowerFieldOfViewEnlargesTheScene) {
    const glm::vec4 wide = viewProjection(45.0f, 1.25f, glm::vec3(0.0f), 10.0f) * glm::vec4(1.0f, 0.0f, 0.0f, 1.0f);
    const glm::vec4 narrow = viewProjection(35.0f, 1.25f, glm::vec3(0.0f), 10.0f) * glm::vec4(1.0f, 0.0f, 0.0f, 1.0f);
    // Both place x = 1 at distance 10, so the screen position is f / 1.25 / 10: about 0.193 at 45
    // degrees and 0.254 at 35.
    EXPECT_GT(narrow.x / narrow.w, wide.x / wide.w);
}

// A real, tiny mesh: one triangle.
Mesh triangleMesh() {
    Mesh mesh{};
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const GLuint indices[] = {0, 1, 2};
    glGenVertexArrays(1, &mesh.vao);
    glBindVertexArray(mesh.vao);
    glGenBuffers(3, mesh.vbo);
    glGenBuffers(1, &mesh.ebo);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(positions), positions, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    // The vertex array records this binding, so it must be made while the vao is bound and stay in
    // place until the vao is unbound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    glBindVertexArray(0);
    mesh.indexCount = 3;
    return mesh;
}

const Bounds kTriangleBox{glm::vec3(0.0f), glm::vec3(1.0f, 1.0f, 0.0f)};

class DrawSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        sharedGlWindow();
        MeshAsset triangle_record;
        triangle_record.name = "triangle.obj";
        triangle_record.handle = triangleMesh();
        triangle_record.bounds = kTriangleBox;
        triangle = scene.meshes.add(triangle_record);
        TextureAsset checker_record;
        checker_record.name = "checker.png";
        checker_record.handle = Texture2D(4, 4, TextureFormat::RGBA8);
        checker = scene.textures.add(checker_record);
    }

    Scene scene;
    Camera camera;
    MeshRef triangle;
    TextureRef checker;
};

// Objects sharing a mesh and texture go out in one instanced draw; the picture itself is
// held to the old one-draw-per-object loop's in scene_render_test.
TEST_F(DrawSceneTest, ObjectsOnOneMeshAreDrawnOnceForEachTexture) {
    ShaderProgram prog(EDITOR_SOURCE_DIR "/resource/vs.vert", EDITOR_SOURCE_DIR "/resource/fs.frag");
    ASSERT_TRUE(prog.valid());
    SceneObject plain;
    plain.mesh = triangle;
    plain.color = glm::vec3(1.0f, 0.0f, 0.0f);
    SceneObject textured = plain;
    textured.texture = checker;
    textured.translation = glm::vec3(2.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i) {
        scene.addObject(plain);
        scene.addObject(textured);
    }

    GlCallRecorder recorder;
    testing::internal::CaptureStderr();
    drawScene(prog, 1.25f, scene, camera);
    EXPECT_EQ("", testing::internal::GetCapturedStderr()) << "no GL error in a frame";
    EXPECT_EQ(2, recorder.count("glDrawElementsInstanced")) << "one draw untextured, one under the texture";
    EXPECT_EQ(0, recorder.count("glDrawElements"));
    EXPECT_EQ(1, recorder.count("glBindTexture"));
    EXPECT_LE(recorder.count("glGetUniformLocation"), 4) << "at most one lookup per uniform name";

    // Both keep the colour the user set; the textured one is drawn white (in the picture).
    EXPECT_EQ(glm::vec3(1.0f, 0.0f, 0.0f), scene.objectAt(1).color);
    EXPECT_EQ(glm::vec3(1.0f, 0.0f, 0.0f), scene.objectAt(0).color);
    GLint bound = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(0, bound) << "no vertex array left bound";
}

// Each object goes by the box its mesh was read with: one the view cannot show is not
// drawn, a marker of a missing mesh included; a mesh without a box is always drawn. The
// object in question is drawn apart from the one in view (another texture or mesh), so
// the draws say whether it was.
TEST_F(DrawSceneTest, AnObjectOutsideTheViewIsNotDrawn) {
    ShaderProgram prog(EDITOR_SOURCE_DIR "/resource/vs.vert", EDITOR_SOURCE_DIR "/resource/fs.frag");
    ASSERT_TRUE(prog.valid());
    MeshAsset cube_record;
    cube_record.handle = triangleMesh();
    cube_record.bounds = kTriangleBox;
    cube_record.reference = kPlaceholderMesh;
    cube_record.builtin = true;
    const MeshRef cube = scene.meshes.add(cube_record);
    MeshAsset boxless_record;
    boxless_record.handle = triangleMesh();
    const MeshRef boxless = scene.meshes.add(boxless_record);
    const MeshRef missing = unavailableAsset<MeshAsset>("gone.obj", "/gone.obj", AssetState::Missing);

    const struct {
        const char* name;
        MeshRef mesh;
        bool textured;
        glm::vec3 translation;
        int draws;
    } rows[] = {
        {"textured, in view at the edge", triangle, true, glm::vec3(4.5f, 0.0f, 0.0f), 2},
        {"textured, far to the side", triangle, true, glm::vec3(60.0f, 0.0f, 0.0f), 1},
        {"textured, behind the camera", triangle, true, glm::vec3(0.0f, 0.0f, 20.0f), 1},
        {"marker, in view", missing, false, glm::vec3(-3.0f, 2.0f, 0.0f), 2},
        {"marker, far above", missing, false, glm::vec3(0.0f, 80.0f, 0.0f), 1},
        {"a mesh without a box, far to the side", boxless, false, glm::vec3(60.0f, 0.0f, 0.0f), 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        scene.clearObjects();
        SceneObject in_view;
        in_view.mesh = triangle;
        scene.addObject(in_view);
        SceneObject object;
        object.mesh = row.mesh;
        if (row.textured) object.texture = checker;
        object.translation = row.translation;
        scene.addObject(object);

        GlCallRecorder recorder;
        testing::internal::CaptureStderr();
        drawScene(prog, 1.25f, scene, camera);
        EXPECT_EQ("", testing::internal::GetCapturedStderr()) << "no GL error";
        EXPECT_EQ(row.draws, recorder.count("glDrawElementsInstanced"));
    }
}

// "Fit view" takes each mesh's box from its record, found when the file was read, so
// that box must be the one of what the GL holds.
TEST(MeshRecords, TheBoxFoundAtLoadIsTheBoxOfWhatTheGlHolds) {
    sharedGlWindow();
    Scene scene;
    const std::string path =
        writeTempFile("slanted.obj", "v -2 0.5 1\nv 3 -1 0\nv 0 4 -7\nv 1 1 1\nf 1 2 3\nf 1 3 4\n");
    const MeshRef mesh = loadMeshFile(scene, resolveFile(path));
    ASSERT_NE(nullptr, mesh);
    const Bounds held = boundsOfPositions(readMeshPositions(mesh->handle));
    EXPECT_EQ(glm::vec3(-2.0f, -1.0f, -7.0f), mesh->bounds.min);
    EXPECT_EQ(glm::vec3(3.0f, 4.0f, 1.0f), mesh->bounds.max);
    EXPECT_EQ(held, mesh->bounds);
    Mesh handle = mesh->handle;
    handle.release();
}

TEST_F(DrawSceneTest, AnEmptySceneMakesNoGlCall) {
    ShaderProgram prog(EDITOR_SOURCE_DIR "/resource/vs.vert", EDITOR_SOURCE_DIR "/resource/fs.frag");
    GlCallRecorder recorder;
    drawScene(prog, 1.25f, scene, camera);
    EXPECT_EQ(std::vector<std::string>{}, recorder.calls());
}

// A scene has more textured objects than the GL has texture units: each is still drawn,
// with its texture on a unit that exists.
TEST_F(DrawSceneTest, AScenePastTheTextureUnitsDrawsEveryObjectWithoutAGlError) {
    ShaderProgram prog(EDITOR_SOURCE_DIR "/resource/vs.vert", EDITOR_SOURCE_DIR "/resource/fs.frag");
    ASSERT_TRUE(prog.valid());
    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    const int objects = units + 20;
    SceneObject textured;
    textured.mesh = triangle;
    textured.texture = checker;
    for (int i = 0; i < objects; ++i) scene.addObject(textured);

    GlCallRecorder recorder;
    testing::internal::CaptureStderr();
    drawScene(prog, 1.25f, scene, camera);
    EXPECT_EQ("", testing::internal::GetCapturedStderr()) << "no GL error in a frame of " << objects << " objects";
    EXPECT_EQ(1, recorder.count("glDrawElementsInstanced")) << "one mesh, one texture";
    GLint text_unit = -1;
    glGetUniformiv(prog.id, prog["text"].location, &text_unit);
    EXPECT_LT(text_unit, units);
    glActiveTexture(GL_TEXTURE0);
}

// The picture is what the back buffer holds, the right way up: the window's top-left
// corner is the file's first pixel.
TEST(SceneImage, TheBackBufferIsSavedTheRightWayUp) {
    GLFWwindow* window = sharedGlWindow();
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glDrawBuffer(GL_BACK);
    glViewport(0, 0, width, height);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // Clearing obeys the scissor box. Taking height - height / 2 covers an odd height too: 5 rows
    // give a start of 2 and 3 rows up to the top.
    glScissor(0, height / 2, width / 2, height - height / 2); // GL's y grows upwards: the top-left quarter
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    const std::string path = writeTempFile("view.png", "");
    // The request and the save are separate steps, and no buffer swap comes in between, because a
    // swap may leave the back buffer's contents undefined.
    requestSceneImage(path);
    testing::internal::CaptureStderr();
    saveRequestedSceneImage(width, height);
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Saved the image " + path));
    saveRequestedSceneImage(width, height); // nothing pending: nothing happens

    std::vector<unsigned char> rgb;
    unsigned w = 0;
    unsigned h = 0;
    ASSERT_EQ(0u, lodepng::decode(rgb, w, h, path, LCT_RGB, 8));
    ASSERT_EQ(static_cast<unsigned>(width), w);
    ASSERT_EQ(static_cast<unsigned>(height), h);
    const auto pixel = [&](unsigned x, unsigned y) {
        const std::size_t at = (static_cast<std::size_t>(y) * w + x) * 3;
        return std::vector<int>{rgb[at], rgb[at + 1], rgb[at + 2]};
    };
    // GL hands rows out from the bottom up while a PNG starts at the top. Without turning the rows
    // over, the green quarter would show up at the bottom left.
    EXPECT_EQ((std::vector<int>{0, 255, 0}), pixel(0, 0)) << "top-left";
    EXPECT_EQ((std::vector<int>{255, 0, 0}), pixel(0, h - 1)) << "bottom-left";
    EXPECT_EQ((std::vector<int>{255, 0, 0}), pixel(w - 1, 0)) << "top-right";
}

} // namespace
