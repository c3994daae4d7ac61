// FolderBrowser::scanDir on real directories, and walking them the way the dialog does.

#include "filedialog/folder_browser.h"
#include "filedialog/folder_browser_seam.h"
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

bool listsDirectory(const FolderBrowser& browser, const std::string& name) {
    return std::any_of(browser.rows().begin(), browser.rows().end(),
                       [&](const FileInfoStruct& row) { return row.type == 'd' && row.fileName == name; });
}

TEST(ScanDir, FirstScanResolvesTheStartPathAndListsInDisplayOrder) {
    TempTree tree;
    buildBrowseTree(tree);
    // A path the user could type: relative to the working directory, with ".." and a
    // trailing slash, through a link.
    WorkingDirectory inTree(tree.root());
    FolderBrowser browser;
    browser.scanDir("to-dir/../");

    EXPECT_EQ(browser.path(), tree.root());
    EXPECT_EQ(browser.pathComponents(), componentsOf(tree.root()));
    EXPECT_EQ(browser.rows(), kBrowseTreeRows);
}

TEST(ScanDir, LaterScansListThePathGivenWithoutResolvingIt) {
    TempTree tree;
    buildBrowseTree(tree);
    FolderBrowser browser;
    browser.scanDir(tree.root());
    const std::vector<std::string> components = browser.pathComponents();

    browser.scanDir(tree.path("sub"));
    EXPECT_EQ(browser.rows(), kSubRows);
    EXPECT_EQ(browser.path(), tree.root());
    EXPECT_EQ(browser.pathComponents(), components);

    // A path that cannot be listed empties the list and changes nothing else.
    browser.scanDir(tree.path("README"));
    EXPECT_TRUE(browser.rows().empty());
    EXPECT_EQ(browser.path(), tree.root());
    EXPECT_EQ(browser.pathComponents(), components);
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
        FolderBrowser browser;
        browser.scanDir(start);
        EXPECT_EQ(browser.path(), tree.path("work"));
        EXPECT_EQ(browser.pathComponents(), componentsOf(tree.path("work")));
        EXPECT_EQ(browser.rows(), workRows);
    }
}

TEST(ScanDir, NothingToListWhenTheWorkingDirectoryIsGoneToo) {
    TempTree tree;
    tree.makeDirectory("gone");
    WorkingDirectory inGone(tree.path("gone"));
    ASSERT_EQ(rmdir(tree.path("gone").c_str()), 0);

    // A path and rows no first scan leaves, so any change to them shows.
    FolderBrowser browser;
    FolderBrowserSeam::setPath(browser, "/before");
    FolderBrowserSeam::setRows(browser, {{'f', "stale.obj", ".obj"}});
    browser.scanDir(tree.path("missing"));
    EXPECT_TRUE(browser.rows().empty());
    EXPECT_EQ(browser.path(), "/before");
    EXPECT_TRUE(browser.pathComponents().empty());
}

TEST(ScanDir, RootIsItsOwnSingleComponent) {
    FolderBrowser browser;
    browser.scanDir("/");
    EXPECT_EQ(browser.path(), "/");
    EXPECT_EQ(browser.pathComponents(), std::vector<std::string>{"/"});
    EXPECT_TRUE(listsDirectory(browser, ".."));
}

// What the dialog does after a click that changes directory.
void listCurrentPath(FolderBrowser& browser) {
    browser.scanDir(browser.path());
    browser.decomposeCurrentPath();
}

TEST(ScanDir, WalksDownThroughDirectoriesAndLinksAndBackUp) {
    TempTree tree;
    buildBrowseTree(tree);
    FolderBrowser browser;
    browser.scanDir(tree.root());

    for (const std::string link : {"sub", "to-dir"}) {
        SCOPED_TRACE(link);
        browser.enterDirectory(link);
        listCurrentPath(browser);
        EXPECT_EQ(browser.path(), tree.path(link));
        EXPECT_EQ(browser.pathComponents(), componentsOf(tree.path(link)));
        EXPECT_EQ(browser.rows(), kSubRows);

        // Up leads back along the path taken, also through a link.
        browser.goUp();
        listCurrentPath(browser);
        EXPECT_EQ(browser.path(), tree.root());
        EXPECT_EQ(browser.rows(), kBrowseTreeRows);
    }

    // The first path button lists the root, whose listing holds the first directory
    // of the tree's path.
    browser.composeNewPath(0);
    listCurrentPath(browser);
    EXPECT_EQ(browser.path(), "/");
    EXPECT_EQ(browser.pathComponents(), std::vector<std::string>{"/"});
    EXPECT_TRUE(listsDirectory(browser, componentsOf(tree.root())[1]));

    // Entering from the root adds no second slash.
    browser.enterDirectory(componentsOf(tree.root())[1]);
    EXPECT_EQ(browser.path(), "/" + componentsOf(tree.root())[1]);
}

} // namespace
