// FileDialog::scanDir on real directories, and walking them the way the dialog does.

#include "filedialog/file_dialog.h"
#include "file_info_printing.h"
#include "temp_tree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The browse tree as the dialog shows it: no ".", no FIFO, socket or links to them;
// links shown as what they lead to, and as links only when they lead nowhere.
const std::vector<FileInfoStruct> kBrowseTreeRows = {
    {'d', "-x", ""},
    {'d', "..", ""},
    {'d', "sub", ""},
    {'d', "to-dir", ""},
    {'d', "x.obj", ""},
    {'f', ".hidden", ".hidden"},
    {'f', "README", ""},
    {'f', "Zeta.obj", ".obj"},
    {'f', "a.tar.obj", ".obj"},
    {'f', "alpha.obj", ".obj"},
    {'f', "archive.", "."},
    {'f', "bad\xff\xfe.png", ".png"},
    {'f', "model.OBJ", ".OBJ"},
    {'f', "to-file.obj", ".obj"},
    {'f', "with space.obj", ".obj"},
    {'l', "dangling", ""},
    {'l', "loop", ""},
    {'l', "ping", ""},
    {'l', "pong", ""},
};

const std::vector<FileInfoStruct> kSubRows = {
    {'d', "..", ""},
    {'f', "inner.png", ".png"},
};

std::vector<std::string> componentsOf(const std::string& absolutePath) {
    std::vector<std::string> components = {"/"};
    std::size_t start = 1;
    while (start < absolutePath.size()) {
        std::size_t slash = absolutePath.find('/', start);
        if (slash == std::string::npos) slash = absolutePath.size();
        components.push_back(absolutePath.substr(start, slash - start));
        start = slash + 1;
    }
    return components;
}

bool listsDirectory(const FileDialog& dialog, const std::string& name) {
    return std::any_of(dialog.fileList.begin(), dialog.fileList.end(),
                       [&](const FileInfoStruct& row) { return row.type == 'd' && row.fileName == name; });
}

TEST(ScanDir, FirstScanResolvesTheStartPathAndListsInDisplayOrder) {
    TempTree tree;
    buildBrowseTree(tree);
    // A path the user could type: relative to the working directory, with ".." and a
    // trailing slash, through a link.
    WorkingDirectory inTree(tree.root());
    FileDialog dialog;
    dialog.scanDir("to-dir/../");

    EXPECT_EQ(dialog.currentPath, tree.root());
    EXPECT_EQ(dialog.pathDecomposition, componentsOf(tree.root()));
    EXPECT_EQ(dialog.fileList, kBrowseTreeRows);
}

TEST(ScanDir, LaterScansListThePathGivenWithoutResolvingIt) {
    TempTree tree;
    buildBrowseTree(tree);
    FileDialog dialog;
    dialog.scanDir(tree.root());
    const std::vector<std::string> components = dialog.pathDecomposition;

    dialog.scanDir(tree.path("sub"));
    EXPECT_EQ(dialog.fileList, kSubRows);
    EXPECT_EQ(dialog.currentPath, tree.root());
    EXPECT_EQ(dialog.pathDecomposition, components);

    // A path that cannot be listed empties the list and changes nothing else.
    dialog.scanDir(tree.path("README"));
    EXPECT_TRUE(dialog.fileList.empty());
    EXPECT_EQ(dialog.currentPath, tree.root());
    EXPECT_EQ(dialog.pathDecomposition, components);
}

TEST(ScanDir, UnusableStartPathFallsBackToTheWorkingDirectory) {
    TempTree tree;
    tree.makeDirectory("work");
    tree.makeFile("work/scene.obj");
    tree.makeFile("plain-file");
    WorkingDirectory inWork(tree.path("work"));
    const std::vector<FileInfoStruct> workRows = {{'d', "..", ""}, {'f', "scene.obj", ".obj"}};

    for (const std::string& start : {tree.path("missing"), tree.path("plain-file"), std::string()}) {
        SCOPED_TRACE("start path \"" + start + "\"");
        FileDialog dialog;
        dialog.scanDir(start);
        EXPECT_EQ(dialog.currentPath, tree.path("work"));
        EXPECT_EQ(dialog.pathDecomposition, componentsOf(tree.path("work")));
        EXPECT_EQ(dialog.fileList, workRows);
    }
}

TEST(ScanDir, NothingToListWhenTheWorkingDirectoryIsGoneToo) {
    TempTree tree;
    tree.makeDirectory("gone");
    WorkingDirectory inGone(tree.path("gone"));
    ASSERT_EQ(rmdir(tree.path("gone").c_str()), 0);

    FileDialog dialog;
    dialog.currentPath = "/before";
    dialog.fileList = {{'f', "stale.obj", ".obj"}};
    dialog.scanDir(tree.path("missing"));
    EXPECT_TRUE(dialog.fileList.empty());
    EXPECT_EQ(dialog.currentPath, "/before");
    EXPECT_TRUE(dialog.pathDecomposition.empty());
}

TEST(ScanDir, RootIsItsOwnSingleComponent) {
    FileDialog dialog;
    dialog.scanDir("/");
    EXPECT_EQ(dialog.currentPath, "/");
    EXPECT_EQ(dialog.pathDecomposition, std::vector<std::string>{"/"});
    EXPECT_TRUE(listsDirectory(dialog, ".."));
}

// What the dialog does after a click that changes directory.
void listCurrentPath(FileDialog& dialog) {
    dialog.scanDir(dialog.currentPath);
    dialog.decomposeCurrentPath();
}

TEST(ScanDir, WalksDownThroughDirectoriesAndLinksAndBackUp) {
    TempTree tree;
    buildBrowseTree(tree);
    FileDialog dialog;
    dialog.scanDir(tree.root());

    for (const std::string link : {"sub", "to-dir"}) {
        SCOPED_TRACE(link);
        dialog.enterDirectory(link);
        listCurrentPath(dialog);
        EXPECT_EQ(dialog.currentPath, tree.path(link));
        EXPECT_EQ(dialog.pathDecomposition, componentsOf(tree.path(link)));
        EXPECT_EQ(dialog.fileList, kSubRows);

        // Up leads back along the path taken, also through a link.
        dialog.goUp();
        listCurrentPath(dialog);
        EXPECT_EQ(dialog.currentPath, tree.root());
        EXPECT_EQ(dialog.fileList, kBrowseTreeRows);
    }

    // The first path button lists the root, whose listing holds the first directory
    // of the tree's path.
    dialog.composeNewPath(0);
    listCurrentPath(dialog);
    EXPECT_EQ(dialog.currentPath, "/");
    EXPECT_EQ(dialog.pathDecomposition, std::vector<std::string>{"/"});
    EXPECT_TRUE(listsDirectory(dialog, componentsOf(tree.root())[1]));

    // Entering from the root adds no second slash.
    dialog.enterDirectory(componentsOf(tree.root())[1]);
    EXPECT_EQ(dialog.currentPath, "/" + componentsOf(tree.root())[1]);
}

} // namespace
