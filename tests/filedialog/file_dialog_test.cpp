#include <gtest/gtest.h>

#include <string>

#include "filedialog/file_dialog.h"
#include "headless_gui.h"
#include "temp_tree.h"

namespace {

const char kFilters[] = ".obj\0.png\0";
const char kTitle[] = "Choose File";

class FileDialogWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.makeDirectory("models");
        tree.makeFile("models/inner.obj");
        tree.makeFile("chair.obj");
        tree.makeFile("MODEL.OBJ");
        tree.makeFile("sun.png");
        tree.makeFile("README");
        fileNameBuffer[0] = '\0';
        filterIndex = 0;
    }

    // One frame of the dialog opened on the fixture; true when it closed.
    bool showFrame(const std::string& default_name = "") {
        bool closed = false;
        gui.frame([&] { closed = dialog.show(kTitle, kFilters, tree.root(), default_name); });
        return closed;
    }

    ImGuiWindow* dialogWindow() { return HeadlessGui::window(kTitle); }

    void pressButton(const char* label) { gui.press(HeadlessGui::widgetId(dialogWindow(), label)); }

    void pressPathButton(int component) {
        gui.press(HeadlessGui::widgetId(dialogWindow(), "##path", component));
    }

    // Presses the list row of the entry with this name, counting only the rows the
    // filter in force lets through, as the dialog draws them.
    void pressRow(const std::string& name) {
        int shown = 0;
        for (const FileInfoStruct& row : dialog.fileList) {
            const bool visible = row.type != 'f' || dialog.selectedFilter.empty() || row.ext == dialog.selectedFilter;
            if (!visible) continue;
            if (row.fileName == name) {
                gui.press(HeadlessGui::widgetId(HeadlessGui::childWindow("##FileDialog_FileList"), "##row", shown));
                return;
            }
            ++shown;
        }
        FAIL() << name << " is not among the shown rows";
    }

    TempTree tree;
    HeadlessGui gui;
    FileDialog dialog;
};

TEST_F(FileDialogWindowTest, OnlyTheClosingFrameReturnsTrue) {
    EXPECT_FALSE(showFrame());
    EXPECT_FALSE(dialog.isOk);
    EXPECT_FALSE(showFrame());

    pressButton("Ok");
    EXPECT_TRUE(showFrame());
    EXPECT_TRUE(dialog.isOk);
    EXPECT_TRUE(dialog.fileList.empty()) << "closing ends the opening";

    EXPECT_FALSE(showFrame());
    EXPECT_FALSE(dialog.isOk) << "every frame starts with isOk false";
    pressButton("Cancel");
    EXPECT_TRUE(showFrame());
    EXPECT_FALSE(dialog.isOk);
}

TEST_F(FileDialogWindowTest, ClickingAFileFillsTheInputWithoutClosing) {
    showFrame();
    showFrame();
    EXPECT_EQ(tree.root(), dialog.path());
    pressRow("chair.obj");
    EXPECT_FALSE(showFrame());
    EXPECT_EQ("chair.obj", dialog.fileName());
    EXPECT_EQ("chair.obj", dialog.selectedFileName);
    EXPECT_EQ(tree.root() + "/chair.obj", dialog.filePathName());

    // Typing into the input is what fileName reports from then on.
    std::snprintf(fileNameBuffer, sizeof(fileNameBuffer), "%s", "typed.obj");
    showFrame();
    EXPECT_EQ("typed.obj", dialog.fileName());
    pressButton("Ok");
    EXPECT_TRUE(showFrame());
    EXPECT_EQ(tree.root() + "/typed.obj", dialog.filePathName());
}

TEST_F(FileDialogWindowTest, FilterAppliesFromTheSecondFrameAndSurvivesReopening) {
    showFrame();
    EXPECT_EQ(".obj", dialog.filter()) << "the first item is chosen at the end of the first frame";
    // With ".obj" in force the .png file is not a row; chair.obj is.
    pressRow("chair.obj");
    showFrame();
    EXPECT_EQ("chair.obj", dialog.fileName());

    // What the combo does when the user picks its second item.
    filterIndex = 1;
    dialog.selectedFilter = ".png";
    showFrame();
    pressRow("sun.png");
    showFrame();
    EXPECT_EQ("sun.png", dialog.fileName());
    pressButton("Cancel");
    showFrame();

    showFrame();
    EXPECT_EQ(".png", dialog.filter()) << "the filter survives closing and opening";
    EXPECT_EQ("sun.png", dialog.fileName()) << "so does the last chosen name";
}

TEST_F(FileDialogWindowTest, AFilterPickedInTheComboFiltersTheRows) {
    showFrame();
    showFrame();
    ASSERT_EQ(".obj", dialog.filter());
    // Directories come first; the row after them is the first file the filter lets through.
    int directories = 0;
    for (const FileInfoStruct& row : dialog.fileList) directories += row.type == 'd' ? 1 : 0;
    ImGuiWindow* list = HeadlessGui::childWindow("##FileDialog_FileList");
    ASSERT_NE(nullptr, list);
    const ImGuiID first_file_row = HeadlessGui::widgetId(list, "##row", directories);

    gui.press(first_file_row);
    showFrame();
    EXPECT_EQ("chair.obj", dialog.fileName());

    // Open the combo, then pick its second item in the popup, as a click would.
    pressButton("##Filters");
    showFrame();
    ImGuiWindow* popup = HeadlessGui::childWindow("##Combo_");
    ASSERT_NE(nullptr, popup) << "the combo opened";
    gui.press(HeadlessGui::widgetId(popup, ".png", 1)); // the combo scopes each item by its index
    showFrame();
    EXPECT_EQ(".png", dialog.filter());

    gui.press(first_file_row);
    showFrame();
    EXPECT_EQ("sun.png", dialog.fileName()) << "with .png chosen the first file row is the image";
}

TEST_F(FileDialogWindowTest, DirectoriesAreEnteredLeftAndJumpedTo) {
    showFrame();
    pressRow("models");
    showFrame();
    EXPECT_EQ(tree.path("models"), dialog.path());
    EXPECT_EQ("models", dialog.pathDecomposition.back());
    ASSERT_EQ(2u, dialog.fileList.size()) << "the new directory is listed: .. and inner.obj";

    pressRow("..");
    showFrame();
    EXPECT_EQ(tree.root(), dialog.path());

    pressPathButton(0);
    showFrame();
    EXPECT_EQ("/", dialog.path());
    EXPECT_EQ(std::vector<std::string>{"/"}, dialog.pathDecomposition);
    std::snprintf(fileNameBuffer, sizeof(fileNameBuffer), "%s", "x");
    EXPECT_EQ("/x", dialog.filePathName()) << "the root and a name join with one slash";
}

TEST_F(FileDialogWindowTest, EqualAndMarkupLikeNamesAreDistinctWidgets) {
    tree.makeDirectory("a");
    tree.makeDirectory("a/a");
    tree.makeFile("a/a/x##y.obj");
    tree.makeFile("a/a/z##y.obj");
    showFrame();
    pressRow("a");
    showFrame();
    pressRow("a");
    showFrame();
    ASSERT_EQ(tree.path("a/a"), dialog.path());

    pressRow("z##y.obj");
    showFrame();
    EXPECT_EQ("z##y.obj", dialog.fileName()) << "the name is taken whole, markers and all";

    // The two "a" buttons are two buttons: the first leads to the outer directory.
    const int outer = static_cast<int>(dialog.pathDecomposition.size()) - 2;
    pressPathButton(outer);
    showFrame();
    EXPECT_EQ(tree.path("a"), dialog.path());
}

TEST_F(FileDialogWindowTest, DirectoryIsReadOncePerOpening) {
    showFrame();
    const size_t listed = dialog.fileList.size();
    tree.makeFile("late.obj");
    for (int i = 0; i < 3; ++i) showFrame();
    EXPECT_EQ(listed, dialog.fileList.size()) << "frames show the list read at opening";

    pressButton("Cancel");
    showFrame();
    showFrame();
    EXPECT_EQ(listed + 1, dialog.fileList.size()) << "a new opening reads the directory again";
    EXPECT_EQ(tree.root(), dialog.path()) << "a new opening lists the directory shown last";
}

TEST_F(FileDialogWindowTest, DefaultNameIsCutToTheInputsCapacity) {
    showFrame(std::string(2000, 'x'));
    EXPECT_EQ(std::string(1023, 'x'), dialog.fileName());
}

TEST_F(FileDialogWindowTest, AnEmptyDefaultNameKeepsTheInput) {
    std::snprintf(fileNameBuffer, sizeof(fileNameBuffer), "%s", "kept.obj");
    showFrame("");
    EXPECT_EQ("kept.obj", dialog.fileName());
}

TEST_F(FileDialogWindowTest, WithoutFiltersNoFilterIsChosen) {
    gui.frame([&] { dialog.show(kTitle, nullptr, tree.root(), ""); });
    gui.frame([&] { dialog.show(kTitle, nullptr, tree.root(), ""); });
    EXPECT_EQ("", dialog.filter());
}

} // namespace
