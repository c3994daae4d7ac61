// Scene files and file arguments against the real scene tables and loaders: a saved
// scene opens as the same scene, a refused file changes nothing, missing files are named
// and the rest opens.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <lodepng.h>

#include "app/file_requests.h"
#include "scene/scene.h"
#include "formats/scene_file.h"
#include "app/scene_io.h"
#include "scene/view.h"
#include "gl_test_context.h"

namespace {

namespace fs = std::filesystem;

const char kTriangleObj[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\nf 1/1/1 2/2/1 3/3/1\n";

std::string tinyPng() {
    const unsigned char pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::vector<unsigned char> png;
    lodepng::encode(png, pixels, 2, 2);
    return std::string(png.begin(), png.end());
}

std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::size_t countOf(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

// Everything of the scene a file holds, for comparing before and after.
struct SceneState {
    std::vector<std::string> objectLines;
    std::string view;

    bool operator==(const SceneState& other) const {
        return objectLines == other.objectLines && view == other.view;
    }
};

std::string vec(const glm::vec3& v) {
    return std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z);
}

SceneState currentState() {
    SceneState state;
    for (int i = 0; i < objectCount; ++i) {
        const SceneObject& o = objects[i];
        const std::string texture = o.hasTexture ? texturePaths[o.textureId - 1] : "none";
        state.objectLines.push_back(o.name + " mesh=" + meshPaths[o.meshId - 1] + " texture=" + texture +
                                    " color=" + vec(o.color) + " t=" + vec(o.translation) + " r=" + vec(o.rotation) +
                                    " s=" + vec(o.scale));
    }
    state.view = vec(glm::vec3(backgroundColor.x, backgroundColor.y, backgroundColor.z)) + " fov=" +
                 std::to_string(fov) + " yaw=" + std::to_string(yaw) + " pitch=" + std::to_string(pitch) +
                 " rotation=" + vec(sceneRotation) + " target=" + vec(lookAtPoint) +
                 " distance=" + std::to_string(cameraDistance);
    return state;
}

void PrintTo(const SceneState& state, std::ostream* out) {
    for (const std::string& line : state.objectLines) *out << line << "\n";
    *out << state.view;
}

class SceneIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        sharedGlWindow();
        objectCount = meshCount = textureCount = 0;
        for (const char* shape : kBuiltinMeshNames)
            appendMesh(std::string(shape) + ".obj", Mesh{}, {}, std::string(kBuiltinPrefix) + shape);
        appendTexture("sun.png", Texture2D(0), {}, std::string(kBuiltinPrefix) + kBuiltinTextureName);
        backgroundColor = ImVec4(0.0f, 0.5f, 0.5f, 1.0f);
        fov = 45.0f;
        yaw = pitch = 0.0f;
        sceneRotation = glm::vec3(0.0f);
        lookAtPoint = glm::vec3(0.0f);
        cameraDistance = 10.0f;

        folder = fs::temp_directory_path() / ("scene-io-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "scenes" / "models");
        fs::create_directories(folder / "elsewhere");
        folder = fs::canonical(folder);
        write("scenes/models/chair.obj", kTriangleObj);
        write("scenes/models/wood.png", tinyPng());
        write("elsewhere/table.obj", kTriangleObj);
    }
    void TearDown() override { fs::remove_all(folder); }

    void write(const std::string& relative, const std::string& contents) {
        std::ofstream(folder / relative, std::ios::binary) << contents;
    }

    std::string path(const std::string& relative) const { return (folder / relative).string(); }

    // A scene with built-ins and files below and beside the scene's folder.
    void buildScene() {
        SceneObject cube;
        cube.name = "red cube";
        cube.meshId = 2;
        cube.color = glm::vec3(1.0f, 0.1f, 0.2f);
        cube.translation = glm::vec3(-2.5f, 0.25f, 1.0f);
        cube.rotation = glm::vec3(10.0f, 20.0f, 30.0f);
        cube.scale = glm::vec3(0.5f, 2.0f, 1.0f);
        appendObject(cube);

        SceneObject chair;
        chair.name = "chair";
        chair.meshId = loadMeshFile(path("scenes/models/chair.obj")) + 1;
        chair.hasTexture = true;
        chair.textureId = loadTextureFile(path("scenes/models/wood.png")) + 1;
        appendObject(chair);

        SceneObject table;
        table.name = "table";
        table.meshId = loadMeshFile(path("elsewhere/table.obj")) + 1;
        table.hasTexture = true;
        table.textureId = 1; // the built-in sun
        table.translation = glm::vec3(0.0f, -1.0f, 0.0f);
        appendObject(table);

        backgroundColor = ImVec4(0.25f, 0.5f, 0.75f, 1.0f);
        fov = 30.0f;
        yaw = 40.0f;
        pitch = -20.0f;
        sceneRotation = glm::vec3(20.0f, 40.0f, 0.0f);
        lookAtPoint = glm::vec3(0.0f, 1.0f, 0.0f);
        cameraDistance = 14.0f;
    }

    void emptyTheScene() {
        objectCount = 0;
        backgroundColor = ImVec4(0.0f, 0.0f, 0.0f, 1.0f);
        fov = 90.0f;
        yaw = pitch = 0.0f;
        sceneRotation = glm::vec3(0.0f);
        lookAtPoint = glm::vec3(0.0f);
        cameraDistance = 10.0f;
    }

    std::string capture(void (*action)(const std::string&), const std::string& argument) {
        testing::internal::CaptureStderr();
        action(argument);
        return testing::internal::GetCapturedStderr();
    }

    fs::path folder;
};

TEST_F(SceneIoTest, ASavedSceneOpensAsTheSameSceneAndSavesToTheSameBytes) {
    buildScene();
    const SceneState built = currentState();
    const std::string scene = path("scenes/my scene.json");
    EXPECT_NE(std::string::npos, capture(saveSceneFile, scene).find("Saved the scene to " + scene + ": 3 objects"));
    const std::string saved = contentsOf(scene);
    EXPECT_NE(std::string::npos, saved.find("\"mesh\": \"builtin:cube\""));
    EXPECT_NE(std::string::npos, saved.find("\"mesh\": \"models/chair.obj\"")) << "below the scene: relative";
    EXPECT_NE(std::string::npos, saved.find("\"texture\": \"models/wood.png\""));
    EXPECT_NE(std::string::npos, saved.find("\"mesh\": \"" + path("elsewhere/table.obj") + "\"")) << "beside: absolute";
    EXPECT_NE(std::string::npos, saved.find("\"texture\": \"builtin:sun\""));

    emptyTheScene();
    const int meshesBefore = meshCount;
    const std::string message = capture(openSceneFile, scene);
    EXPECT_EQ("Opened the scene " + scene + ": 3 objects\n", message);
    EXPECT_EQ(built, currentState());
    EXPECT_EQ(meshesBefore, meshCount) << "files already loaded are reused, not read again";

    capture(saveSceneFile, scene);
    EXPECT_EQ(saved, contentsOf(scene));
}

TEST_F(SceneIoTest, AMovedFolderOfSceneAndFilesStillOpens) {
    buildScene();
    capture(saveSceneFile, path("scenes/s.json"));
    const SceneState built = currentState();
    fs::rename(folder / "scenes", folder / "moved");
    emptyTheScene();
    meshCount = 5; // forget the loaded files: they must come from the new place
    textureCount = 1;

    EXPECT_EQ("Opened the scene " + path("moved/s.json") + ": 3 objects\n", capture(openSceneFile, path("moved/s.json")));
    ASSERT_EQ(3, objectCount);
    EXPECT_EQ(path("moved/models/chair.obj"), meshPaths[objects[1].meshId - 1]);
    EXPECT_EQ(3u, meshes[objects[1].meshId - 1].indexCount);
    EXPECT_EQ(path("moved/models/wood.png"), texturePaths[objects[1].textureId - 1]);
    EXPECT_EQ(built.view, currentState().view);
}

TEST_F(SceneIoTest, ARefusedFileLeavesTheSceneAsItWasWithOneMessage) {
    buildScene();
    const SceneState before = currentState();
    std::string tooMany = R"({"format":"scene-editor-scene","version":1,"background":[0,0,0],)"
                          R"("view":{"fov":45,"orbit":{"yaw":0,"pitch":0},"camera":{"target":[0,0,0],"distance":10}},"objects":[)";
    for (std::size_t i = 0; i <= kMaxSceneObjects; ++i)
        tooMany += std::string(i ? "," : "") + R"({"name":"c","mesh":"builtin:cube","texture":null,"color":[1,1,1],)"
                                               R"("translation":[0,0,0],"rotation":[0,0,0],"scale":[1,1,1]})";
    tooMany += "]}";
    write("not-json.json", "{ oops");
    write("v2.json", R"({"format":"scene-editor-scene","version":2})");
    write("many.json", tooMany);
    fs::create_directory(folder / "dir.json");
    // Valid up to its last object, whose mesh is of the wrong type: nothing may be applied.
    std::string lastBad = tooMany.substr(0, tooMany.find("},{") + 1) + R"(,{"name":"x","mesh":3}]})";
    write("last-bad.json", lastBad);

    for (const char* name : {"not-json.json", "v2.json", "many.json", "dir.json", "last-bad.json", "missing.json"}) {
        const std::string message = capture(openSceneFile, path(name));
        EXPECT_EQ(1u, countOf(message, "\n")) << message;
        EXPECT_EQ(0u, message.find("Could not open the scene " + path(name) + ": ")) << message;
        EXPECT_EQ(before, currentState()) << name;
    }
}

TEST_F(SceneIoTest, MissingFilesAreNamedAndTheRestOpens) {
    buildScene();
    capture(saveSceneFile, path("scenes/s.json"));
    fs::remove(folder / "elsewhere" / "table.obj");
    fs::remove(folder / "scenes" / "models" / "wood.png");
    write("scenes/models/wood.png", "not a png"); // there but unreadable as an image
    emptyTheScene();
    meshCount = 5;
    textureCount = 1;

    const std::string message = capture(openSceneFile, path("scenes/s.json"));
    EXPECT_NE(std::string::npos, message.find("Could not load the mesh " + path("elsewhere/table.obj")));
    EXPECT_NE(std::string::npos, message.find("Could not load the texture " + path("scenes/models/wood.png")));
    EXPECT_NE(std::string::npos,
              message.find(": 2 objects; 1 object left out, their mesh not loaded; 1 object without their texture"))
        << message;
    ASSERT_EQ(2, objectCount);
    EXPECT_EQ("red cube", objects[0].name);
    EXPECT_EQ("chair", objects[1].name);
    EXPECT_FALSE(objects[1].hasTexture);
    EXPECT_EQ(30.0f, fov) << "the view is the file's";
}

// The mesh table only grows; once full, a scene's new files cannot come in, its
// built-ins and already loaded files still do.
TEST_F(SceneIoTest, AFullMeshTableLeavesOutOnlyTheObjectsOfNewFiles) {
    buildScene();
    capture(saveSceneFile, path("scenes/s.json"));
    meshCount = 5;
    while (meshCount < kTableCapacity) appendMesh("filler.obj", Mesh{}, {}, "/filler/" + std::to_string(meshCount));
    emptyTheScene();

    const std::string message = capture(openSceneFile, path("scenes/s.json"));
    EXPECT_NE(std::string::npos, message.find("mesh table is full")) << message;
    EXPECT_NE(std::string::npos, message.find(": 1 object; 2 objects left out, their mesh not loaded")) << message;
    ASSERT_EQ(1, objectCount);
    EXPECT_EQ("red cube", objects[0].name);
}

TEST_F(SceneIoTest, AFileUsedByManyObjectsIsReportedOnce) {
    std::string scene = R"({"format":"scene-editor-scene","version":1,"background":[0,0,0],)"
                        R"("view":{"fov":45,"orbit":{"yaw":0,"pitch":0},"camera":{"target":[0,0,0],"distance":10}},"objects":[)";
    for (int i = 0; i < 3; ++i)
        scene += std::string(i ? "," : "") + R"({"name":"g","mesh":"gone.obj","texture":null,"color":[1,1,1],)"
                                             R"("translation":[0,0,0],"rotation":[0,0,0],"scale":[1,1,1]})";
    write("gone.json", scene + "]}");
    const std::string message = capture(openSceneFile, path("gone.json"));
    EXPECT_EQ(1u, countOf(message, "Could not load the mesh " + path("gone.obj"))) << message;
    EXPECT_NE(std::string::npos, message.find(": 0 objects; 3 objects left out")) << message;
    EXPECT_EQ(0, objectCount);
}

TEST_F(SceneIoTest, FileArgumentsAddObjectsTextureThemAndOpenScenes) {
    buildScene();
    capture(saveSceneFile, path("scenes/s.json"));
    emptyTheScene();

    testing::internal::CaptureStderr();
    openFileArguments(classifyFiles({path("scenes/models/chair.obj"), path("scenes/models/wood.png"),
                                     path("nowhere.obj"), path("scenes/models/wood.png"), path("elsewhere/table.obj"),
                                     path("notes.txt")}));
    const std::string message = testing::internal::GetCapturedStderr();
    ASSERT_EQ(2, objectCount);
    EXPECT_EQ("chair.obj", objects[0].name);
    EXPECT_TRUE(objects[0].hasTexture);
    EXPECT_EQ(path("scenes/models/wood.png"), texturePaths[objects[0].textureId - 1]);
    EXPECT_EQ("table.obj", objects[1].name);
    EXPECT_FALSE(objects[1].hasTexture);
    EXPECT_NE(std::string::npos, message.find("Skipped " + path("notes.txt"))) << message;
    EXPECT_NE(std::string::npos, message.find("Could not load the mesh " + path("nowhere.obj"))) << message;
    EXPECT_NE(std::string::npos, message.find("Skipped " + path("scenes/models/wood.png") +
                                              ": the object of the .obj before it was not added"))
        << "the texture after a failed mesh goes to no other object: " << message;

    // A scene after them replaces them; a mesh after the scene adds to it, reusing the
    // mesh read above without a word.
    testing::internal::CaptureStderr();
    openFileArguments(classifyFiles({path("scenes/s.json"), path("elsewhere/table.obj")}));
    const std::string again = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string::npos, again.find("Loaded ")) << again;
    ASSERT_EQ(4, objectCount);
    EXPECT_EQ("red cube", objects[0].name);
    EXPECT_EQ("table.obj", objects[3].name);
}

TEST_F(SceneIoTest, AFileGivenAloneSaysItLoadedAndOnceReusedSaysNothing) {
    write("elsewhere/lamp.obj", kTriangleObj);
    write("elsewhere/lamp.png", tinyPng());
    const FileArguments arguments = classifyFiles({path("elsewhere/lamp.obj"), path("elsewhere/lamp.png")});
    testing::internal::CaptureStderr();
    openFileArguments(arguments);
    const std::string first = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, first.find("Loaded lamp.obj: 3 vertices, 1 triangles in ")) << first;
    EXPECT_NE(std::string::npos, first.find("Loaded lamp.png: ")) << first;

    testing::internal::CaptureStderr();
    openFileArguments(arguments);
    const std::string second = testing::internal::GetCapturedStderr();
    EXPECT_EQ("", second) << "the same files again are the loaded ones";
    EXPECT_EQ(2, objectCount);
}

TEST_F(SceneIoTest, ASaveThatFailsSaysWhyAndKeepsTheOldFile) {
    buildScene();
    fs::create_directory(folder / "taken.json");
    const std::string message = capture(saveSceneFile, path("taken.json"));
    EXPECT_EQ("Could not save the scene to " + path("taken.json") + ": a folder of that name is in the way\n", message);
    EXPECT_TRUE(fs::is_directory(folder / "taken.json"));
}

} // namespace
