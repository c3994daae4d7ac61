// A load through the control panel as the user drives it: Ok starts it on the loader
// thread, the panel shows it with a "Cancel" button while the load buttons wait, and the
// scene changes only once the data are uploaded, never after a cancel or a refusal.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "dialog_folder.h"
#include "app/ui/control_panel.h"
#include "app/file_requests.h"
#include "app/messages.h"
#include "scene/scene.h"
#include "filedialog/file_dialog.h"
#include "filedialog/file_dialog_seam.h"
#include "gl_test_context.h"
#include "headless_gui.h"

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
        objectCount = meshCount = textureCount = 0;
        appendMesh("cube.obj", Mesh{});
        appendTexture("sun.png", Texture2D(0));
        loadMeshRequested = loadTextureRequested = false;
        postedMessages().clear();

        folder = freshFolderInTheDialog("load-request");
        std::ofstream(folder / "triangle.obj") << kTriangleObj;
    }

    void TearDown() override {
        stopLoading();
        fs::remove_all(folder);
    }

    void frame() {
        gui.frame([] {
            ImGui::SetWindowPos(kPanel, ImVec2(0.0f, 0.0f));
            ImGui::SetWindowSize(kPanel, ImVec2(400.0f, 3000.0f));
            buildControlPanel();
        });
    }

    void press(const char* window, const char* label) {
        gui.press(HeadlessGui::widgetId(HeadlessGui::window(window), label));
        frame();
    }

    // Load obj, then Ok on name: the load has started and not been looked at since.
    void startMeshLoad(const std::string& name) {
        frame();
        press(kPanel, "Load obj");
        FileDialogSeam::typeName(FileDialog::instance(), name);
        press(kDialog, "Ok");
    }

    void finishLoad() {
        for (int i = 0; i < 5000 && loadInProgress(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            frame();
        }
        ASSERT_FALSE(loadInProgress());
    }

    std::string latestText() {
        const Message* latest = postedMessages().latest();
        return latest == nullptr ? "" : latest->text;
    }

    HeadlessGui gui;
    fs::path folder;
};

TEST_F(LoadRequestTest, OkStartsTheLoadAndALaterFrameAddsTheMeshAndSaysSo) {
    startMeshLoad("triangle.obj");
    EXPECT_TRUE(loadInProgress());
    EXPECT_FALSE(loadMeshRequested);
    EXPECT_EQ(0, objectCount) << "nothing before the data are back";

    testing::internal::CaptureStderr();
    finishLoad();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(HeadlessGui::window(kDialog)->Active) << "the dialog closed at Ok";
    ASSERT_EQ(1, objectCount);
    EXPECT_EQ(2, meshCount);
    EXPECT_EQ(3u, meshes[1].indexCount);
    ASSERT_NE(nullptr, postedMessages().latest());
    EXPECT_EQ(MessageKind::Info, postedMessages().latest()->kind);
    EXPECT_EQ(0u, latestText().find("Loaded triangle.obj: 3 vertices, 1 triangles in ")) << latestText();
    EXPECT_EQ(latestText() + "\n", said) << "standard error has the same line";
}

TEST_F(LoadRequestTest, LoadButtonsWaitWhileALoadRuns) {
    appendObject(SceneObject{});
    startMeshLoad("triangle.obj");
    // The buttons come before the frame looks at the load, so it is still running here.
    press(kPanel, "Load obj");
    EXPECT_FALSE(loadMeshRequested);
    gui.press(HeadlessGui::widgetId(HeadlessGui::window(kPanel), "Load Texture", 0));
    frame();
    EXPECT_FALSE(loadTextureRequested);
    finishLoad();
    frame();
    press(kPanel, "Load obj");
    EXPECT_TRUE(loadMeshRequested) << "enabled again once the load ended";
}

TEST_F(LoadRequestTest, CancelAddsNothingAndTheNextLoadWorks) {
    startMeshLoad("triangle.obj");
    press(kPanel, "Cancel");
    EXPECT_FALSE(loadInProgress());
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(0, objectCount);
    EXPECT_EQ(1, meshCount);
    EXPECT_EQ(-1, findMeshPath((folder / "triangle.obj").string()));
    EXPECT_EQ("Cancelled loading " + (folder / "triangle.obj").string(), latestText());

    startMeshLoad("triangle.obj");
    finishLoad();
    EXPECT_EQ(1, objectCount);
    EXPECT_EQ(2, meshCount);
}

TEST_F(LoadRequestTest, ATableThatFilledDuringTheLoadRefusesItsResult) {
    startMeshLoad("triangle.obj");
    objectCount = kTableCapacity; // shapes added with ADD meanwhile
    finishLoad();
    EXPECT_EQ(1, meshCount) << "no mesh is made for an object that cannot be added";
    EXPECT_EQ(MessageKind::Warning, postedMessages().latest()->kind);
    EXPECT_NE(std::string::npos, latestText().find("object table is full")) << latestText();
}

TEST_F(LoadRequestTest, AFailedLoadIsAnErrorInTheWindow) {
    std::ofstream(folder / "empty.obj").close();
    startMeshLoad("empty.obj");
    finishLoad();
    EXPECT_EQ(0, objectCount);
    EXPECT_EQ(MessageKind::Error, postedMessages().latest()->kind);
    EXPECT_EQ("Could not load the mesh " + (folder / "empty.obj").string() + ": no drawable triangles in it",
              latestText());
}

TEST_F(LoadRequestTest, StoppingMidLoadAddsNothingThenOrLater) {
    startMeshLoad("triangle.obj");
    stopLoading();
    EXPECT_FALSE(loadInProgress());
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(0, objectCount);
    EXPECT_EQ(1, meshCount);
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
