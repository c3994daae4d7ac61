#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <lodepng.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/asset_release.h"
#include "app/editor.h"
#include "app/frame.h"
#include "app/recovery.h"
#include "app/scene_commands.h"
#include "app/scene_io.h"
#include "app/scene_image.h"
#include "builtin_entries.h"
#include "dialog_folder.h"
#include "filedialog/file_dialog.h"
#include "filedialog/file_dialog_seam.h"
#include "formats/scene_file.h"
#include "gl/shader_program.h"
#include "gl_test_context.h"
#include "headless_gui.h"
#include "scene/scene.h"

namespace {

const char kPanel[] = "Debug##Default";
const char kDialog[] = "Choose File";
const char kObjectList[] = "##objects";

// A valid one-triangle OBJ with every attribute, and a square of two.
const char kTriangleObj[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\n"
                            "f 1/1/1 2/2/1 3/3/1\n";
const char kSquareObj[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1 4//1\n";

const std::string kResources = std::string(EDITOR_SOURCE_DIR) + "/resource/";
const std::string kTextures = std::string(EDITOR_SOURCE_DIR) + "/textures/";

// A 2x2 RGBA PNG, encoded here.
std::string tinyPng() {
    const unsigned char pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::vector<unsigned char> png;
    lodepng::encode(png, pixels, 2, 2);
    return std::string(png.begin(), png.end());
}

// The control panel over the scene as start-up leaves it, with the file dialog looking at
// a scratch folder of user files.
class ControlPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        sharedGlWindow();
        // Tall enough for every object's block: Dear ImGui does not run clipped widgets.
        ImGui::GetIO().DisplaySize = ImVec2(1000.0f, 3000.0f);
        // The built-ins with the files they come from, as start-up records them.
        addBuiltIns(scene, kResources, kTextures);

        folder = freshFolderInTheDialog("control-panel");
        FileDialogSeam::typeName(FileDialog::instance(), "");
    }

    void TearDown() override {
        // Leave the shared dialog closed and no load running for the next test.
        if (FileDialog::instance().isOpen()) choose(false);
        editor.loads.stop();
        std::filesystem::remove_all(folder);
    }

    void writeFile(const std::string& name, const std::string& contents) {
        std::filesystem::create_directories((folder / name).parent_path());
        std::ofstream(folder / name, std::ios::binary) << contents;
    }

    // Shows another folder in the dialog, as the user's clicks would.
    void showFolder(const std::string& path) {
        FileDialogSeam::browseTo(FileDialog::instance(), std::filesystem::canonical(path).string());
    }

    // A frame of the editor's as far as it concerns the panel: the running load's share,
    // the GUI, then the release of what no object uses any more.
    void frame() {
        editor.loads.advance(scene, editor.history);
        gui.frame([this] {
            ImGui::SetWindowPos(kPanel, ImVec2(0.0f, 0.0f));
            ImGui::SetWindowSize(kPanel, ImVec2(400.0f, panelHeight));
            buildGui(editor);
        });
        releaseUnusedAssets(scene);
    }

    // Opens the dialog for a mesh (object < 0) or for object's texture.
    void openDialogFor(int object) {
        if (object < 0) {
            press("Load obj");
        } else {
            press("Load Texture", object);
        }
        ASSERT_TRUE(dialogShown());
    }

    // Opens the dialog's filter combo and picks the item at index, as two clicks would.
    void pickFilter(const char* item, int index) {
        gui.press(HeadlessGui::widgetId(HeadlessGui::window(kDialog), "##Filters"));
        frame();
        ImGuiWindow* popup = HeadlessGui::childWindow("##Combo_");
        ASSERT_NE(nullptr, popup) << "the combo opened";
        gui.press(HeadlessGui::widgetId(popup, item, index)); // the combo scopes each item by its index
        frame();
        ASSERT_EQ(item, FileDialog::instance().filter());
    }

    // Closes the dialog with "Cancel", leaving the name field as the user left it.
    void cancelAsTyped() {
        gui.press(HeadlessGui::widgetId(HeadlessGui::window(kDialog), "Cancel"));
        frame();
    }

    // Presses a widget of the top rows, or of object scope's block in the list.
    // A widget of the panel, or with object >= 0 of that object's block, which shows once
    // the object is selected.
    void press(const char* label, int object = -1) {
        ImGuiWindow* panel = HeadlessGui::window(kPanel);
        if (object < 0) {
            gui.press(HeadlessGui::widgetId(panel, label));
        } else {
            editor.view.selected = scene.objectAt(object).id();
            frame();
            ImGuiWindow* block = HeadlessGui::childWindow("##selected");
            gui.press(ImGui::GetIDWithSeed(label, nullptr, block->GetIDNoKeepAlive("selected")));
        }
        frame();
    }

    // The window of the question the editor asks now, or null.
    static ImGuiWindow* questionWindow() {
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
            if (window->Active && std::strstr(window->Name, "###question") != nullptr) return window;
        }
        return nullptr;
    }

    // Answers the question the editor asks with the button of this label.
    void answer(const char* button) {
        ImGuiWindow* question = questionWindow();
        ASSERT_NE(nullptr, question) << "a question is asked";
        gui.press(HeadlessGui::widgetId(question, button));
        frame();
        frame(); // what the answer asks for (the dialog, another question) shows
    }

    bool dialogShown() {
        ImGuiWindow* window = HeadlessGui::window(kDialog);
        return window != nullptr && window->Active;
    }

    // Closes the open dialog with "Ok" on the given name, or with "Cancel", and runs
    // frames until the load it started, if any, has ended.
    void choose(bool ok, const std::string& name = "") {
        FileDialogSeam::typeName(FileDialog::instance(), name);
        gui.press(HeadlessGui::widgetId(HeadlessGui::window(kDialog), ok ? "Ok" : "Cancel"));
        frame();
        finishLoad();
    }

    void finishLoad() {
        for (int i = 0; i < 5000 && editor.loads.inProgress(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            frame();
        }
        ASSERT_FALSE(editor.loads.inProgress()) << "the load did not end within about five seconds";
    }

    std::string captureChoice(bool ok, const std::string& name) {
        testing::internal::CaptureStderr();
        choose(ok, name);
        return testing::internal::GetCapturedStderr();
    }

    HeadlessGui gui;
    Scene scene;
    Editor editor{scene};
    std::filesystem::path folder;
    float panelHeight = 3000.0f; // tall enough for every block unless a test says otherwise
};

TEST_F(ControlPanelTest, AddBeforeAShapeIsChosenAddsASphere) {
    frame();
    press("ADD");
    ASSERT_EQ(1, scene.objectCount());
    EXPECT_EQ("sphere.obj", scene.objectAt(0).name);
}

TEST_F(ControlPanelTest, AddingTheSameShapeThreeTimes) {
    editor.panel.selectedPrimitive = 3;
    frame();
    for (int i = 0; i < 3; ++i) press("ADD");
    ASSERT_EQ(3, scene.objectCount());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ("torus.obj", scene.objectAt(i).name);
        EXPECT_EQ(scene.meshes[3], scene.objectAt(i).mesh);
        EXPECT_EQ(glm::vec3(0.0f), scene.objectAt(i).translation);
        EXPECT_FALSE(scene.objectAt(i).textured());
    }
    EXPECT_EQ(3, editor.panel.selectedPrimitive) << "the choice stays";
}

// The scene has no cap: ADD past what was once a full table adds, without a word.
TEST_F(ControlPanelTest, AddPastFiftyObjectsAddsAndSaysNothing) {
    editor.panel.selectedPrimitive = 0;
    for (int i = 0; i < 50; ++i) scene.addObject(builtinObject(scene, "sphere"));
    frame();
    testing::internal::CaptureStderr();
    press("ADD");
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    ASSERT_EQ(51, scene.objectCount());
    EXPECT_EQ("sphere.obj", scene.objects().back().name);
}

TEST_F(ControlPanelTest, LoadObjOpensTheDialogInTheSameFrame) {
    frame();
    EXPECT_FALSE(dialogShown());
    press("Load obj");
    EXPECT_TRUE(editor.requests.loadMeshRequested);
    EXPECT_TRUE(dialogShown());
    EXPECT_EQ(FileDialog::instance().path(), std::filesystem::canonical(folder).string());
}

TEST_F(ControlPanelTest, NewMeshFileAddsAnObjectAndIsReadOnlyOnceWhileUnchanged) {
    writeFile("chair.obj", kTriangleObj);
    frame();
    press("Load obj");
    const std::string said = captureChoice(true, "chair.obj");
    EXPECT_EQ(0u, said.find("Loaded chair.obj: 3 vertices, 1 triangles in ")) << said;
    EXPECT_EQ(" ms\n", said.substr(said.size() - 4)) << said;
    ASSERT_EQ(1, scene.objectCount());
    EXPECT_EQ(6, scene.meshes.size());
    EXPECT_EQ("chair.obj", scene.objectAt(0).name);
    EXPECT_EQ(scene.meshes[5], scene.objectAt(0).mesh);
    EXPECT_EQ(3u, scene.meshes[5]->handle.indexCount);
    EXPECT_EQ(identifyFile((folder / "chair.obj").string()), scene.meshes[5]->source);
    EXPECT_FALSE(editor.requests.loadMeshRequested);
    frame();
    EXPECT_FALSE(dialogShown()) << "a served request no longer shows the dialog";

    // The same file again reuses the slot. Proof that it is not read: contents of the
    // same size with the old modification time put back look like the same file.
    const FileIdentity loaded = scene.meshes[5]->source;
    writeFile("chair.obj", std::string(sizeof kTriangleObj - 1, '#'));
    const timespec times[2] = {{0, UTIME_OMIT}, {loaded.modifiedSeconds, loaded.modifiedNanoseconds}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, loaded.path.c_str(), times, 0));
    press("Load obj");
    EXPECT_EQ("", captureChoice(true, "chair.obj"));
    ASSERT_EQ(2, scene.objectCount());
    EXPECT_EQ(6, scene.meshes.size());
    EXPECT_EQ(scene.meshes[5], scene.objectAt(1).mesh);

    // Once the file is gone there is nothing to be the same file as.
    std::filesystem::remove(folder / "chair.obj");
    press("Load obj");
    EXPECT_NE(std::string::npos, captureChoice(true, "chair.obj").find("Could not load the mesh"));
    EXPECT_EQ(2, scene.objectCount());
}

TEST_F(ControlPanelTest, AFileChangedOnDiskIsReadAgain) {
    writeFile("shape.obj", kTriangleObj);
    frame();
    press("Load obj");
    choose(true, "shape.obj");
    writeFile("shape.obj", kSquareObj);
    press("Load obj");
    EXPECT_EQ(0u, captureChoice(true, "shape.obj").find("Loaded shape.obj: 4 vertices, 2 triangles in "));
    ASSERT_EQ(2, scene.objectCount());
    EXPECT_EQ(7, scene.meshes.size());
    EXPECT_EQ(scene.meshes[6], scene.objectAt(1).mesh);
    EXPECT_EQ(6u, scene.meshes[6]->handle.indexCount) << "the new shape";
    EXPECT_EQ(3u, scene.meshes[5]->handle.indexCount) << "the first object keeps the shape it was given";
    EXPECT_EQ("shape.obj", scene.objectAt(1).name);
}

TEST_F(ControlPanelTest, SameNamedFilesInTwoFoldersAreTwoMeshesShowingTheBareName) {
    writeFile("a/m.obj", kTriangleObj);
    writeFile("b/m.obj", kSquareObj);
    frame();
    for (const char* sub : {"a", "b", "a"}) {
        showFolder((folder / sub).string());
        press("Load obj");
        const std::string said = captureChoice(true, "m.obj");
        // The first folder's file a second time is reused, unread and unsaid.
        EXPECT_EQ(sub == std::string("a") && scene.objectCount() == 3, said.empty()) << sub << ": " << said;
    }
    ASSERT_EQ(3, scene.objectCount());
    EXPECT_EQ(7, scene.meshes.size());
    EXPECT_EQ(scene.meshes[5], scene.objectAt(0).mesh);
    EXPECT_EQ(scene.meshes[6], scene.objectAt(1).mesh);
    EXPECT_EQ(scene.meshes[5], scene.objectAt(2).mesh) << "the first folder's file again";
    EXPECT_EQ(3u, scene.meshes[5]->handle.indexCount);
    EXPECT_EQ(6u, scene.meshes[6]->handle.indexCount);
    for (int i = 0; i < 3; ++i) EXPECT_EQ("m.obj", scene.objectAt(i).name);
    EXPECT_EQ((folder / "a" / "m.obj").string(), scene.meshes[5]->source.path);
    EXPECT_EQ((folder / "b" / "m.obj").string(), scene.meshes[6]->source.path);
}

TEST_F(ControlPanelTest, AFileNamedLikeABuiltInShapeIsLoadedAsItsOwnMesh) {
    writeFile("cube.obj", kTriangleObj);
    frame();
    press("Load obj");
    EXPECT_EQ(0u, captureChoice(true, "cube.obj").find("Loaded cube.obj: 3 vertices, 1 triangles in "));
    ASSERT_EQ(1, scene.objectCount());
    EXPECT_EQ(scene.meshes[5], scene.objectAt(0).mesh);
    EXPECT_EQ("cube.obj", scene.objectAt(0).name);
    EXPECT_EQ(6, scene.meshes.size());

    writeFile("cone.obj", "not an OBJ file at all");
    press("Load obj");
    EXPECT_NE(std::string::npos, captureChoice(true, "cone.obj").find("Could not load the mesh"));
    EXPECT_EQ(1, scene.objectCount());
}

TEST_F(ControlPanelTest, ChoosingABuiltInsOwnFileGivesTheBuiltIn) {
    showFolder(kResources);
    frame();
    press("Load obj");
    EXPECT_EQ("", captureChoice(true, "cube.obj"));
    ASSERT_EQ(1, scene.objectCount());
    EXPECT_EQ(scene.meshes[1], scene.objectAt(0).mesh);
    EXPECT_EQ("cube.obj", scene.objectAt(0).name);
    EXPECT_EQ(5, scene.meshes.size());

    showFolder(kTextures);
    press("Load Texture", 0);
    frame();
    EXPECT_EQ("", captureChoice(true, "sun.png"));
    EXPECT_TRUE(scene.objectAt(0).textured());
    EXPECT_EQ(scene.textures[0], scene.objectAt(0).texture);
    EXPECT_EQ(1, scene.textures.size());
}

TEST_F(ControlPanelTest, AMeshWithDroppedFacesLoadsAndSaysHowMany) {
    writeFile("patchy.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1e999 0 0\n"
                            "f 1 2 3\nf 1 2\nf 1 2 9\nf 1 2 4\ng other\nf 3 2 1\n");
    frame();
    press("Load obj");
    const std::string message = captureChoice(true, "patchy.obj");
    // The load's own line, then one saying what it left out.
    EXPECT_EQ(0u, message.find("Loaded patchy.obj: 6 vertices, 2 triangles in ")) << message;
    EXPECT_NE(std::string::npos,
              message.find("\nLoaded " + (folder / "patchy.obj").string() +
                           ": 3 of 5 faces skipped (1 with fewer than three corners, 1 naming a vertex the file does "
                           "not declare before them, 1 at an infinite or undefined position)\n"))
        << message;
    EXPECT_EQ(2, std::count(message.begin(), message.end(), '\n')) << message;
    ASSERT_EQ(1, scene.objectCount());
    EXPECT_EQ(6u, scene.meshes[5]->handle.indexCount) << "both groups' whole faces";

    writeFile("whole.obj", kSquareObj);
    press("Load obj");
    const std::string whole = captureChoice(true, "whole.obj");
    EXPECT_EQ(std::string::npos, whole.find("skipped")) << "nothing to say about a whole file: " << whole;
}

TEST_F(ControlPanelTest, WideTextIsRefusedNamingItsEncoding) {
    const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    std::string utf16 = "\xff\xfe";
    for (const char c : text) utf16 += std::string{c, '\0'};
    writeFile("wide.obj", utf16);
    writeFile("wider.obj", std::string("\0\0\xfe\xff", 4) + "\0\0\0v");
    writeFile("marked.obj", "\xef\xbb\xbf" + text);
    frame();
    press("Load obj");
    EXPECT_NE(std::string::npos, captureChoice(true, "wide.obj").find("UTF-16"));
    press("Load obj");
    EXPECT_NE(std::string::npos, captureChoice(true, "wider.obj").find("UTF-32"));
    EXPECT_EQ(0, scene.objectCount());
    press("Load obj");
    EXPECT_EQ(0u, captureChoice(true, "marked.obj").find("Loaded marked.obj: ")) << "a UTF-8 mark is fine";
    EXPECT_EQ(1, scene.objectCount());
}

TEST_F(ControlPanelTest, UnusableMeshFilesAreReportedAndChangeNothing) {
    struct Case {
        const char* name;
        const char* contents; // null: the file does not exist
    } cases[] = {
        {"broken.obj", "this is not geometry\n"},
        {"lines.obj", "v 0 0 0\nv 1 0 0\nl 1 2\n"},
        {"missing.obj", nullptr},
        {"sun-as-mesh.png", "\x89PNG\r\n\x1a\n"},
    };
    for (const Case& c : cases) {
        if (c.contents != nullptr) writeFile(c.name, c.contents);
        frame();
        press("Load obj");
        const std::string message = captureChoice(true, c.name);
        EXPECT_NE(std::string::npos, message.find("Could not load the mesh")) << c.name << ": " << message;
        EXPECT_NE(std::string::npos, message.find(FileDialog::instance().filePathName())) << message;
        EXPECT_EQ(0, scene.objectCount()) << c.name;
        EXPECT_EQ(5, scene.meshes.size()) << c.name;
        EXPECT_FALSE(editor.requests.loadMeshRequested);
    }
}

TEST_F(ControlPanelTest, DismissingTheMeshDialogAddsNothing) {
    frame();
    press("Load obj");
    choose(false);
    EXPECT_EQ(0, scene.objectCount());
    EXPECT_FALSE(editor.requests.loadMeshRequested);
    frame();
    EXPECT_FALSE(dialogShown());
}

TEST_F(ControlPanelTest, LoadObjPastFiftyObjectsLoads) {
    writeFile("chair.obj", kTriangleObj);
    for (int i = 0; i < 50; ++i) scene.addObject(builtinObject(scene, "sphere"));
    frame();
    press("Load obj");
    EXPECT_EQ(0u, captureChoice(true, "chair.obj").find("Loaded chair.obj: "));
    ASSERT_EQ(51, scene.objectCount());
    EXPECT_EQ(6, scene.meshes.size());
    EXPECT_EQ(scene.meshes[5], scene.objects().back().mesh);
}

// However many meshes and textures are loaded, a new file still comes in and a loaded one
// is still reused.
TEST_F(ControlPanelTest, ManyLoadedFilesNeitherKeepNewOnesOutNorStopTheReuse) {
    writeFile("chair.obj", kTriangleObj);
    writeFile("tiny.png", tinyPng());
    // Held here: they stand for files that objects beyond this panel's reach use.
    std::vector<MeshRef> filler_meshes;
    std::vector<TextureRef> filler_textures;
    for (int i = 0; i < 50; ++i) {
        MeshAsset mesh;
        mesh.name = "filler" + std::to_string(i) + ".obj";
        filler_meshes.push_back(scene.meshes.add(mesh));
        TextureAsset texture;
        texture.name = "filler" + std::to_string(i) + ".png";
        filler_textures.push_back(scene.textures.add(texture));
    }
    frame();

    press("Load obj");
    EXPECT_EQ(0u, captureChoice(true, "chair.obj").find("Loaded chair.obj: "));
    ASSERT_EQ(1, scene.objectCount());
    EXPECT_EQ(scene.meshes[55], scene.objectAt(0).mesh);
    showFolder(kResources);
    press("Load obj");
    EXPECT_EQ("", captureChoice(true, "cube.obj"));
    ASSERT_EQ(2, scene.objectCount()) << "a loaded file is still reused";
    EXPECT_EQ(scene.meshes[1], scene.objectAt(1).mesh);

    showFolder(folder.string());
    press("Load Texture", 1);
    EXPECT_EQ(0u, captureChoice(true, "tiny.png").find("Loaded tiny.png: "));
    EXPECT_EQ(scene.textures[51], scene.objectAt(1).texture);
    showFolder(kTextures);
    press("Load Texture", 1);
    choose(true, "sun.png");
    EXPECT_EQ(scene.textures[0], scene.objectAt(1).texture);
}

TEST_F(ControlPanelTest, LoadButtonsWaitWhileTheDialogIsOpen) {
    editor.panel.selectedPrimitive = 1;
    frame();
    for (int i = 0; i < 5; ++i) press("ADD");
    press("Load Texture", 1); // object 2
    const ObjectId second = scene.objectAt(1).id();
    EXPECT_EQ(second, editor.requests.textureTarget);
    EXPECT_TRUE(editor.requests.loadTextureRequested);
    // Pressed while the dialog is open: neither retargets the request nor queues a second
    // one to reopen the dialog after this one.
    press("Load obj");
    EXPECT_TRUE(dialogShown());
    press("Load Texture", 4);
    EXPECT_EQ(second, editor.requests.textureTarget);
    EXPECT_FALSE(editor.requests.loadMeshRequested);

    writeFile("tiny.png", tinyPng());
    const std::string said = captureChoice(true, "tiny.png");
    EXPECT_EQ(0u, said.find("Loaded tiny.png: 2x2 pixels in ")) << said;
    EXPECT_TRUE(scene.objectAt(1).textured());
    EXPECT_EQ(scene.textures[1], scene.objectAt(1).texture);
    EXPECT_FALSE(scene.objectAt(4).textured());
    EXPECT_EQ(2, scene.textures.size());
    EXPECT_EQ(2u, scene.textures[1]->handle.width);
    EXPECT_FALSE(editor.requests.loadTextureRequested);
    frame();
    EXPECT_FALSE(dialogShown()) << "nothing reopens the dialog";
    press("Load obj");
    EXPECT_TRUE(editor.requests.loadMeshRequested) << "the buttons work again once it is closed";
}

TEST_F(ControlPanelTest, ATextureNamedLikeTheDefaultIsLoadedAsItsOwn) {
    editor.panel.selectedPrimitive = 0;
    frame();
    press("ADD");
    press("Load Texture", 0);
    frame();
    writeFile("sun.png", tinyPng());
    EXPECT_EQ(0u, captureChoice(true, "sun.png").find("Loaded sun.png: 2x2 pixels in "));
    EXPECT_TRUE(scene.objectAt(0).textured());
    EXPECT_EQ(scene.textures[1], scene.objectAt(0).texture);
    EXPECT_EQ(2, scene.textures.size());
    EXPECT_EQ(2u, scene.textures[1]->handle.width);
    EXPECT_EQ("sun.png", scene.textures[1]->name);
}

TEST_F(ControlPanelTest, CancelAndBrokenFilesKeepTheTexture) {
    editor.panel.selectedPrimitive = 0;
    frame();
    press("ADD");
    scene.objectAt(0).texture = scene.textures[0];

    // A file that is not a PNG is refused and the object keeps its texture.
    writeFile("fake.png", "GIF89a");
    press("Load Texture", 0);
    frame();
    const std::string message = captureChoice(true, "fake.png");
    EXPECT_NE(std::string::npos, message.find("Could not load the texture")) << message;
    EXPECT_NE(std::string::npos, message.find("fake.png"));
    EXPECT_TRUE(scene.objectAt(0).textured());
    EXPECT_EQ(scene.textures[0], scene.objectAt(0).texture);
    EXPECT_EQ(1, scene.textures.size());

    press("Load Texture", 0);
    frame();
    choose(false);
    EXPECT_TRUE(scene.objectAt(0).textured()) << "dismissing the dialog changes nothing";
    EXPECT_EQ(scene.textures[0], scene.objectAt(0).texture);
}

TEST_F(ControlPanelTest, RemoveTextureBringsBackTheColourSetBefore) {
    editor.panel.selectedPrimitive = 0;
    frame();
    press("ADD");
    scene.objectAt(0).color = glm::vec3(0.2f, 0.4f, 0.9f);
    writeFile("tex.png", tinyPng());
    openDialogFor(0);
    choose(true, "tex.png");
    ASSERT_TRUE(scene.objectAt(0).textured());
    EXPECT_EQ(glm::vec3(0.2f, 0.4f, 0.9f), scene.objectAt(0).color) << "texturing keeps the colour";

    press("Remove Texture", 0);
    EXPECT_FALSE(scene.objectAt(0).textured());
    EXPECT_EQ(glm::vec3(0.2f, 0.4f, 0.9f), scene.objectAt(0).color);
    EXPECT_EQ("remove the texture of sphere.obj", editor.history.undoLabel());
    EXPECT_EQ(2, scene.textures.size()) << "the removal can be undone, so the texture stays";
    press("Undo");
    ASSERT_TRUE(scene.objectAt(0).textured());
    EXPECT_EQ("tex.png", scene.objectAt(0).texture->name);
}

TEST_F(ControlPanelTest, EachRequestStartsOnItsOwnFilterAndForgetsTheOtherKindsName) {
    editor.panel.selectedPrimitive = 0;
    frame();
    press("ADD");
    FileDialog& dialog = FileDialog::instance();
    struct Step {
        int openFor; // -1 mesh, else the object whose texture is asked for
        const char* typed;
        const char* filterAtOpening;
        const char* nameAtOpening;
    } steps[] = {
        {-1, "chair.obj", ".obj", ""}, {-1, "other.obj", ".obj", "chair.obj"}, // the same kind keeps the name
        {0, "tex.png", ".png", ""},                                            // the other kind starts empty
        {0, "", ".png", "tex.png"},    {-1, "", ".obj", ""},
    };
    for (const Step& step : steps) {
        openDialogFor(step.openFor);
        // The filter in force is the combo's own choice, so this is also the item it shows.
        EXPECT_EQ(step.filterAtOpening, dialog.filter()) << step.typed;
        EXPECT_EQ(step.nameAtOpening, dialog.fileName()) << step.typed;
        EXPECT_EQ(kDialog, std::string(HeadlessGui::window(kDialog)->Name));
        // The user looks at the other extension before giving up.
        pickFilter(step.openFor < 0 ? ".png" : ".obj", 3);
        FileDialogSeam::typeName(dialog, step.typed);
        cancelAsTyped();
    }
}

// Each of the panel's changes is one step: Undo takes it back and Redo does it again,
// with the objects' identities, and the scene knows when it is back where it started.
TEST_F(ControlPanelTest, UndoAndRedoTakeBackAndRedoEachOfThePanelsChanges) {
    frame();
    EXPECT_FALSE(editor.history.canUndo());
    editor.panel.selectedPrimitive = 1;
    press("ADD");
    editor.panel.selectedPrimitive = 4;
    press("ADD");
    const ObjectId cube = scene.objectAt(0).id();
    const ObjectId cone = scene.objectAt(1).id();
    press("Duplicate", 0);
    ASSERT_EQ(3, scene.objectCount());
    EXPECT_EQ("cube.obj", scene.objectAt(1).name) << "the copy comes right after its original";
    EXPECT_NE(cube, scene.objectAt(1).id());
    press("Delete", 0);
    EXPECT_EQ("delete cube.obj", editor.history.undoLabel());
    press("Clear");
    answer("Don't Save");
    EXPECT_EQ(0, scene.objectCount());
    EXPECT_TRUE(editor.history.unsaved());

    press("Undo"); // the clear
    press("Undo"); // the delete
    ASSERT_EQ(3, scene.objectCount());
    EXPECT_EQ(cube, scene.objectAt(0).id()) << "back in its place, under its identity";
    EXPECT_EQ(cone, scene.objectAt(2).id());
    press("Undo"); // the duplicate
    press("Undo"); // the cone
    press("Undo"); // the cube
    EXPECT_EQ(0, scene.objectCount());
    EXPECT_FALSE(editor.history.canUndo());
    EXPECT_FALSE(editor.history.unsaved()) << "as it started";
    press("Undo");
    EXPECT_EQ(0, scene.objectCount()) << "nothing more to undo";
    for (int i = 0; i < 4; ++i) press("Redo");
    ASSERT_EQ(2, scene.objectCount());
    EXPECT_EQ(scene.objectAt(1).id(), cone);
    EXPECT_EQ("delete cube.obj", editor.history.undoLabel());
}

// While a file loads, the objects stay as they were when it was chosen.
TEST_F(ControlPanelTest, UndoWaitsWhileAFileLoads) {
    editor.panel.selectedPrimitive = 0;
    frame();
    press("ADD");
    writeFile("chair.obj", kTriangleObj);
    press("Load obj");
    FileDialogSeam::typeName(FileDialog::instance(), "chair.obj");
    gui.press(HeadlessGui::widgetId(HeadlessGui::window(kDialog), "Ok"));
    gui.frame([this] { buildGui(editor); }); // Ok: the load starts and is not looked at yet
    ASSERT_TRUE(editor.loads.inProgress());
    gui.press(HeadlessGui::widgetId(HeadlessGui::window(kPanel), "Undo"));
    gui.frame([this] { buildGui(editor); });
    EXPECT_EQ(1, scene.objectCount()) << "the ADD stays while the load runs";
    finishLoad();
    ASSERT_EQ(2, scene.objectCount());
    EXPECT_EQ("load chair.obj", editor.history.undoLabel());
    press("Undo");
    EXPECT_EQ(1, scene.objectCount());
}

// "Clear" and "Open scene" ask first while the scene has unsaved changes: Cancel changes
// nothing, "Save" saves (through the dialog for an untitled scene, back to its own file
// once it has one) and then goes on, and a saved scene is not asked about.
TEST_F(ControlPanelTest, ActionsThatWouldReplaceUnsavedChangesAskFirst) {
    editor.panel.selectedPrimitive = 1;
    frame();
    press("ADD");
    press("Clear");
    ASSERT_NE(nullptr, questionWindow());
    EXPECT_NE(std::string::npos, std::string(questionWindow()->Name).find("Unsaved changes"));
    EXPECT_EQ("Save changes to Untitled before clearing it?", editor.questions.front().text);
    answer("Cancel");
    EXPECT_EQ(nullptr, questionWindow());
    EXPECT_EQ(1, scene.objectCount()) << "Cancel changes nothing";

    press("Clear");
    answer("Save");
    ASSERT_TRUE(dialogShown()) << "an untitled scene is saved through the dialog";
    EXPECT_EQ("scene.json", FileDialog::instance().fileName());
    EXPECT_EQ(1, scene.objectCount()) << "not cleared before it is saved";
    choose(true, "mine"); // no extension: saved as mine.json
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "mine.json"));
    EXPECT_EQ(0, scene.objectCount()) << "cleared once saved";
    EXPECT_EQ((folder / "mine.json").string(), editor.history.sceneFile());
    EXPECT_TRUE(editor.history.unsaved()) << "cleared after the save";

    // Saved back to its own file without a question, then opened without one.
    press("Undo");
    EXPECT_FALSE(editor.history.unsaved()) << "undone back to what mine.json holds";
    press("ADD");
    press("Open scene");
    EXPECT_EQ("Save changes to mine.json before opening another scene?", editor.questions.front().text);
    answer("Save");
    EXPECT_EQ(nullptr, questionWindow()) << "its own file is replaced without asking";
    EXPECT_TRUE(dialogShown()) << "then the dialog for the scene to open";
    choose(false);
    EXPECT_FALSE(editor.history.unsaved());
    press("Open scene");
    EXPECT_EQ(nullptr, questionWindow()) << "nothing unsaved, nothing to ask";
    EXPECT_TRUE(dialogShown());
    choose(true, "mine.json");
    EXPECT_EQ(2, scene.objectCount());

    // A save that fails goes no further.
    press("ADD");
    std::filesystem::remove(folder / "mine.json");
    std::filesystem::create_directory(folder / "mine.json");
    press("Clear");
    testing::internal::CaptureStderr();
    answer("Save");
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Could not save the scene"));
    EXPECT_EQ(3, scene.objectCount()) << "not cleared: the changes were not saved";
}

TEST_F(ControlPanelTest, DeleteMovesLaterObjectsUpAndClearEmptiesTheList) {
    frame();
    for (int shape : {0, 1, 4}) {
        editor.panel.selectedPrimitive = shape;
        press("ADD");
    }
    press("Delete", 1);
    ASSERT_EQ(2, scene.objectCount());
    EXPECT_EQ("sphere.obj", scene.objectAt(0).name);
    EXPECT_EQ("cone.obj", scene.objectAt(1).name);
    EXPECT_EQ(5, scene.meshes.size()) << "meshes stay loaded";

    press("Clear");
    answer("Don't Save");
    EXPECT_EQ(0, scene.objectCount());
    press("ADD");
    ASSERT_EQ(1, scene.objectCount());
    EXPECT_EQ(glm::vec3(0.0f), scene.objectAt(0).translation) << "a new object starts afresh";
}

// A mesh or texture that nothing holds any more (no object, and no step of the history
// that could bring one back) goes with its GL objects, so the files of one scene do not
// stay loaded for ever; choosing the file again reads it anew, and what it gives draws.
TEST_F(ControlPanelTest, ClearKeepsWhatUndoNeedsThenReleasesItAndTheSameFileLoadsAnewAndDraws) {
    editor.history = History(2); // so that two more steps leave nothing to bring the objects back
    writeFile("chair.obj", kTriangleObj);
    writeFile("tiny.png", tinyPng());
    editor.panel.selectedPrimitive = 1;
    frame();
    press("ADD");
    press("Load obj");
    choose(true, "chair.obj");
    press("Load Texture", 1);
    choose(true, "tiny.png");
    ASSERT_EQ(6, scene.meshes.size());
    ASSERT_EQ(2, scene.textures.size());
    const Mesh chair = scene.meshes[5]->handle;
    const GLuint tiny = scene.textures[1]->handle.id;
    ASSERT_TRUE(glIsVertexArray(chair.vao));
    ASSERT_TRUE(glIsTexture(tiny));

    press("Clear");
    answer("Don't Save");
    EXPECT_EQ(0, scene.objectCount());
    EXPECT_EQ(6, scene.meshes.size()) << "undo may bring the chair back";
    EXPECT_TRUE(glIsVertexArray(chair.vao));
    press("Undo");
    ASSERT_EQ(2, scene.objectCount());
    EXPECT_EQ(chair.vao, scene.objectAt(1).mesh->handle.vao) << "the very mesh, not read again";
    EXPECT_EQ(tiny, scene.objectAt(1).texture->handle.id);
    press("Redo");
    press("ADD"); // two steps after the clear: the loads are out of the history
    press("Delete", 0);
    EXPECT_EQ(5, scene.meshes.size()) << "the built-in shapes stay";
    EXPECT_EQ(1, scene.textures.size()) << "the default texture stays";
    EXPECT_FALSE(glIsVertexArray(chair.vao));
    EXPECT_FALSE(glIsBuffer(chair.vbo[0]));
    EXPECT_FALSE(glIsBuffer(chair.ebo));
    EXPECT_FALSE(glIsTexture(tiny));

    press("Load obj");
    const std::string said = captureChoice(true, "chair.obj");
    EXPECT_EQ(0u, said.find("Loaded chair.obj: 3 vertices, 1 triangles in ")) << "read anew: " << said;
    ASSERT_EQ(1, scene.objectCount());
    ASSERT_EQ(6, scene.meshes.size());
    EXPECT_EQ(scene.meshes[5], scene.objectAt(0).mesh);
    EXPECT_TRUE(glIsVertexArray(scene.meshes[5]->handle.vao));

    ShaderProgram prog(EDITOR_SOURCE_DIR "/resource/vs.vert", EDITOR_SOURCE_DIR "/resource/fs.frag");
    ASSERT_TRUE(prog.valid());
    GlCallRecorder recorder;
    testing::internal::CaptureStderr();
    drawScene(prog, 1.25f, scene, editor.camera);
    // A freed buffer's name would be an error to point the renderer's vertex array at.
    EXPECT_EQ("", testing::internal::GetCapturedStderr()) << "no GL error: drawn from the new mesh";
    EXPECT_EQ(1, recorder.count("glDrawElementsInstanced"));
}

TEST_F(ControlPanelTest, TheListScrollsToTheObjectSelectedInTheViewAndTheTopRowsStay) {
    panelHeight = 400.0f;
    editor.panel.selectedPrimitive = 2;
    frame();
    for (int i = 0; i < 40; ++i) press("ADD");
    // Chosen in the view: the list scrolls to show it.
    editor.view.select(scene.objectAt(39).id());
    frame(); // a scroll asked for lands in the next frame, the block's height too
    frame();
    frame();
    ImGuiWindow* list = HeadlessGui::childWindow(kObjectList);
    ASSERT_NE(nullptr, list);
    EXPECT_GT(list->ScrollMax.y, 200.0f) << "40 lines overflow the list";
    EXPECT_FLOAT_EQ(list->ScrollMax.y, list->Scroll.y) << "the selected object is in view";
    EXPECT_EQ(0.0f, HeadlessGui::window(kPanel)->ScrollMax.y) << "the panel itself does not scroll";

    // The view buttons stay in the rows above the list.
    editor.camera.fov = 30.0f;
    press("Reset view");
    EXPECT_EQ(45.0f, editor.camera.fov);
}

TEST_F(ControlPanelTest, SaveSceneThenOpenSceneThroughTheDialog) {
    editor.panel.selectedPrimitive = 4;
    frame();
    press("ADD");
    scene.objectAt(0).translation = glm::vec3(1.5f, 0.0f, -2.0f);

    press("Save scene");
    EXPECT_TRUE(dialogShown());
    EXPECT_EQ("scene.json", FileDialog::instance().fileName()) << "saving starts from a name";
    EXPECT_EQ(".json", FileDialog::instance().filter());
    const std::string saved = captureChoice(true, "mine.json");
    EXPECT_NE(std::string::npos, saved.find("Saved the scene to " + (folder / "mine.json").string() + ": 1 object"))
        << saved;
    EXPECT_FALSE(editor.requests.saveSceneRequested);

    press("ADD");
    press("ADD");
    ASSERT_EQ(3, scene.objectCount());
    press("Open scene");
    answer("Don't Save");
    EXPECT_TRUE(dialogShown());
    EXPECT_EQ("", FileDialog::instance().fileName()) << "a name typed for saving is not offered for opening";
    const std::string opened = captureChoice(true, "mine.json");
    EXPECT_NE(std::string::npos, opened.find(": 1 object")) << opened;
    ASSERT_EQ(1, scene.objectCount()) << "opening replaces the scene";
    EXPECT_EQ(scene.meshes[4], scene.objectAt(0).mesh);
    EXPECT_EQ(glm::vec3(1.5f, 0.0f, -2.0f), scene.objectAt(0).translation);

    press("Open scene");
    choose(false);
    EXPECT_EQ(1, scene.objectCount()) << "cancelling opens nothing";
    EXPECT_FALSE(editor.requests.openSceneRequested);

    press("Load obj");
    EXPECT_EQ(".obj", FileDialog::instance().filter()) << "a mesh is not looked for among .json files";
    choose(false);
}

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A save asks before it replaces a file, unless it is "Save scene" writing the scene back
// to its own file while that is writable; Cancel leaves the file as it was, byte for byte.
TEST_F(ControlPanelTest, SavesAskBeforeReplacingAFileAndCancelLeavesItAsItWas) {
    writeFile("taken.json", "the user's own file");
    writeFile("model.obj", kTriangleObj);
    writeFile("shot.png", "an older picture");
    editor.panel.selectedPrimitive = 0;
    frame();
    press("ADD");

    press("Save scene as...");
    choose(true, "taken.json");
    ASSERT_NE(nullptr, questionWindow());
    EXPECT_EQ("Replace taken.json?", editor.questions.front().text);
    answer("Cancel");
    EXPECT_EQ("the user's own file", contentsOf(folder / "taken.json"));
    EXPECT_TRUE(editor.history.unsaved());
    EXPECT_EQ("", editor.history.sceneFile());

    press("Save scene as...");
    choose(true, "taken"); // the same file once ".json" is added
    answer("Replace");
    EXPECT_EQ(0u, contentsOf(folder / "taken.json").find("{\n  \"format\": \"scene-editor-scene\""));
    EXPECT_FALSE(editor.history.unsaved());

    // Its own file again: no question, unless it became read-only meanwhile.
    press("ADD");
    press("Save scene");
    EXPECT_EQ(nullptr, questionWindow());
    EXPECT_FALSE(editor.history.unsaved());
    press("ADD");
    std::filesystem::permissions(folder / "taken.json", std::filesystem::perms(0444));
    const std::string locked = contentsOf(folder / "taken.json");
    press("Save scene");
    ASSERT_NE(nullptr, questionWindow());
    EXPECT_EQ("Replace taken.json? It is read-only.", editor.questions.front().text);
    answer("Cancel");
    EXPECT_EQ(locked, contentsOf(folder / "taken.json"));
    press("Save scene as..."); // as its own name, through the dialog: asked like any other
    EXPECT_EQ("taken.json", FileDialog::instance().fileName()) << "the scene's own name is proposed";
    choose(true, "taken.json");
    EXPECT_NE(nullptr, questionWindow());
    answer("Replace");
    EXPECT_FALSE(editor.history.unsaved());
    EXPECT_EQ(std::filesystem::perms(0444),
              std::filesystem::status(folder / "taken.json").permissions() & std::filesystem::perms::mask)
        << "the file keeps its permissions";

    // An image never replaces a file of another kind, and asks before another picture.
    press("Save image");
    testing::internal::CaptureStderr();
    choose(true, "model.obj");
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(
                                     "Could not save the image " + (folder / "model.obj").string() +
                                     ": an image is saved as a PNG file, so its name must end in .png"));
    EXPECT_EQ(nullptr, questionWindow());
    saveRequestedSceneImage(1, 1);
    EXPECT_EQ(kTriangleObj, contentsOf(folder / "model.obj"));
    press("Save image");
    choose(true, "shot");
    ASSERT_NE(nullptr, questionWindow());
    EXPECT_EQ("Replace shot.png?", editor.questions.front().text);
    answer("Cancel");
    saveRequestedSceneImage(1, 1);
    EXPECT_EQ("an older picture", contentsOf(folder / "shot.png"));
    press("Save image");
    choose(true, "shot");
    answer("Replace");
    testing::internal::CaptureStderr();
    saveRequestedSceneImage(1, 1);
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find("Saved the image " + (folder / "shot.png").string()));
    EXPECT_EQ(0u, contentsOf(folder / "shot.png").find("\x89PNG"));
}

// Start-up arguments and dropped files open in order as the frames go; a scene among them
// that would replace unsaved changes waits for the answer, and Cancel drops it and every
// file after it.
TEST_F(ControlPanelTest, QueuedFilesOpenInOrderAndAScenePastUnsavedChangesAsksFirst) {
    writeFile("chair.obj", kTriangleObj);
    writeFile("tiny.png", tinyPng());
    frame();
    editor.panel.selectedPrimitive = 0;
    press("ADD");
    press("Save scene");
    choose(true, "saved.json");
    const std::string chair = (folder / "chair.obj").string();
    const std::string saved = (folder / "saved.json").string();
    const std::string tiny = (folder / "tiny.png").string();

    queueFiles(editor, classifyFiles({chair, tiny, saved, chair}));
    testing::internal::CaptureStderr();
    frame();
    ASSERT_EQ(2, scene.objectCount()) << "the mesh first, textured by the image after it";
    EXPECT_TRUE(scene.objectAt(1).textured());
    ASSERT_NE(nullptr, questionWindow()) << "the scene would replace the chair, never saved";
    EXPECT_EQ("Save changes to saved.json before opening saved.json?", editor.questions.front().text);
    answer("Cancel");
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find("Did not open " + saved + " and the 1 file after it"));
    frame();
    EXPECT_EQ(2, scene.objectCount()) << "nothing after the scene was opened";

    queueFiles(editor, classifyFiles({saved, chair}));
    frame();
    answer("Don't Save");
    ASSERT_EQ(2, scene.objectCount()) << "the saved sphere, then the chair added to it";
    EXPECT_EQ("sphere.obj", scene.objectAt(0).name);
    EXPECT_EQ("chair.obj", scene.objectAt(1).name);
    EXPECT_EQ(saved, editor.history.sceneFile());
}

// Work a crashed editor left is offered at the start: "Recover" gives that scene back,
// unsaved and belonging to its file, kept at once in this editor's own recovery file;
// "Discard" lets it go; a damaged file is set aside with one message.
TEST_F(ControlPanelTest, RecoveryFilesLeftBehindAreOfferedAndRecoverTheirScenes) {
    const std::string state = (folder / "state").string();
    std::string problem;
    {
        // What a crashed editor left: its scene of two cubes, one moved, of mine.json.
        Scene left;
        addBuiltIns(left);
        History left_history;
        left_history.markSaved((folder / "mine.json").string());
        SceneObject moved = builtinObject(left, "cube");
        moved.translation = glm::vec3(3.0f, 0.0f, 0.0f);
        left_history.addObject(left, builtinObject(left, "cube"), "add");
        left_history.addObject(left, moved, "add");
        std::unique_ptr<RecoveryFiles> crashed = RecoveryFiles::claim(state, problem);
        ASSERT_NE(nullptr, crashed) << problem;
        ASSERT_EQ("", crashed->write(recoveryText(left, left_history, Camera{})));
        std::unique_ptr<RecoveryFiles> damaged = RecoveryFiles::claim(state, problem);
        ASSERT_EQ("", damaged->write("{\"format\":\"scene-editor-recovery\",\"version\":7}\n"));
    }
    editor.recovery = RecoveryFiles::claim(state, problem);
    ASSERT_NE(nullptr, editor.recovery) << problem;
    testing::internal::CaptureStderr();
    offerRecoveries(editor, editor.recovery->takeStale());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find(": of a recovery file version this editor does not read (kept as ")) << said;
    EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << "one message for the damaged one";
    frame();
    ASSERT_NE(nullptr, questionWindow());
    EXPECT_EQ(0u, editor.questions.front().text.find("Recover unsaved work from 20")) << editor.questions.front().text;
    EXPECT_NE(std::string::npos, editor.questions.front().text.find("It holds mine.json with 2 objects."));
    answer("Recover");
    ASSERT_EQ(2, scene.objectCount());
    EXPECT_EQ(glm::vec3(3.0f, 0.0f, 0.0f), scene.objectAt(1).translation);
    EXPECT_EQ((folder / "mine.json").string(), editor.history.sceneFile());
    EXPECT_TRUE(editor.history.unsaved()) << "recovered work is not saved work";
    EXPECT_TRUE(std::filesystem::exists(editor.recovery->path())) << "kept in this editor's own file at once";
    EXPECT_TRUE(editor.recovery->takeStale().empty()) << "the old file is gone";
    editor.recovery->finish();
}

TEST_F(ControlPanelTest, SaveImageAsksTheNextFrameForItsPicture) {
    frame();
    press("Save image");
    EXPECT_TRUE(dialogShown());
    EXPECT_EQ("scene.png", FileDialog::instance().fileName());
    choose(true, "view.png");
    EXPECT_FALSE(editor.requests.saveImageRequested);
    // The frame writes it; here no frame of the window runs, so hand it a 1x1 view.
    testing::internal::CaptureStderr();
    saveRequestedSceneImage(1, 1);
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Saved the image"));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "view.png"));
}

} // namespace
