// Classification, display order and path arithmetic, on names and paths alone.

#include "filedialog/directory.h"
#include "filedialog/entry_list.h"
#include "filedialog/folder_browser.h"
#include "filedialog/folder_browser_seam.h"
#include "file_info_printing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// The expected extension is the text from the last dot on, dot included and case kept: "a.tar.obj"
// gives ".obj", "archive." gives "." and ".hidden" is extension throughout. Directories and links
// get an empty one even when their name has a dot, as "x.obj" and "dangling.obj" show.
TEST(FileInfoForEntry, ClassifiesAndTakesExtensionsOfFilesOnly) {
    struct Case {
        std::string name;
        std::int32_t typeCode;
        // nullopt means the entry gets no row: "." whether typed as directory or file, devices,
        // and codes that are none of the known kinds.
        std::optional<FileInfoStruct> expected;
    };
    // The name holding a NUL is built with its length of 14, because from the bare literal
    // std::string would stop after "nul" and the case would lose its ".png".
    const std::vector<Case> cases = {
        {".", kEntryTypeDirectory, std::nullopt},
        {"..", kEntryTypeDirectory, FileInfoStruct{'d', "..", ""}},
        {"x.obj", kEntryTypeDirectory, FileInfoStruct{'d', "x.obj", ""}},
        {"model.OBJ", kEntryTypeRegular, FileInfoStruct{'f', "model.OBJ", ".OBJ"}},
        {"a.tar.obj", kEntryTypeRegular, FileInfoStruct{'f', "a.tar.obj", ".obj"}},
        {"README", kEntryTypeRegular, FileInfoStruct{'f', "README", ""}},
        {"archive.", kEntryTypeRegular, FileInfoStruct{'f', "archive.", "."}},
        {".hidden", kEntryTypeRegular, FileInfoStruct{'f', ".hidden", ".hidden"}},
        {".", kEntryTypeRegular, std::nullopt},
        {"dangling.obj", kEntryTypeLink, FileInfoStruct{'l', "dangling.obj", ""}},
        {"?", kEntryTypeLink, FileInfoStruct{'l', "?", ""}},
        {"pipe.obj", kEntryTypeDevice, std::nullopt},
        {"odd", 0x1234, std::nullopt},
        {"odd", -1, std::nullopt},
        {std::string("nul\0inside.png", 14), kEntryTypeRegular,
         FileInfoStruct{'f', std::string("nul\0inside.png", 14), ".png"}},
    };
    for (const Case& c : cases) {
        // The type code is part of the trace because "." and "odd" each appear twice with
        // different codes.
        SCOPED_TRACE(c.name + " type " + std::to_string(c.typeCode));
        EXPECT_EQ(fileInfoForEntry(c.name, c.typeCode), c.expected);
    }
}

// Bytes compare as unsigned, so "Zeta.obj" precedes "a.tar.obj" ('Z' is 0x5a, 'a' 0x61) and names
// starting with 0xc3 or 0xff follow "z". A prefix comes first, "ab" before "abc". ".." has no
// reserved place: "-x" sorts above it, since '-' is 0x2d and '.' is 0x2e.
TEST(SortFileList, DirectoriesThenFilesThenLinksEachInByteOrder) {
    const std::vector<FileInfoStruct> displayOrder = {
        // Kinds compare as signed characters: no listing makes these two, but the
        // order must not depend on the platform's char.
        {'\xff', "negative kind", ""},
        {'a', "lower kind", ""},
        {'d', "-x", ""},
        {'d', "..", ""},
        {'d', "0dir", ""},
        {'d', "Zdir", ""},
        {'d', "zz", ""},
        {'f', ".hidden", ".hidden"},
        {'f', "README", ""},
        {'f', "Zeta.obj", ".obj"},
        {'f', "a.tar.obj", ".obj"},
        {'f', "ab", ""},
        {'f', "abc", ""},
        {'f', "alpha.obj", ".obj"},
        {'f', "z", ""},
        {'f', "\xc3\xa9t\xc3\xa9.obj", ".obj"},
        {'f', "\xff", ""},
        {'l', "AA", ""},
        {'l', "aa", ""},
    };
    // Several starting orders, so a comparator that merely keeps its input is caught.
    std::vector<FileInfoStruct> reversed(displayOrder.rbegin(), displayOrder.rend());
    std::vector<FileInfoStruct> rotated = displayOrder;
    // Entry 7 is ".hidden", the first file, so this order starts with the files and links and puts
    // the directories last.
    std::rotate(rotated.begin(), rotated.begin() + 7, rotated.end());
    std::vector<FileInfoStruct> interleaved;
    // Even positions first, then odd ones: 10 and 9 of the 19 entries, which separates neighbours
    // that differ only slightly, such as "ab" and "abc".
    for (std::size_t i = 0; i < displayOrder.size(); i += 2) interleaved.push_back(displayOrder[i]);
    for (std::size_t i = 1; i < displayOrder.size(); i += 2) interleaved.push_back(displayOrder[i]);

    // The list is taken by value because sortFileList works in place and the elements of a braced
    // list are const.
    for (std::vector<FileInfoStruct> list : {reversed, rotated, interleaved}) {
        sortFileList(list);
        EXPECT_EQ(list, displayOrder);
    }
}

// Leading and doubled delimiters leave no piece, but the text after the last delimiter is kept
// even when empty. The result therefore has at least one piece: "" gives one empty piece, and
// "//a//b/" gives "a", "b" and "".
TEST(SplitString, DropsEmptyPiecesButTheLast) {
    struct Case {
        std::string text;
        char delimiter;
        std::vector<std::string> pieces;
    };
    const std::vector<Case> cases = {
        {"C:\\a\\b", '\\', {"C:", "a", "b"}},
        {"C:\\", '\\', {"C:", ""}},
        {"C:\\\\a", '\\', {"C:", "a"}},
        {"abc", '\\', {"abc"}},
        {"", '\\', {""}},
        {"/home/me", '/', {"home", "me"}},
        {"/", '/', {""}},
        {"//a//b/", '/', {"a", "b", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(splitString(c.text, c.delimiter), c.pieces);
    }
}

// The search goes on behind the text just inserted, so "aaa" with "a" to "aa" ends at six letters
// instead of growing for ever. An empty search text matches nothing: the call returns false and
// leaves the text alone.
TEST(ReplaceString, ReplacesEveryOccurrenceOnceAndReportsWhetherAny) {
    struct Case {
        std::string text;
        std::string from;
        std::string to;
        bool replaced;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"C:\\Users\\me\\*", "\\*", "", true, "C:\\Users\\me"},
        {"C:\\*", "\\*", "", true, "C:"},
        {"a*b*c", "*", "--", true, "a--b--c"},
        {"aaa", "a", "aa", true, "aaaaaa"},
        {"abab", "ab", "", true, ""},
        {"abc", "x", "y", false, "abc"},
        {"", "x", "y", false, ""},
        {"abc", "", "z", false, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\" from \"" + c.from + "\" to \"" + c.to + "\"");
        // replaceString edits its argument, so it gets a copy of the const case. The call has to
        // come before the check of the text, which reads what it changed.
        std::string text = c.text;
        EXPECT_EQ(replaceString(text, c.from, c.to), c.replaced);
        EXPECT_EQ(text, c.result);
    }
}

// A browser showing path, its buttons made from it, nothing listed.
FolderBrowser browserAt(const std::string& path) {
    FolderBrowser browser;
    FolderBrowserSeam::setPath(browser, path);
    browser.decomposeCurrentPath();
    return browser;
}

// The root is a component of its own at index 0, so "/" gives one component and "/home/me" three.
// Empty pieces vanish even at the end, unlike in splitString: "//home//me/" also gives three.
TEST(PathArithmetic, DecomposesIntoTheRootAndTheNonEmptyPieces) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"/home/me", {"/", "home", "me"}},
        {"/", {"/"}},
        {"//home//me/", {"/", "home", "me"}},
        {"/my docs/x y", {"/", "my docs", "x y"}},
    };
    for (const auto& [path, components] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(browserAt(path).pathComponents(), components);
    }
}

// Component i composes to the root and the first i names. "/home/me" has the components 0 to 2, so
// 2 gives the whole path back and 3 has to leave it unchanged.
TEST(PathArithmetic, ComposesTheRootJoinedWithComponentsUpToTheOneChosen) {
    const std::vector<std::pair<std::size_t, std::string>> cases = {
        {0, "/"}, {1, "/home"}, {2, "/home/me"}, {3, "/home/me"}, // past the last component: ignored
    };
    for (const auto& [component, expected] : cases) {
        SCOPED_TRACE(component);
        FolderBrowser browser = browserAt("/home/me");
        browser.composeNewPath(component);
        EXPECT_EQ(browser.path(), expected);
    }
}

// The root is the special case both ways: entering from "/" must not give "//sub", and going up
// from "/home" must give "/" and not an empty path.
TEST(PathArithmetic, EntersWithOneSlashAndGoesUpToTheParentOrStaysAtTheRoot) {
    struct Case {
        std::string from;
        std::string entered; // the path after entering "sub"
        std::string wentUp;  // the path after going up
    };
    const std::vector<Case> cases = {
        {"/", "/sub", "/"},
        {"/home", "/home/sub", "/"},
        {"/home/me", "/home/me/sub", "/home"},
        {"/my docs", "/my docs/sub", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        FolderBrowser entering = browserAt(c.from);
        entering.enterDirectory("sub");
        EXPECT_EQ(entering.path(), c.entered);

        // A second browser, because entering has already changed the path of the first and going
        // up has to start from the same place.
        FolderBrowser goingUp = browserAt(c.from);
        goingUp.goUp();
        EXPECT_EQ(goingUp.path(), c.wentUp);
    }
}

TEST(PathArithmetic, EnteringThenGoingUpReturnsWhereItStarted) {
    // The dialog's own sequence: change the path, then rebuild the components from it.
    for (const std::string start : {"/", "/home", "/home/me"}) {
        SCOPED_TRACE(start);
        FolderBrowser browser = browserAt(start);
        // From "/" the path runs through "/a b", "/a b/c" and "/a b" back to "/".
        browser.enterDirectory("a b");
        browser.decomposeCurrentPath();
        browser.enterDirectory("c");
        browser.decomposeCurrentPath();
        browser.goUp();
        browser.decomposeCurrentPath();
        browser.goUp();
        browser.decomposeCurrentPath();
        EXPECT_EQ(browser.path(), start);
        // The comparison is with a newly made browser, so a component left over from the deeper
        // path would show.
        EXPECT_EQ(browser.pathComponents(), browserAt(start).pathComponents());
    }
}

} // namespace

namespace {

// Even ".." is turned down rather than taken as a move to the parent, which is goUp's work.
TEST(PathArithmetic, NamesNoEntryCanHaveAreNotEntered) {
    // "" once made "/home/me/", whose buttons composed back to "/home/me": the path and
    // the buttons disagreed. A name with '/' or NUL would show one directory and list another.
    const std::string kNames[] = {"", ".", "..", "a/b", "/", std::string("x\0y", 3)};
    for (const std::string& name : kNames) {
        SCOPED_TRACE(name);
        FolderBrowser browser = browserAt("/home/me");
        browser.enterDirectory(name);
        browser.decomposeCurrentPath();
        EXPECT_EQ(browser.path(), "/home/me");
        EXPECT_EQ(browser.pathComponents(), browserAt("/home/me").pathComponents());
    }
}

} // namespace
