// The window layout file in the user's config folder: read back as saved, written
// atomically and only when it changed, the folder made only when saving, and any folder
// that cannot be used one warning, after which the editor goes on.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <imgui.h>
#include <sys/stat.h>

#include "app/messages.h"
#include "app/window_layout.h"

namespace {

namespace fs = std::filesystem;

const std::string kTallPanel = "[Window][Debug##Default]\nPos=60,60\nSize=400,700\nCollapsed=0\n";

// A file that cannot be opened reads as an empty string, so a missing layout shows up as a failed
// comparison.
std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replacing a file by renaming a new one over it changes its inode even when the bytes are the
// same, so an equal inode shows that no such replacement took place. A failed stat gives 0.
ino_t inodeOf(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

std::size_t warningsPosted() {
    std::size_t count = 0;
    for (const Message& message : postedMessages().all()) count += message.kind == MessageKind::Warning;
    return count;
}

// The message list is shared by the whole process, so it is emptied before each test along with
// the folder; otherwise warnings from an earlier test would be counted in the next.
class WindowLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::path(::testing::TempDir()) / "window-layout-test";
        fs::remove_all(root_);
        fs::create_directories(root_);
        postedMessages().clear();
    }
    void TearDown() override {
        fs::permissions(root_, fs::perms::owner_all);
        fs::remove_all(root_);
    }
    fs::path root_;
};

TEST_F(WindowLayoutTest, ASavedLayoutReadsBackAndTheFolderIsMadeOnlyToSaveIt) {
    const fs::path folder = root_ / "config" / "scene-editor";
    WindowLayout layout(folder.string());
    EXPECT_EQ((folder / "imgui.ini").string(), layout.path());
    EXPECT_EQ("", layout.read()) << "nothing saved yet";
    EXPECT_FALSE(fs::exists(root_ / "config")) << "reading makes no folder";

    layout.write(kTallPanel);
    EXPECT_EQ(kTallPanel, contentsOf(folder / "imgui.ini"));
    struct stat status {};
    ASSERT_EQ(0, ::stat(folder.c_str(), &status));
    EXPECT_EQ(0700u, status.st_mode & 0777u) << "the config folder is the user's alone";
    // A second WindowLayout knows nothing of what the first one wrote, so its text has to come
    // from the file.
    EXPECT_EQ(kTallPanel, WindowLayout(folder.string()).read()) << "the next run reads it back";

    // The same layout again is not written again; a changed one replaces the file.
    const ino_t first = inodeOf(folder / "imgui.ini");
    layout.write(kTallPanel);
    EXPECT_EQ(first, inodeOf(folder / "imgui.ini")) << "an unchanged layout was written again";
    const std::string moved = "[Window][Debug##Default]\nPos=300,300\nSize=400,700\nCollapsed=0\n";
    layout.write(moved);
    EXPECT_EQ(moved, contentsOf(folder / "imgui.ini"));
    EXPECT_EQ(0u, postedMessages().all().size());
}

TEST_F(WindowLayoutTest, AFolderThatCannotBeUsedIsOneWarningAndTheEditorGoesOn) {
    {
        std::FILE* made = std::fopen((root_ / "a-file").c_str(), "w");
        ASSERT_NE(nullptr, made);
        std::fclose(made);
    }
    // A folder takes the layout file's own name, so the path exists but cannot be read as a file.
    // This is the one case where reading already warns.
    fs::create_directories(root_ / "layout-is-a-folder" / "imgui.ini");
    struct Case {
        const char* name;
        std::string folder;
        bool readWarns;
        std::string inWarning;
    } cases[] = {
        {"the config folder lies below a file", (root_ / "a-file" / "scene-editor").string(), false,
         "could not be made"},
        {"the config folder is a file", (root_ / "a-file").string(), false, "it is not a folder"},
        {"the layout file is a folder", (root_ / "layout-is-a-folder").string(), true, "not a regular file"},
        {"no config folder is known", "", false, "XDG_CONFIG_HOME nor HOME"},
    };
    for (const Case& c : cases) {
        // Each case starts with no messages and a new WindowLayout, so the limit of one warning is
        // expected per object, not per process.
        postedMessages().clear();
        WindowLayout layout(c.folder);
        EXPECT_EQ("", layout.read()) << c.name << ": the default layout";
        EXPECT_EQ(c.readWarns ? 1u : 0u, warningsPosted()) << c.name << ": reading";
        layout.write(kTallPanel);
        // A different text between two equal ones makes sure that the silence is not just an
        // unchanged layout being skipped. With the layout file a folder, the read posts the one
        // warning and all three writes add none; in the other cases the first write posts it.
        layout.write("[Window][Debug##Default]\nPos=1,1\n");
        layout.write(kTallPanel);
        // This has to stop the test on failure, because the lines below dereference the latest
        // message.
        ASSERT_EQ(1u, warningsPosted()) << c.name << ": one warning for every failed read and save";
        EXPECT_NE(std::string::npos, postedMessages().latest()->text.find(c.inWarning))
            << c.name << ": " << postedMessages().latest()->text;
        EXPECT_NE(std::string::npos, postedMessages().latest()->text.find("window layout")) << c.name;
    }
}

TEST_F(WindowLayoutTest, DearImGuiGetsTheSavedLayoutAndSavesOnlyWhenItAsks) {
    // In a working directory of its own, to see that Dear ImGui writes nothing there.
    const fs::path working_directory = root_ / "working-directory";
    fs::create_directories(working_directory);
    const fs::path previous_directory = fs::current_path();
    // The working directory belongs to the whole process, so it is put back at the end, before
    // TearDown deletes this one. The checks in between are EXPECTs, which let the test run on to
    // that point after a failure.
    fs::current_path(working_directory);
    const fs::path folder = root_ / "scene-editor";
    WindowLayout(folder.string()).write(kTallPanel);
    // The context has to exist before restore and GetIO, which work on the current one.
    ImGui::CreateContext();
    WindowLayout layout(folder.string());
    layout.restore();
    ImGuiIO& io = ImGui::GetIO();
    EXPECT_EQ(nullptr, io.IniFilename) << "Dear ImGui would write imgui.ini into the working directory";

    const ino_t before = inodeOf(folder / "imgui.ini");
    layout.saveWhenAsked();
    EXPECT_EQ(before, inodeOf(folder / "imgui.ini")) << "saved without being asked";

    // Dear ImGui raises this flag itself when settings change and it has no ini file name; no
    // frame runs here, so the test raises it by hand.
    io.WantSaveIniSettings = true;
    layout.saveWhenAsked();
    EXPECT_FALSE(io.WantSaveIniSettings) << "the request is answered once";
    // Dear ImGui writes back what it was given: the panel's place and size survive.
    const std::string saved = contentsOf(folder / "imgui.ini");
    // Only the start of the panel's section is looked for, since the library formats the text
    // itself and need not repeat the input byte for byte.
    EXPECT_NE(std::string::npos, saved.find("[Window][Debug##Default]\nPos=60,60\nSize=400,700\n")) << saved;
    // Destroying the context is another moment when Dear ImGui saves to its ini file name if it
    // has one, so the working directory is checked only afterwards.
    ImGui::DestroyContext();
    fs::current_path(previous_directory);
    EXPECT_TRUE(fs::is_empty(working_directory)) << "Dear ImGui wrote into the working directory";
}

} // namespace
