#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "filedialog/file_dialog.h"
#include "filedialog/file_dialog_seam.h"
#include "filedialog/typed_path.h"
#include "headless_gui.h"
#include "temp_tree.h"

namespace {

// Two items, ".obj" at index 0 and ".png" at index 1, each ended by a NUL. The literal's own NUL
// follows the written one and so ends the list with an empty item.
const char kFilters[] = ".obj\0.png\0";
const char kTitle[] = "Choose File";

class FileDialogWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        probeWidgets();
        tree.makeDirectory("models");
        tree.makeFile("models/inner.obj");
        tree.makeFile("chair.obj");
        tree.makeFile("MODEL.OBJ");
        tree.makeFile("sun.png");
        tree.makeFile("README");
    }

    // One frame of the dialog; true when it closed.
    bool showFrame() {
        bool closed = false;
        gui.frame([&] { closed = dialog.show(kTitle); });
        return closed;
    }

    // Looked up anew on each call: it is null until the dialog has been drawn, and the window is
    // still found, though inactive, after the dialog has closed.
    ImGuiWindow* dialogWindow() { return HeadlessGui::window(kTitle); }

    const FolderBrowser& folder() const { return FileDialogSeam::folder(dialog); }

    void pressButton(const char* label) { gui.press(HeadlessGui::widgetId(dialogWindow(), label)); }

    // The path buttons share one label and differ by their index in pathComponents, so 0 is the
    // root.
    void pressPathButton(int component) { gui.press(HeadlessGui::widgetId(dialogWindow(), "##path", component)); }

    // Presses the list row of the entry with this name, counting only the rows the
    // filter in force lets through, as the dialog draws them.
    void pressRow(const std::string& name) {
        // A row's id holds its place among the drawn rows, not its index in rows(). Under ".obj",
        // chair.obj is at index 4 of the listing, but only ".." and "models" are drawn above it,
        // so its id uses 2.
        int shown = 0;
        for (const FileInfoStruct& row : folder().rows()) {
            // The filter applies to files alone, and an empty filter lets them all through. This
            // must stay the same rule as the dialog's, or the count presses a neighbouring row.
            const bool visible = row.type != 'f' || dialog.filter().empty() || row.ext == dialog.filter();
            if (!visible) continue;
            if (row.fileName == name) {
                gui.press(HeadlessGui::widgetId(HeadlessGui::childWindow("##FileDialog_FileList"), "##row", shown));
                return;
            }
            ++shown;
        }
        // Reached for a name that is not listed and for one the filter hides. FAIL leaves only
        // this helper, so the calling test goes on.
        FAIL() << name << " is not among the shown rows";
    }

    // Opens the filter combo and picks its item at index, as two clicks would.
    void pickFilter(int index, const char* item) {
        pressButton("##Filters");
        // The popup comes into being in this frame and cannot be looked up before it.
        showFrame();
        ImGuiWindow* popup = HeadlessGui::childWindow("##Combo_");
        ASSERT_NE(nullptr, popup) << "the combo opened";
        gui.press(HeadlessGui::widgetId(popup, item, index)); // the combo scopes each item by its index
        showFrame();
    }

    // Where the dialog drew each widget it names in the frame last shown.
    void probeWidgets() {
        dialog.setItemProbe([this](const std::string& key) {
            drawn_[key] = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        });
    }

    // A frame with the pointer at the middle of the widget drawn under key, the left
    // button held or not, as a mouse gives them; true when the dialog closed in it.
    bool mouseFrame(const std::string& key, bool down) {
        const auto found = drawn_.find(key);
        EXPECT_NE(drawn_.end(), found) << key << " was not drawn";
        if (found == drawn_.end()) return false;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos =
            ImVec2((found->second.Min.x + found->second.Max.x) / 2, (found->second.Min.y + found->second.Max.y) / 2);
        io.MouseDown[0] = down;
        drawn_.clear();
        return showFrame();
    }

    // Two clicks on the same spot in four frames (the second press is the double click),
    // a frame apart as a mouse gives them; true when the dialog closed in any of them.
    bool doubleClick(const std::string& key) {
        bool closed = false;
        const std::map<std::string, ImRect> before = drawn_;
        for (const bool down : {true, false, true, false}) {
            drawn_ = before; // the spot stays where it was, whatever the frames draw there
            closed = mouseFrame(key, down) || closed;
        }
        return closed;
    }

    // A click into the name field, then Enter; true when the dialog closed meanwhile.
    bool pressEnterInNameField() {
        showFrame();
        mouseFrame("dialog/name", true);
        mouseFrame("dialog/name", false);
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = kEnterKey;
        io.KeysDown[kEnterKey] = true;
        const bool closed = showFrame();
        io.KeysDown[kEnterKey] = false;
        return showFrame() || closed;
    }

    static constexpr int kEnterKey = 13;

    TempTree tree;
    HeadlessGui gui;
    FileDialog dialog{tree.root()};
    std::map<std::string, ImRect> drawn_;
};

TEST_F(FileDialogWindowTest, OnlyTheClosingFrameReturnsTrue) {
    EXPECT_FALSE(showFrame()) << "a dialog never opened draws nothing";
    EXPECT_EQ(nullptr, dialogWindow());

    dialog.open(kFilters, "");
    EXPECT_FALSE(showFrame());
    EXPECT_FALSE(dialog.isOk());
    EXPECT_FALSE(showFrame());

    FileDialogSeam::typeName(dialog, "chair.obj");
    pressButton("Ok");
    EXPECT_TRUE(showFrame());
    EXPECT_TRUE(dialog.isOk());
    EXPECT_FALSE(dialog.isOpen());
    EXPECT_TRUE(folder().rows().empty()) << "closing ends the opening";
    EXPECT_FALSE(showFrame()) << "a closed dialog draws nothing";
    EXPECT_FALSE(dialogWindow()->Active);

    dialog.open(kFilters, "");
    EXPECT_FALSE(dialog.isOk()) << "an opening starts with isOk false";
    EXPECT_FALSE(showFrame());
    EXPECT_FALSE(dialog.isOk());
    pressButton("Cancel");
    EXPECT_TRUE(showFrame());
    EXPECT_FALSE(dialog.isOk());
}

TEST_F(FileDialogWindowTest, ClickingAFileFillsTheInputWithoutClosing) {
    dialog.open(kFilters, "");
    showFrame();
    showFrame();
    EXPECT_EQ(tree.root(), dialog.path());
    pressRow("chair.obj");
    EXPECT_FALSE(showFrame());
    // A click sets both the name in the input and the chosen row. Typing then changes the name
    // alone, and filePathName joins the directory with that name, not with the row.
    EXPECT_EQ("chair.obj", dialog.fileName());
    EXPECT_EQ("chair.obj", FileDialogSeam::chosenRow(dialog));
    EXPECT_EQ(tree.root() + "/chair.obj", dialog.filePathName());

    // Typing into the input is what fileName reports from then on.
    FileDialogSeam::typeName(dialog, "typed.obj");
    showFrame();
    EXPECT_EQ("typed.obj", dialog.fileName());
    pressButton("Ok");
    EXPECT_TRUE(showFrame());
    EXPECT_EQ(tree.root() + "/typed.obj", dialog.filePathName());
}

TEST_F(FileDialogWindowTest, TheFirstFilterIsInForceFromEachOpening) {
    dialog.open(kFilters, "");
    EXPECT_EQ(".obj", dialog.filter()) << "in force before the first frame";
    showFrame();
    // With ".obj" in force the .png file is not a row; chair.obj is.
    pressRow("chair.obj");
    showFrame();
    EXPECT_EQ("chair.obj", dialog.fileName());

    pickFilter(1, ".png");
    // Fatal, because pressRow counts rows by the filter in force and would otherwise look for
    // sun.png under the wrong one.
    ASSERT_EQ(".png", dialog.filter());
    pressRow("sun.png");
    showFrame();
    EXPECT_EQ("sun.png", dialog.fileName());
    pressButton("Cancel");
    showFrame();

    dialog.open(kFilters, "");
    EXPECT_EQ(".obj", dialog.filter()) << "a new opening starts on the first filter again";
    EXPECT_EQ("sun.png", dialog.fileName()) << "while the name chosen last is kept";
}

TEST_F(FileDialogWindowTest, AFilterPickedInTheComboFiltersTheRows) {
    dialog.open(kFilters, "");
    showFrame();
    showFrame();
    ASSERT_EQ(".obj", dialog.filter());
    // Directories come first; the row after them is the first file the filter lets through.
    int directories = 0;
    for (const FileInfoStruct& row : folder().rows()) directories += row.type == 'd' ? 1 : 0;
    ImGuiWindow* list = HeadlessGui::childWindow("##FileDialog_FileList");
    ASSERT_NE(nullptr, list);
    // With ".." and "models" above it this is row 2 under either filter. Using one id for both
    // presses shows that the drawn rows themselves change, without leaning on the count in
    // pressRow.
    const ImGuiID first_file_row = HeadlessGui::widgetId(list, "##row", directories);

    gui.press(first_file_row);
    showFrame();
    EXPECT_EQ("chair.obj", dialog.fileName());

    pickFilter(1, ".png");
    EXPECT_EQ(".png", dialog.filter());

    gui.press(first_file_row);
    showFrame();
    EXPECT_EQ("sun.png", dialog.fileName()) << "with .png chosen the first file row is the image";
}

TEST_F(FileDialogWindowTest, DirectoriesAreEnteredLeftAndJumpedTo) {
    dialog.open(kFilters, "");
    showFrame();
    pressRow("models");
    showFrame();
    EXPECT_EQ(tree.path("models"), dialog.path());
    EXPECT_EQ("models", folder().pathComponents().back());
    // rows() holds the whole listing, before any filter is applied.
    ASSERT_EQ(2u, folder().rows().size()) << "the new directory is listed: .. and inner.obj";

    // enterDirectory refuses "..", so the dialog has to take this row as going up.
    pressRow("..");
    showFrame();
    EXPECT_EQ(tree.root(), dialog.path());

    pressPathButton(0);
    showFrame();
    EXPECT_EQ("/", dialog.path());
    EXPECT_EQ(std::vector<std::string>{"/"}, folder().pathComponents());
    FileDialogSeam::typeName(dialog, "x");
    EXPECT_EQ("/x", dialog.filePathName()) << "the root and a name join with one slash";
}

// In ImGui "##" and "###" in a label affect what is shown or how the id is made. Rows are pressed
// here by position under a fixed label, so names holding such markers, or equal to a path
// button's, cannot clash.
TEST_F(FileDialogWindowTest, EqualAndMarkupLikeNamesAreDistinctWidgets) {
    tree.makeDirectory("a");
    tree.makeDirectory("a/a");
    tree.makeFile("a/a/x##y.obj");
    tree.makeFile("a/a/z##y.obj");
    dialog.open(kFilters, "");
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
    const int outer = static_cast<int>(folder().pathComponents().size()) - 2;
    pressPathButton(outer);
    showFrame();
    EXPECT_EQ(tree.path("a"), dialog.path());
}

TEST_F(FileDialogWindowTest, DirectoryIsReadOncePerOpening) {
    dialog.open(kFilters, "");
    showFrame();
    const size_t listed = folder().rows().size();
    tree.makeFile("late.obj");
    for (int i = 0; i < 3; ++i) showFrame();
    EXPECT_EQ(listed, folder().rows().size()) << "frames show the list read at opening";

    pressButton("Cancel");
    showFrame();
    dialog.open(kFilters, "");
    showFrame();
    EXPECT_EQ(listed + 1, folder().rows().size()) << "a new opening reads the directory again";
    EXPECT_EQ(tree.root(), dialog.path()) << "a new opening lists the directory shown last";
}

TEST_F(FileDialogWindowTest, DefaultNameIsCutToTheInputsCapacity) {
    dialog.open(kFilters, std::string(2000, 'x'));
    // Read before any frame, so open does the cutting: the first 1023 of the 2000 characters stay.
    EXPECT_EQ(std::string(1023, 'x'), dialog.fileName());
}

// The first opening chooses chair.obj in the list and leaves "typed.obj" in the name
// field; the second shows what of that it keeps.
TEST_F(FileDialogWindowTest, AnOpeningKeepsTheNameAndRowOnlyWhenItAsksWhatTheLastOneAsked) {
    const char kOtherFilters[] = ".png\0.obj\0";
    const char kEmptyFilters[] = "";
    // The filters and the proposed name are both compared with those of the opening before. If
    // they match, the row is kept, and so is the typed name when nothing is proposed; if either
    // differs, both are dropped. A proposed name fills the input in either case, so "scene.json"
    // replaces "typed.obj" even when the request is the same.
    struct Case {
        const char* what;
        const char* firstName; // proposed by the first opening, which offers kFilters
        const char* nextFilters;
        const char* nextName;
        const char* nameAtNext;
        const char* rowAtNext;
    } cases[] = {
        {"the same filters, no name proposed", "", kFilters, "", "typed.obj", "chair.obj"},
        {"the same filters and name proposed", "scene.json", kFilters, "scene.json", "scene.json", "chair.obj"},
        {"the same filters, a name proposed", "", kFilters, "scene.png", "scene.png", ""},
        {"the same filters, no name proposed now", "scene.json", kFilters, "", "", ""},
        {"the same items in another order", "", kOtherFilters, "", "", ""},
        {"no filters", "", nullptr, "", "", ""},
        {"an empty list of filters", "", kEmptyFilters, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialog.open(kFilters, c.firstName);
        showFrame();
        // The cases share one dialog, so each first opening chooses the row and types the name
        // again, whatever the case before left behind.
        pressRow("chair.obj");
        showFrame();
        ASSERT_EQ("chair.obj", FileDialogSeam::chosenRow(dialog));
        FileDialogSeam::typeName(dialog, "typed.obj");
        // The opening ends with Cancel, so what is kept does not depend on the name having been
        // accepted.
        pressButton("Cancel");
        ASSERT_TRUE(showFrame());

        dialog.open(c.nextFilters, c.nextName);
        EXPECT_EQ(c.nameAtNext, dialog.fileName());
        EXPECT_EQ(c.rowAtNext, FileDialogSeam::chosenRow(dialog));
        pressButton("Cancel");
        ASSERT_TRUE(showFrame());
    }
}

TEST_F(FileDialogWindowTest, WithoutFiltersNoFilterIsChosen) {
    dialog.open(kFilters, "");
    // Opens again over an opening that was never closed; the ".obj" it had in force must not
    // survive.
    dialog.open(nullptr, "");
    showFrame();
    showFrame();
    EXPECT_EQ("", dialog.filter());
}

TEST_F(FileDialogWindowTest, ADoubleClickOnAFileConfirmsIt) {
    dialog.open(kFilters, "");
    showFrame();
    showFrame();
    ASSERT_TRUE(doubleClick("dialog/row/chair.obj")) << "the double click closes the dialog";
    EXPECT_TRUE(dialog.isOk());
    EXPECT_EQ(tree.root() + "/chair.obj", dialog.filePathName());

    // One click only chooses it, as before.
    dialog.open(kFilters, "");
    showFrame();
    showFrame();
    mouseFrame("dialog/row/chair.obj", true);
    EXPECT_FALSE(mouseFrame("dialog/row/chair.obj", false));
    for (int i = 0; i < 30; ++i) EXPECT_FALSE(showFrame()) << "a single click never closes the dialog";
    EXPECT_EQ("chair.obj", dialog.fileName());
    EXPECT_TRUE(dialog.isOpen());
}

// The first click of a double click on a folder enters it; the second must not act on
// the row that the folder entered shows at the same spot, be it a folder or a file.
TEST_F(FileDialogWindowTest, ADoubleClickOnAFolderEntersThatFolderOnly) {
    // The root lists .., models, textures; models lists .., deeper, inner.obj and
    // textures .., stone.obj, wood.obj.
    tree.makeDirectory("models/deeper");
    tree.makeDirectory("textures");
    tree.makeFile("textures/stone.obj");
    tree.makeFile("textures/wood.obj");
    struct Case {
        const char* folder;
        std::size_t row;
        const char* underSecondClick; // the row of the folder entered at the same place
    } cases[] = {{"models", 1, "deeper"}, {"textures", 2, "wood.obj"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        dialog.open(kFilters, "");
        showFrame();
        showFrame();
        ASSERT_EQ(c.folder, folder().rows()[c.row].fileName);
        EXPECT_FALSE(doubleClick(std::string("dialog/row/") + c.folder));
        showFrame();
        EXPECT_EQ(tree.path(c.folder), dialog.path());
        ASSERT_EQ(c.underSecondClick, folder().rows()[c.row].fileName);
        EXPECT_EQ("", dialog.fileName()) << "no row of the folder entered is chosen";
        EXPECT_TRUE(dialog.isOpen());
        pressButton("Cancel");
        showFrame();
        FileDialogSeam::browseTo(dialog, tree.root());
    }
}

TEST_F(FileDialogWindowTest, EnterInTheNameFieldConfirmsIt) {
    dialog.open(kFilters, "");
    showFrame();
    FileDialogSeam::typeName(dialog, "chair.obj");
    EXPECT_TRUE(pressEnterInNameField());
    EXPECT_TRUE(dialog.isOk());
    EXPECT_EQ(tree.root() + "/chair.obj", dialog.filePathName());
}

// What Ok, Enter and a double click confirm: a name that names a folder is entered, the
// dialog stays open and proposes the opening's name again; any other name closes it.
TEST_F(FileDialogWindowTest, AConfirmedFolderIsEnteredAndAnythingElseChosen) {
    tree.makeDirectory("models/deeper");
    tree.makeSymlink("shortcut", "models/deeper");
    const std::string home = tree.path("models");
    const char* old_home = std::getenv("HOME");
    const std::string kept_home = old_home != nullptr ? old_home : "";
    setenv("HOME", home.c_str(), 1);
    struct Case {
        const char* what;
        std::string typed;
        bool withEnter;      // else with Ok
        std::string entered; // the folder shown after; empty when the dialog closes
    } cases[] = {
        {"a folder's name", "models", false, tree.path("models")},
        {"with a slash after it", "models/", true, tree.path("models")},
        {"a path of folders", "models/deeper", false, tree.path("models/deeper")},
        {"an absolute path", tree.path("models"), true, tree.path("models")},
        {"home", "~/", false, home},
        {"the parent", "..", false, canonicalPath(tree.root() + "/..")},
        {"a link to a folder", "shortcut", true, tree.path("models/deeper")},
        {"nothing typed: the folder shown", "", false, tree.root()},
        {"a file", "chair.obj", false, ""},
        {"a file in a folder", "models/inner.obj", true, ""},
        {"a name no file has yet", "new.obj", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileDialogSeam::browseTo(dialog, tree.root());
        dialog.open(kFilters, "scene.obj");
        showFrame();
        FileDialogSeam::typeName(dialog, c.typed);
        bool closed = false;
        if (c.withEnter) {
            closed = pressEnterInNameField();
        } else {
            pressButton("Ok");
            closed = showFrame();
        }
        if (c.entered.empty()) {
            EXPECT_TRUE(closed);
            EXPECT_TRUE(dialog.isOk());
            EXPECT_EQ(resolveTypedName(tree.root(), c.typed, home), dialog.filePathName());
            continue;
        }
        EXPECT_FALSE(closed);
        EXPECT_TRUE(dialog.isOpen());
        EXPECT_EQ(c.entered, dialog.path());
        EXPECT_EQ(c.entered, folder().path());
        EXPECT_EQ("scene.obj", dialog.fileName()) << "the opening's name is proposed again";
        showFrame();
        pressButton("Cancel");
        showFrame();
    }
    if (old_home != nullptr)
        setenv("HOME", kept_home.c_str(), 1);
    else
        unsetenv("HOME");
}

} // namespace
