// Scene files and file arguments against the real scene tables and loaders: a saved
// scene opens as the same scene, a refused file changes nothing, missing files are named
// and the rest opens.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <lodepng.h>

#include "app/asset_release.h"
#include "app/scene_io.h"
#include "app/synchronous_loads.h"
#include "builtin_entries.h"
#include "formats/scene_file.h"
#include "gl_test_context.h"
#include "scene/scene.h"
#include "scene/view.h"

namespace {

namespace fs = std::filesystem;

// One triangle whose three corners each have a position, texture point and normal of their own, so
// it loads as 3 vertices and 3 indices. The tests use that count of 3 to tell a mesh really read
// from a marker.
const char kTriangleObj[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\nf 1/1/1 2/2/1 3/3/1\n";

// The 16 bytes are 2 x 2 pixels of 4 channels, the RGBA layout lodepng::encode takes by default.
// The result is a string so that write() can store it, and it is built from iterators because a
// PNG has zero bytes inside.
std::string tinyPng() {
    const unsigned char pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::vector<unsigned char> png;
    lodepng::encode(png, pixels, 2, 2);
    return std::string(png.begin(), png.end());
}

// Binary, so that comparing two saves compares their bytes. A file that cannot be opened reads as
// an empty string, not as an error.
std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Searches on from one past each match, so overlapping ones count too: "aa" is found twice in
// "aaa".
std::size_t countOf(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

// Everything of the scene a file holds, for comparing before and after.
struct SceneState {
    // One line for each object in scene order, so the same objects in another order compare as
    // different.
    std::vector<std::string> objectLines;
    std::string view;

    bool operator==(const SceneState& other) const { return objectLines == other.objectLines && view == other.view; }
};

// std::to_string keeps six decimals: 0.1f becomes 0.100000, and a difference smaller than that
// goes unseen. The random test compares with exactly() instead.
std::string vec(const glm::vec3& v) {
    return std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z);
}

// Meshes and textures are described by reference only, not by whether they loaded, which lets a
// scene with missing files compare equal to the one that was saved. Every object must have a mesh,
// as it is read without a check; the texture is optional.
SceneState stateOf(const Scene& scene, const Camera& camera) {
    SceneState state;
    for (const SceneObject& o : scene.objects()) {
        const std::string texture = o.textured() ? o.texture->reference : "none";
        state.objectLines.push_back(o.name + " mesh=" + o.mesh->reference + " texture=" + texture +
                                    " color=" + vec(o.color) + " t=" + vec(o.translation) + " r=" + vec(o.rotation) +
                                    " s=" + vec(o.scale));
    }
    state.view = vec(scene.background) + " fov=" + std::to_string(camera.fov) + " yaw=" + std::to_string(camera.yaw) +
                 " pitch=" + std::to_string(camera.pitch) + " rotation=" + vec(camera.sceneRotation) +
                 " target=" + vec(camera.lookAtPoint) + " distance=" + std::to_string(camera.distance);
    return state;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SceneState. With it a failed comparison prints readable lines.
void PrintTo(const SceneState& state, std::ostream* out) {
    for (const std::string& line : state.objectLines) *out << line << "\n";
    *out << state.view;
}

// GoogleTest makes a new fixture for every test, so each begins with its own scene, history,
// camera and freshly written files. Assets loaded by one test are not there for the next.
class SceneIoTest : public ::testing::Test {
protected:
    // The window comes first, so that a GL context is there before any mesh or texture is made.
    void SetUp() override {
        sharedGlWindow();
        addBuiltIns(scene);

        // The process id keeps test programs running at the same time out of each other's files.
        // Anything left under the same name by an earlier process is removed before the folders
        // are made.
        folder = fs::temp_directory_path() / ("scene-io-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "scenes" / "models");
        fs::create_directories(folder / "elsewhere");
        // Only after the folders exist, as canonical() fails on a missing path. It resolves links
        // in the temporary directory's own path; the tests compare paths as text with the
        // references and messages of the loaders, so both must be spelled the same way.
        folder = fs::canonical(folder);
        // The chair and its image lie below the folder of the scene files, the table outside it.
        // This is what makes one reference relative and the other absolute when a scene is saved.
        write("scenes/models/chair.obj", kTriangleObj);
        write("scenes/models/wood.png", tinyPng());
        write("elsewhere/table.obj", kTriangleObj);
    }
    void TearDown() override {
        // The objects go first: an asset is released only when nothing uses it any more.
        scene.clearObjects();
        releaseUnusedAssets(scene);
        fs::remove_all(folder);
    }

    // Replaces a file that is already there; its folder must exist. The stream is a temporary, so
    // the file is closed, and its contents handed over, by the end of the statement, before a test
    // reads it.
    void write(const std::string& relative, const std::string& contents) {
        std::ofstream(folder / relative, std::ios::binary) << contents;
    }

    std::string path(const std::string& relative) const { return (folder / relative).string(); }

    // A scene with built-ins and files below and beside the scene's folder.
    void buildScene() {
        SceneObject cube = builtinObject(scene, "cube");
        // From here on each field gets a value of its own, different on every axis, so that a
        // field dropped or two axes swapped on the way through the file shows in the comparison.
        cube.name = "red cube";
        cube.color = glm::vec3(1.0f, 0.1f, 0.2f);
        cube.translation = glm::vec3(-2.5f, 0.25f, 1.0f);
        cube.rotation = glm::vec3(10.0f, 20.0f, 30.0f);
        cube.scale = glm::vec3(0.5f, 2.0f, 1.0f);
        scene.addObject(cube);

        SceneObject chair;
        chair.name = "chair";
        chair.mesh = loadMeshFile(scene, resolveFile(path("scenes/models/chair.obj")));
        chair.texture = loadTextureFile(scene, resolveFile(path("scenes/models/wood.png")));
        // A fatal assertion needs a function returning void and leaves only this function, not the
        // test that called it. The loads are checked here so that the failure is reported at its
        // cause.
        ASSERT_NE(nullptr, chair.mesh);
        ASSERT_NE(nullptr, chair.texture);
        scene.addObject(chair);

        SceneObject table;
        table.name = "table";
        table.mesh = loadMeshFile(scene, resolveFile(path("elsewhere/table.obj")));
        ASSERT_NE(nullptr, table.mesh);
        table.texture = scene.textures[0]; // the built-in sun
        table.translation = glm::vec3(0.0f, -1.0f, 0.0f);
        scene.addObject(table);

        scene.background = glm::vec3(0.25f, 0.5f, 0.75f);
        camera.fov = 30.0f;
        camera.yaw = 40.0f;
        camera.pitch = -20.0f;
        // Must agree with the yaw and pitch above: (-pitch, yaw, 0) is (20, 40, 0). A scene file
        // holds the yaw and pitch but no rotation, so one that did not match them would not come
        // back on opening.
        camera.sceneRotation = glm::vec3(20.0f, 40.0f, 0.0f);
        camera.lookAtPoint = glm::vec3(0.0f, 1.0f, 0.0f);
        camera.distance = 14.0f;
    }

    // Sets the view to values other than those of buildScene(), a field of view of 90 instead of
    // 30 among them, so that only opening a file can bring them back. Loaded meshes and textures
    // stay in the scene's tables; a test that wants them read again calls releaseUnusedAssets()
    // afterwards.
    void emptyTheScene() {
        scene.clearObjects();
        scene.background = glm::vec3(0.0f);
        camera = Camera{};
        camera.fov = 90.0f;
    }

    SceneState currentState() const { return stateOf(scene, camera); }

    // GoogleTest allows one capture of stderr at a time, so each is ended before the next begins.
    // The result of the save is dropped here: callers judge by the message and the file.
    std::string saveCapturingMessages(const std::string& argument) {
        testing::internal::CaptureStderr();
        saveSceneFile(scene, history, camera, argument);
        return testing::internal::GetCapturedStderr();
    }

    // The counterpart for opening, which fills the fixture's own scene, history and camera.
    std::string openCapturingMessages(const std::string& argument) {
        testing::internal::CaptureStderr();
        openSceneFile(scene, history, camera, argument);
        return testing::internal::GetCapturedStderr();
    }

    Scene scene;
    History history;
    Camera camera;
    fs::path folder;
};

// Goes round twice: save, empty, open and save again. The state must match after opening, and the
// second file must be the first byte for byte, so nothing drifts with repeated saving.
TEST_F(SceneIoTest, ASavedSceneOpensAsTheSameSceneAndSavesToTheSameBytes) {
    buildScene();
    const SceneState built = currentState();
    const std::string sceneFile = path("scenes/my scene.json");
    EXPECT_NE(std::string::npos,
              saveCapturingMessages(sceneFile).find("Saved the scene to " + sceneFile + ": 3 objects"));
    const std::string saved = contentsOf(sceneFile);
    EXPECT_NE(std::string::npos, saved.find("\"mesh\": \"builtin:cube\""));
    EXPECT_NE(std::string::npos, saved.find("\"mesh\": \"models/chair.obj\"")) << "below the scene: relative";
    EXPECT_NE(std::string::npos, saved.find("\"texture\": \"models/wood.png\""));
    EXPECT_NE(std::string::npos, saved.find("\"mesh\": \"" + path("elsewhere/table.obj") + "\"")) << "beside: absolute";
    EXPECT_NE(std::string::npos, saved.find("\"texture\": \"builtin:sun\""));

    emptyTheScene();
    // Counted after emptying but without a release, so the chair and table meshes are still in the
    // table and opening has to find them there.
    const int meshesBefore = scene.meshes.size();
    const std::string message = openCapturingMessages(sceneFile);
    // The whole message is compared, so a complaint about a single file would fail the test as
    // well.
    EXPECT_EQ("Opened the scene " + sceneFile + ": 3 objects\n", message);
    EXPECT_EQ(built, currentState());
    EXPECT_EQ(meshesBefore, scene.meshes.size()) << "files already loaded are reused, not read again";

    saveCapturingMessages(sceneFile);
    EXPECT_EQ(saved, contentsOf(sceneFile));
}

// The chair and its image are stored relative to the scene file and so follow it to the new
// folder. The table is stored by its absolute path in a folder that does not move, and is found
// where it was.
TEST_F(SceneIoTest, AMovedFolderOfSceneAndFilesStillOpens) {
    buildScene();
    saveCapturingMessages(path("scenes/s.json"));
    const SceneState built = currentState();
    fs::rename(folder / "scenes", folder / "moved");
    emptyTheScene();
    releaseUnusedAssets(scene); // forget the loaded files: they must come from the new place
    // Only the five built-in meshes are left, which shows that the chair and table were really let
    // go before the scene is opened.
    ASSERT_EQ(5, scene.meshes.size());

    EXPECT_EQ("Opened the scene " + path("moved/s.json") + ": 3 objects\n",
              openCapturingMessages(path("moved/s.json")));
    ASSERT_EQ(3, scene.objectCount());
    // The relative path of the file has become an absolute one again, now under the new folder.
    // Object 1 is the chair, second in the order buildScene() adds them.
    EXPECT_EQ(path("moved/models/chair.obj"), scene.objectAt(1).mesh->reference);
    EXPECT_EQ(3u, scene.objectAt(1).mesh->handle.indexCount);
    EXPECT_EQ(path("moved/models/wood.png"), scene.objectAt(1).texture->reference);
    // Only the view can be compared whole, since the chair's references now name the new folder.
    EXPECT_EQ(built.view, currentState().view);
}

TEST_F(SceneIoTest, ARefusedFileLeavesTheSceneAsItWasWithOneMessage) {
    buildScene();
    const SceneState before = currentState();
    std::string tooMany =
        R"({"format":"scene-editor-scene","version":1,"background":[0,0,0],)"
        R"("view":{"fov":45,"orbit":{"yaw":0,"pitch":0},"camera":{"target":[0,0,0],"distance":10}},"objects":[)";
    // The <= makes one object more than the limit. A comma goes before each object except the
    // first.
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
    // This file holds one good cube and then the bad object. The first "},{" in the text is the
    // seam between the first two cubes, and the + 1 keeps the brace that closes the first.
    write("last-bad.json", lastBad);

    // The last name was never written, so it stands for a file that does not exist. The scene is
    // not rebuilt between the names, so damage done by one would also show after those that
    // follow.
    for (const char* name : {"not-json.json", "v2.json", "many.json", "dir.json", "last-bad.json", "missing.json"}) {
        const std::string message = openCapturingMessages(path(name));
        EXPECT_EQ(1u, countOf(message, "\n")) << message;
        // Found at position 0, so the message begins with these words; the reason after them
        // differs from file to file.
        EXPECT_EQ(0u, message.find("Could not open the scene " + path(name) + ": ")) << message;
        EXPECT_EQ(before, currentState()) << name;
    }
}

// Files that cannot be loaded are named, with why, and their objects stay, kept by their
// references: saved again, the scene file is the same, and once the files are back the
// objects show them.
TEST_F(SceneIoTest, ObjectsOfMissingFilesStayAndAreSavedAsTheyWereOpened) {
    buildScene();
    saveCapturingMessages(path("scenes/s.json"));
    const std::string saved = contentsOf(path("scenes/s.json"));
    const SceneState built = currentState();
    // The two files fail in different ways: the table is gone, while the image is replaced below
    // by a file of the same name that does not decode. They must end up in different states.
    fs::rename(folder / "elsewhere" / "table.obj", folder / "table.obj.away");
    fs::rename(folder / "scenes" / "models" / "wood.png", folder / "wood.png.away");
    write("scenes/models/wood.png", "not a png"); // there but unreadable as an image
    emptyTheScene();
    // Without this the entries loaded by buildScene() would still be in the tables, and the broken
    // files would not be noticed.
    releaseUnusedAssets(scene);

    const std::string message = openCapturingMessages(path("scenes/s.json"));
    EXPECT_NE(std::string::npos,
              message.find("Could not load the mesh " + path("elsewhere/table.obj") + ": it does not exist\n"))
        << message;
    EXPECT_NE(std::string::npos, message.find("Could not load the texture " + path("scenes/models/wood.png") +
                                              ": not a PNG or JPEG image\n"))
        << message;
    // The table is the one object with a marker and the chair the one without its texture; the
    // object count still includes both.
    EXPECT_NE(std::string::npos, message.find(": 3 objects; 1 object shown as a marker, their mesh not loaded; 1 "
                                              "object without their texture\n"))
        << message;
    ASSERT_EQ(3, scene.objectCount());
    EXPECT_EQ(built, currentState()) << "every object as it was, names, references and places";
    const SceneObject& table = scene.objectAt(2);
    EXPECT_EQ(AssetState::Missing, table.mesh->state);
    // The name is the last part of the path, known although the file was never read.
    EXPECT_EQ("table.obj", table.mesh->name);
    EXPECT_EQ(AssetState::Unreadable, scene.objectAt(1).texture->state);
    EXPECT_TRUE(scene.objectAt(1).mesh->loaded());

    saveCapturingMessages(path("scenes/s.json"));
    EXPECT_EQ(saved, contentsOf(path("scenes/s.json"))) << "saved back unchanged";

    fs::rename(folder / "table.obj.away", folder / "elsewhere" / "table.obj");
    fs::rename(folder / "wood.png.away", folder / "scenes" / "models" / "wood.png");
    // The scene is neither emptied nor released first, so the records of the failed files are
    // still in use by its objects. Opening has to try those files again and not settle for the
    // records.
    EXPECT_EQ("Opened the scene " + path("scenes/s.json") + ": 3 objects\n",
              openCapturingMessages(path("scenes/s.json")));
    EXPECT_TRUE(scene.objectAt(2).mesh->loaded()) << "the file is back";
    EXPECT_EQ(3u, scene.objectAt(2).mesh->handle.indexCount);
    EXPECT_TRUE(scene.objectAt(1).texture->loaded());
    EXPECT_EQ(built, currentState());
}

// However many meshes are loaded, a scene's new files still come in beside its built-ins.
TEST_F(SceneIoTest, ManyLoadedMeshesKeepNoNewFileOut) {
    buildScene();
    saveCapturingMessages(path("scenes/s.json"));
    emptyTheScene();
    releaseUnusedAssets(scene);
    std::vector<MeshRef> fillers; // held here: they stand for meshes other objects use
    for (int i = 0; i < 50; ++i) {
        MeshAsset filler;
        filler.name = "filler.obj";
        // All fifty share one name, but each has a reference of its own.
        filler.reference = "/filler/" + std::to_string(i);
        fillers.push_back(scene.meshes.add(filler));
    }

    EXPECT_EQ("Opened the scene " + path("scenes/s.json") + ": 3 objects\n",
              openCapturingMessages(path("scenes/s.json")));
    ASSERT_EQ(3, scene.objectCount());
    EXPECT_EQ("chair", scene.objectAt(1).name);
    EXPECT_EQ(3u, scene.objectAt(1).mesh->handle.indexCount);
}

TEST_F(SceneIoTest, AFileUsedByManyObjectsIsReportedOnce) {
    std::string text =
        R"({"format":"scene-editor-scene","version":1,"background":[0,0,0],)"
        R"("view":{"fov":45,"orbit":{"yaw":0,"pitch":0},"camera":{"target":[0,0,0],"distance":10}},"objects":[)";
    // Three objects name one file, relative to the scene file, that was never written.
    for (int i = 0; i < 3; ++i)
        text += std::string(i ? "," : "") + R"({"name":"g","mesh":"gone.obj","texture":null,"color":[1,1,1],)"
                                            R"("translation":[0,0,0],"rotation":[0,0,0],"scale":[1,1,1]})";
    write("gone.json", text + "]}");
    const std::string message = openCapturingMessages(path("gone.json"));
    EXPECT_EQ(1u, countOf(message, "Could not load the mesh " + path("gone.obj"))) << message;
    // The summary counts objects, not files, so it says 3 where the complaint above comes once.
    EXPECT_NE(std::string::npos, message.find(": 3 objects; 3 objects shown as a marker")) << message;
    ASSERT_EQ(3, scene.objectCount());
    EXPECT_EQ(scene.objectAt(0).mesh, scene.objectAt(2).mesh) << "one record for the one missing file";
}

// One model and one image reached through a hard link, a symbolic link and paths with
// "." and "..": each is read once and every object draws with the one entry.
TEST_F(SceneIoTest, TheSameFileThroughSeveralNamesIsReadOnce) {
    // A symbolic link can be followed to its target, but a hard link is a second name of equal
    // standing: no resolving of paths shows that it is the same file, only the identity of the
    // file itself does.
    fs::create_hard_link(path("scenes/models/chair.obj"), path("elsewhere/hard.obj"));
    fs::create_symlink(path("scenes/models/chair.obj"), path("scenes/soft.obj"));
    fs::create_hard_link(path("scenes/models/wood.png"), path("scenes/hard.png"));
    // Each row is the mesh and texture of one object, relative to the scenes folder. For example,
    // "./models/../hard.png" is scenes/hard.png, the hard link to wood.png.
    const std::string names[][2] = {
        {"models/chair.obj", "models/wood.png"},
        {"../elsewhere/hard.obj", "hard.png"},
        {"soft.obj", "./models/../hard.png"},
        {"./models/../models/chair.obj", "../scenes/models/wood.png"},
    };
    std::string text =
        R"({"format":"scene-editor-scene","version":1,"background":[0,0,0],)"
        R"("view":{"fov":45,"orbit":{"yaw":0,"pitch":0},"camera":{"target":[0,0,0],"distance":10}},"objects":[)";
    // The loop variable is a reference into the array, so comparing its address with the array's
    // start picks out the first row, which gets no comma before it.
    for (const auto& name : names)
        text += std::string(&name == names ? "" : ",") + R"({"name":"chair","mesh":")" + name[0] + R"(","texture":")" +
                name[1] + R"(","color":[1,1,1],"translation":[0,0,0],"rotation":[0,0,0],"scale":[1,1,1]})";
    write("scenes/names.json", text + "]}");
    const int meshes = scene.meshes.size();
    const int textures = scene.textures.size();

    EXPECT_EQ("Opened the scene " + path("scenes/names.json") + ": 4 objects\n",
              openCapturingMessages(path("scenes/names.json")));
    ASSERT_EQ(4, scene.objectCount());
    EXPECT_EQ(meshes + 1, scene.meshes.size()) << "one model";
    EXPECT_EQ(textures + 1, scene.textures.size()) << "one image";
    for (const SceneObject& object : scene.objects()) {
        // The count taken before opening is the index of the first entry added after it, so this
        // is the one new mesh.
        EXPECT_EQ(scene.meshes[meshes], object.mesh);
        EXPECT_EQ(scene.textures[textures], object.texture);
    }
}

TEST_F(SceneIoTest, FileArgumentsAddObjectsTextureThemAndOpenScenes) {
    buildScene();
    saveCapturingMessages(path("scenes/s.json"));
    emptyTheScene();

    testing::internal::CaptureStderr();
    // Order matters: a mesh adds an object and an image after it becomes that object's texture.
    // Here wood.png is given twice, first after a mesh that loads and then after one that does
    // not, and the second must not fall to the chair or the table.
    openFileArguments(
        scene, history, camera,
        classifyFiles({path("scenes/models/chair.obj"), path("scenes/models/wood.png"), path("nowhere.obj"),
                       path("scenes/models/wood.png"), path("elsewhere/table.obj"), path("notes.txt")}));
    const std::string message = testing::internal::GetCapturedStderr();
    ASSERT_EQ(2, scene.objectCount());
    EXPECT_EQ("chair.obj", scene.objectAt(0).name);
    ASSERT_TRUE(scene.objectAt(0).textured());
    EXPECT_EQ(path("scenes/models/wood.png"), scene.objectAt(0).texture->reference);
    EXPECT_EQ("table.obj", scene.objectAt(1).name);
    EXPECT_FALSE(scene.objectAt(1).textured());
    EXPECT_NE(std::string::npos, message.find("Skipped " + path("notes.txt"))) << message;
    EXPECT_NE(std::string::npos, message.find("Could not load the mesh " + path("nowhere.obj"))) << message;
    EXPECT_NE(std::string::npos, message.find("Skipped " + path("scenes/models/wood.png") +
                                              ": the object of the .obj before it was not added"))
        << "the texture after a failed mesh goes to no other object: " << message;

    // A scene after them replaces them; a mesh after the scene adds to it, reusing the
    // mesh read above without a word.
    testing::internal::CaptureStderr();
    // The scene's 3 objects replace the 2 already there, and the table after it makes 4.
    openFileArguments(scene, history, camera, classifyFiles({path("scenes/s.json"), path("elsewhere/table.obj")}));
    const std::string again = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string::npos, again.find("Loaded ")) << again;
    ASSERT_EQ(4, scene.objectCount());
    EXPECT_EQ("red cube", scene.objectAt(0).name);
    EXPECT_EQ("table.obj", scene.objectAt(3).name);
}

TEST_F(SceneIoTest, AFileGivenAloneSaysItLoadedAndOnceReusedSaysNothing) {
    write("elsewhere/lamp.obj", kTriangleObj);
    write("elsewhere/lamp.png", tinyPng());
    const FileArguments arguments = classifyFiles({path("elsewhere/lamp.obj"), path("elsewhere/lamp.png")});
    testing::internal::CaptureStderr();
    openFileArguments(scene, history, camera, arguments);
    const std::string first = testing::internal::GetCapturedStderr();
    // The text stops before the time taken, which changes from run to run.
    EXPECT_NE(std::string::npos, first.find("Loaded lamp.obj: 3 vertices, 1 triangles in ")) << first;
    EXPECT_NE(std::string::npos, first.find("Loaded lamp.png: ")) << first;

    testing::internal::CaptureStderr();
    openFileArguments(scene, history, camera, arguments);
    const std::string second = testing::internal::GetCapturedStderr();
    EXPECT_EQ("", second) << "the same files again are the loaded ones";
    // The second run still adds its object; only the reading and the message are saved.
    EXPECT_EQ(2, scene.objectCount());
}

TEST_F(SceneIoTest, ASaveThatFailsSaysWhyAndKeepsTheOldFile) {
    buildScene();
    // A folder with the name of the scene file is something a save cannot replace.
    fs::create_directory(folder / "taken.json");
    const std::string message = saveCapturingMessages(path("taken.json"));
    EXPECT_EQ("Could not save the scene to " + path("taken.json") + ": a folder of that name is in the way\n", message);
    EXPECT_TRUE(fs::is_directory(folder / "taken.json"));
}

// What a file cannot hold is not written: the old file stays, and the user is told why.
TEST_F(SceneIoTest, ASceneAFileCannotHoldIsNotSaved) {
    write("full.json", "the old file");
    // One cube more than the 100000 a file may hold, added to the scene directly and not through
    // the history.
    for (std::size_t i = 0; i <= kMaxSceneObjects; ++i) scene.addObject(builtinObject(scene, "cube"));
    const std::string message = saveCapturingMessages(path("full.json"));
    // On failure only the first 300 characters are printed.
    EXPECT_EQ(0u, message.find("Could not save the scene to " + path("full.json") +
                               ": it would not open again (100001 objects, more than the 100000"))
        << message.substr(0, 300);
    EXPECT_EQ("the old file", contentsOf(folder / "full.json"));
    // The cubes went past the history, so it may have no change to call unsaved. An empty scene
    // file name then shows just as well that no save was recorded.
    EXPECT_TRUE(history.unsaved() || history.sceneFile().empty()) << "not marked saved";
}

// Bit for bit, every float of a scene and its view, and each object's name, references
// and whether its files loaded.
std::string exactly(float value) {
    // Copying the bytes is the defined way to see a float's bits. 1.0f gives 1065353216, and 0 and
    // -0, equal as floats, give different numbers.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return std::to_string(bits);
}

std::string exactly(const glm::vec3& v) { return exactly(v.x) + "," + exactly(v.y) + "," + exactly(v.z); }

// Unlike stateOf(), this also tells a loaded file from one that is not, and it leaves out the
// camera's sceneRotation.
std::vector<std::string> exactState(const Scene& scene, const Camera& camera) {
    std::vector<std::string> lines;
    for (const SceneObject& o : scene.objects()) {
        lines.push_back(o.name + "|" + o.mesh->reference + "|" + std::to_string(o.mesh->loaded()) + "|" +
                        (o.textured() ? o.texture->reference + "|" + std::to_string(o.texture->loaded()) : "none") +
                        "|" + exactly(o.color) + "|" + exactly(o.translation) + "|" + exactly(o.rotation) + "|" +
                        exactly(o.scale));
    }
    lines.push_back(exactly(scene.background) + " fov " + exactly(camera.fov) + " yaw " + exactly(camera.yaw) +
                    " pitch " + exactly(camera.pitch) + " target " + exactly(camera.lookAtPoint) + " distance " +
                    exactly(camera.distance));
    return lines;
}

// Random scenes, built by random edits through the history (undo and redo among them) and
// seen through random views, "Fit view" on far and huge objects included, are saved and
// opened again: the scene and the view come back exactly, whatever the numbers and
// however odd the file names, missing files too.
TEST_F(SceneIoTest, RandomScenesEditsAndViewsSaveAndOpenAsTheyWere) {
    write("scenes/models/caf\xE9 \xFF.obj", kTriangleObj); // a name that is not UTF-8
    // Held for the whole test, so the meshes outlive the clearing of the scene in each round. The
    // last one stands for a file that was never there, with a line break in its name and a byte
    // that is not valid UTF-8 in its path.
    const std::vector<MeshRef> meshes = {
        builtinMesh(scene, "cube"),
        builtinMesh(scene, "torus"),
        loadMeshFile(scene, resolveFile(path("scenes/models/chair.obj"))),
        loadMeshFile(scene, resolveFile(path("scenes/models/caf\xE9 \xFF.obj"))),
        loadMeshFile(scene, resolveFile(path("elsewhere/table.obj"))),
        unavailableAsset<MeshAsset>("gone\n.obj", path("scenes/models/gone\n\xC3.obj"), AssetState::Missing)};
    // The null entry means no texture, so a texture edit can also take one away.
    const std::vector<TextureRef> textures = {
        nullptr, scene.textures[0], loadTextureFile(scene, resolveFile(path("scenes/models/wood.png"))),
        unavailableAsset<TextureAsset>("lost.png", path("lost \x80.png"), AssetState::Missing)};
    for (const MeshRef& mesh : meshes) ASSERT_NE(nullptr, mesh);

    // A fixed seed, so a failing round can be repeated. The distributions belong to the standard
    // library, and another library may build other scenes from the same seed.
    std::mt19937 random(2600);
    const auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    // Gives 0 to size - 1. The size must not be 0, as the subtraction would wrap round to a huge
    // bound.
    const auto pick = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size - 1)(random); };
    // A quarter each of everyday numbers, very large ones, 0 to 99 times the smallest float above
    // zero, and the two ends of the float range. All are finite, as JSON has no way to write
    // infinity or NaN.
    const auto number = [&] {
        switch (pick(4)) {
        case 0:
            return std::uniform_real_distribution<float>(-10.0f, 10.0f)(random);
        case 1:
            return std::uniform_real_distribution<float>(-1e30f, 1e30f)(random);
        case 2:
            return std::numeric_limits<float>::denorm_min() * static_cast<float>(pick(100));
        default:
            return chance(50) ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
        }
    };
    const auto vector = [&] { return glm::vec3(number(), number(), number()); };
    const auto colour = [&] {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        return glm::vec3(unit(random), unit(random), unit(random));
    };
    // Up to 11 bytes, each from 1 to 255, so a name may be empty, hold control characters or not
    // be UTF-8, but never holds a zero byte.
    const auto name = [&] {
        std::string made;
        for (std::size_t i = pick(12); i > 0; --i) made += static_cast<char>(1 + pick(255));
        return made;
    };

    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        scene.clearObjects();
        // The old steps belong to the objects just cleared, so undo must not reach back into the
        // round before.
        history = History();
        camera = Camera{};
        for (int edit = 0; edit < 30; ++edit) {
            const int count = scene.objectCount();
            const std::size_t kind = pick(7);
            // An empty scene always gets an object, because several of the other edits pick an
            // existing one and pick(0) is not allowed.
            if (kind == 0 || count == 0) {
                SceneObject object;
                object.mesh = meshes[pick(meshes.size())];
                object.name = object.mesh->name;
                history.addObject(scene, object, "add");
            } else if (kind == 1) {
                history.removeObject(scene, scene.objectAt(static_cast<int>(pick(count))).id(), "delete");
            } else if (kind == 2) {
                const int index = static_cast<int>(pick(count));
                history.insertObject(scene, index + 1, scene.objectAt(index), "duplicate");
            } else if (kind == 3) {
                // The edit is made on a copy and handed to the history, so that it becomes a step
                // that can be undone.
                SceneObject changed = scene.objectAt(static_cast<int>(pick(count)));
                changed.translation = vector();
                changed.rotation = vector();
                changed.scale = vector();
                changed.color = colour();
                if (chance(30)) changed.name = name();
                history.changeObject(scene, changed, "edit");
            } else if (kind == 4) {
                SceneObject changed = scene.objectAt(static_cast<int>(pick(count)));
                changed.texture = textures[pick(textures.size())];
                history.changeObject(scene, changed, "texture");
            } else if (kind == 5) {
                history.setBackground(scene, colour(), "background");
            } else {
                history.undo(scene);
                if (chance(50)) history.redo(scene);
            }
        }
        camera.fov = std::uniform_real_distribution<float>(kMinFov, kMaxFov)(random);
        // The yaw may be any of the extreme numbers, while the pitch is kept within its limits.
        camera.setOrbit(number(), std::uniform_real_distribution<float>(-kMaxPitch, kMaxPitch)(random));
        if (chance(70)) fitViewToObjects(scene, camera, 1.25f);
        const std::vector<std::string> before = exactState(scene, camera);

        testing::internal::CaptureStderr();
        const bool saved = saveSceneFile(scene, history, camera, path("scenes/random.json"));
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(saved) << said;
        EXPECT_FALSE(history.unsaved());
        scene.clearObjects();
        camera = Camera{};
        // A new history, so that having nothing unsaved after opening cannot be left over from the
        // save above.
        History reopened;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(openSceneFile(scene, reopened, camera, path("scenes/random.json")));
        // Read only to end the capture. Rounds that use the missing files bring complaints, which
        // are expected here.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(before, exactState(scene, camera));
        EXPECT_FALSE(reopened.unsaved());
    }
}

} // namespace
