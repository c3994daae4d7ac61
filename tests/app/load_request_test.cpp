// A load through the control panel as the user drives it: Ok starts it on the loader
// thread, the panel shows it with a "Cancel" button while the load buttons wait, and the
// scene changes only once the data are uploaded, never after a cancel or a refusal.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/asset_release.h"
#include "app/editor.h"
#include "app/frame.h"
#include "app/messages.h"
#include "dialog_folder.h"
#include "filedialog/file_dialog.h"
#include "filedialog/file_dialog_seam.h"
#include "gl_test_context.h"
#include "headless_gui.h"
#include "scene/scene.h"

namespace {

namespace fs = std::filesystem;

const char kPanel[] = "Debug##Default";
const char kDialog[] = "Choose File";
const char kTriangleObj[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

class LoadRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        sharedGlWindow();
        ImGui::GetIO().DisplaySize = ImVec2(1000.0f, 3000.0f);
        // A built-in shape and the default texture, kept as start-up keeps them.
        MeshAsset cube;
        cube.name = "cube.obj";
        cube.builtin = true;
        scene.meshes.add(cube);
        TextureAsset sun;
        sun.name = "sun.png";
        sun.builtin = true;
        scene.textures.add(sun);
        postedMessages().clear();

        folder = freshFolderInTheDialog("load-request");
        std::ofstream(folder / "triangle.obj") << kTriangleObj;
    }

    void TearDown() override {
        editor.loads.stop();
        fs::remove_all(folder);
    }

    // A frame of the editor's as far as it concerns the panel: the running load's share,
    // the GUI, then the release of what no object uses any more.
    void frame() {
        editor.loads.advance(scene, editor.history);
        gui.frame([this] {
            ImGui::SetWindowPos(kPanel, ImVec2(0.0f, 0.0f));
            ImGui::SetWindowSize(kPanel, ImVec2(400.0f, 3000.0f));
            buildGui(editor);
        });
        releaseUnusedAssets(scene);
    }

    // A frame in which the loader thread is still reading: the load's advance finds
    // nothing to take, so only the GUI runs. However fast the reader, the load is then
    // still running when the panel is drawn.
    void readingFrame() {
        gui.frame([this] {
            ImGui::SetWindowPos(kPanel, ImVec2(0.0f, 0.0f));
            ImGui::SetWindowSize(kPanel, ImVec2(400.0f, 3000.0f));
            buildGui(editor);
        });
    }

    void press(const char* window, const char* label) {
        gui.press(HeadlessGui::widgetId(HeadlessGui::window(window), label));
        frame();
    }

    void pressWhileReading(const char* label, int scope = -1) {
        gui.press(HeadlessGui::widgetId(HeadlessGui::window(kPanel), label, scope));
        readingFrame();
    }

    // Load obj, then Ok on name: the load has started and not been looked at since.
    void startMeshLoad(const std::string& name) {
        frame();
        press(kPanel, "Load obj");
        FileDialogSeam::typeName(FileDialog::instance(), name);
        press(kDialog, "Ok");
    }

    void finishLoad() {
        for (int i = 0; i < 5000 && editor.loads.inProgress(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            frame();
        }
        ASSERT_FALSE(editor.loads.inProgress()) << "the load did not end within about five seconds";
    }

    std::string latestText() {
        const Message* latest = postedMessages().latest();
        return latest == nullptr ? "" : latest->text;
    }

    HeadlessGui gui;
    Scene scene;
    Editor editor{scene};
    fs::path folder;
};

TEST_F(LoadRequestTest, OkStartsTheLoadAndALaterFrameAddsTheMeshAndSaysSo) {
    startMeshLoad("triangle.obj");
    EXPECT_TRUE(editor.loads.inProgress());
    EXPECT_FALSE(editor.requests.loadMeshRequested);
    EXPECT_EQ(0, scene.objectCount()) << "nothing before the data are back";

    testing::internal::CaptureStderr();
    finishLoad();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(HeadlessGui::window(kDialog)->Active) << "the dialog closed at Ok";
    ASSERT_EQ(1, scene.objectCount());
    EXPECT_EQ(2, scene.meshes.size());
    EXPECT_EQ(3u, scene.meshes[1]->handle.indexCount);
    ASSERT_NE(nullptr, postedMessages().latest());
    EXPECT_EQ(MessageKind::Info, postedMessages().latest()->kind);
    EXPECT_EQ(0u, latestText().find("Loaded triangle.obj: 3 vertices, 1 triangles in ")) << latestText();
    EXPECT_EQ(latestText() + "\n", said) << "standard error has the same line";
}

TEST_F(LoadRequestTest, LoadButtonsWaitWhileALoadRuns) {
    SceneObject cube;
    cube.mesh = scene.meshes[0];
    scene.addObject(cube);
    startMeshLoad("triangle.obj");
    pressWhileReading("Load obj");
    EXPECT_FALSE(editor.requests.loadMeshRequested);
    pressWhileReading("Load Texture", 0);
    EXPECT_FALSE(editor.requests.loadTextureRequested);
    finishLoad();
    frame();
    press(kPanel, "Load obj");
    EXPECT_TRUE(editor.requests.loadMeshRequested) << "enabled again once the load ended";
}

TEST_F(LoadRequestTest, CancelAddsNothingAndTheNextLoadWorks) {
    startMeshLoad("triangle.obj");
    pressWhileReading("Cancel");
    EXPECT_FALSE(editor.loads.inProgress());
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(0, scene.objectCount());
    EXPECT_EQ(1, scene.meshes.size());
    EXPECT_EQ(nullptr, scene.meshes.findSource(identifyFile((folder / "triangle.obj").string())));
    EXPECT_EQ("Cancelled loading " + (folder / "triangle.obj").string(), latestText());

    startMeshLoad("triangle.obj");
    finishLoad();
    EXPECT_EQ(1, scene.objectCount());
    EXPECT_EQ(2, scene.meshes.size());
}

// Shapes added with ADD while the file loads take their places first; however many they
// are, the loaded object still comes in, after them.
TEST_F(LoadRequestTest, ObjectsAddedDuringTheLoadStayAndTheLoadedOneFollowsThem) {
    startMeshLoad("triangle.obj");
    SceneObject cube;
    cube.mesh = scene.meshes[0];
    for (int i = 0; i < 60; ++i) scene.addObject(cube);
    finishLoad();
    ASSERT_EQ(61, scene.objectCount());
    EXPECT_EQ("triangle.obj", scene.objects().back().name);
    EXPECT_EQ(scene.meshes[1], scene.objects().back().mesh);
    EXPECT_EQ(MessageKind::Info, postedMessages().latest()->kind);
    EXPECT_EQ(0u, latestText().find("Loaded triangle.obj: ")) << latestText();
}

TEST_F(LoadRequestTest, AFailedLoadIsAnErrorInTheWindow) {
    std::ofstream(folder / "empty.obj").close();
    startMeshLoad("empty.obj");
    finishLoad();
    EXPECT_EQ(0, scene.objectCount());
    EXPECT_EQ(MessageKind::Error, postedMessages().latest()->kind);
    EXPECT_EQ("Could not load the mesh " + (folder / "empty.obj").string() + ": no drawable triangles in it",
              latestText());
    EXPECT_EQ("empty.obj: no drawable triangles in it", postedMessages().latest()->brief)
        << "the status row leads with the bare name and the reason";
}

TEST_F(LoadRequestTest, StoppingMidLoadAddsNothingThenOrLater) {
    startMeshLoad("triangle.obj");
    editor.loads.stop();
    EXPECT_FALSE(editor.loads.inProgress());
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(0, scene.objectCount());
    EXPECT_EQ(1, scene.meshes.size());
}

TEST_F(LoadRequestTest, MessagesWindowListsAndClears) {
    postMessage(MessageKind::Warning, "first");
    postMessage(MessageKind::Error, "second");
    frame();
    press(kPanel, "Messages");
    ASSERT_NE(nullptr, HeadlessGui::window("Messages"));
    EXPECT_TRUE(HeadlessGui::window("Messages")->Active);
    press("Messages", "Clear");
    EXPECT_TRUE(postedMessages().all().empty());
    EXPECT_EQ(nullptr, postedMessages().latest());
}

} // namespace
