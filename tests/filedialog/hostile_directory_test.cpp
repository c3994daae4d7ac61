// Directories a user could browse that are full of traps: each is listed and walked in a
// child process bounded in time and memory, and the dialog's rows and path must stay
// true to the file system.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bounded_run.h"
#include "filedialog/directory.h"
#include "filedialog/entry_list.h"
#include "filedialog/folder_browser.h"
#include "temp_tree.h"

namespace {

// The user nobody, for the row that needs a directory root could still read.
constexpr uid_t kNobody = 65534;

// Rebuilds the path without composeNewPath, so the check does not rest on the code it tests. Index
// 0 is the root and is skipped: "/", "home", "me" gives "/home/me", and the root alone leaves
// nothing to join, which becomes "/".
std::string composedFromButtons(const std::vector<std::string>& components) {
    std::string path;
    for (std::size_t i = 1; i < components.size(); ++i) path += "/" + components[i];
    return path.empty() ? "/" : path;
}

// Lists path as the dialog does on a change of directory.
void show(FolderBrowser& browser) {
    // The temporary copy keeps scanDir's argument apart from the browser's own path.
    // enterDirectory and goUp change only the path, so a check of rows or buttons needs both of
    // these calls first.
    browser.scanDir(std::string(browser.path()));
    browser.decomposeCurrentPath();
}

// A browser opened on path as the dialog's first opening does.
FolderBrowser openedOn(const std::string& path) {
    FolderBrowser browser;
    // On a new browser scanDir alone has to set the path and make the buttons: callers pass the
    // result straight to shownConsistently, with no decomposeCurrentPath between.
    browser.scanDir(path);
    return browser;
}

// The pointer leads into the browser's own rows, so it must not be used after the browser lists
// again. Null means that no row has this name.
const FileInfoStruct* row(const FolderBrowser& browser, const std::string& name) {
    for (const FileInfoStruct& info : browser.rows())
        if (info.fileName == name) return &info;
    return nullptr;
}

// "" when the path is absolute, the buttons agree with it and the rows are in order.
std::string shownConsistently(const FolderBrowser& browser) {
    // The test for an empty path comes first, since the next one reads its first character.
    if (browser.path().empty() || browser.path()[0] != '/') return "path not absolute: " + browser.path();
    if (composedFromButtons(browser.pathComponents()) != browser.path())
        return "buttons disagree with " + browser.path();
    if (!std::is_sorted(browser.rows().begin(), browser.rows().end(), fileInfoBefore)) return "rows out of order";
    if (row(browser, ".") != nullptr) return "\".\" listed";
    return "";
}

// One letter for each name, in the order asked, with '-' for a name that has no row. One
// comparison thus checks both presence and kind: "lll-d" means three links, one entry left out and
// a directory.
std::string kinds(const FolderBrowser& browser, const std::vector<std::string>& names) {
    std::string letters;
    for (const std::string& name : names) {
        const FileInfoStruct* info = row(browser, name);
        letters += info == nullptr ? '-' : info->type;
    }
    return letters;
}

// Every row of a system directory is what stat says it leads to, and nothing else is.
std::string rowsMatchTheFileSystem(const FolderBrowser& browser) {
    for (const FileInfoStruct& info : browser.rows()) {
        struct stat target;
        const std::string path = browser.path() + "/" + info.fileName;
        // stat follows links, so a link to a directory counts as a directory here. Only a target
        // that cannot be reached makes stat fail.
        const bool exists = ::stat(path.c_str(), &target) == 0;
        // /proc changes under the listing: a process may end between listing and checking.
        if (!exists && info.type != 'l' && ::lstat(path.c_str(), &target) != 0) continue;
        // A link that leads nowhere is expected as 'l' and a working one as the kind of its
        // target. Whatever is neither directory nor regular file gets '?', which no row may be.
        const char expected = !exists ? 'l' : S_ISDIR(target.st_mode) ? 'd' : S_ISREG(target.st_mode) ? 'f' : '?';
        if (expected == '?') return "a device, FIFO or socket is listed: " + info.fileName;
        if (info.type != expected) return "wrong kind for " + info.fileName;
    }
    return "";
}

struct Row {
    const char* name;
    std::function<void(const TempTree&)> build; // in the test, outside the bound
    // Runs in the child process, whose changes to memory do not reach the test, so it reports by
    // its return value: "" for success, otherwise what went wrong.
    std::function<std::string(const TempTree&)> check;
};

TEST(HostileDirectory, EveryTrapIsListedTrulyWithinTheRowBounds) {
    const Row rows[] = {
        {"a link to its own directory, entered 60 times and left again",
         [](const TempTree& tree) {
             // The link leads back to the directory holding it, so the same two entries appear at
             // every depth while the path grows by "/loop" each time.
             tree.makeSymlink("loop", ".");
             tree.makeFile("x.obj");
         },
         [](const TempTree& tree) -> std::string {
             FolderBrowser browser = openedOn(tree.root());
             if (kinds(browser, {"loop", "x.obj"}) != "df")
                 return "first listing: " + kinds(browser, {"loop", "x.obj"});
             std::size_t listed = 0;
             // Linux follows at most 40 links in one path, so 60 steps go past the limit and both
             // the full and the empty listing are met.
             for (int i = 0; i < 60; ++i) {
                 browser.enterDirectory("loop");
                 show(browser);
                 // The path and buttons are checked even where the list is empty, because they
                 // must stay right when the directory can no longer be opened.
                 const std::string broken = shownConsistently(browser);
                 if (!broken.empty()) return broken;
                 // Past the kernel's limit on links in one path the list is empty, never wrong.
                 if (!browser.rows().empty()) {
                     if (kinds(browser, {"loop", "x.obj"}) != "df") return "a wrong listing inside the loop";
                     ++listed;
                 }
             }
             // Without this floor a browser that listed nothing inside the loop would pass, since
             // empty lists are allowed above.
             if (listed < 30) return "the loop stopped listing after " + std::to_string(listed);
             // Going up has to shorten the path by one name. Following the file system's own ".."
             // from inside the loop would lead to the parent of the tree, not back along the 60
             // steps.
             for (int i = 0; i < 60; ++i) {
                 browser.goUp();
                 show(browser);
             }
             if (browser.path() != tree.root() || kinds(browser, {"loop", "x.obj"}) != "df")
                 return "going back up ended at " + browser.path();
             return "";
         }},
        {"a -> b -> a, a dangling link, a link to /dev/null",
         [](const TempTree& tree) {
             tree.makeSymlink("a", "b");
             tree.makeSymlink("b", "a");
             tree.makeSymlink("dangling", "nowhere");
             tree.makeSymlink("null", "/dev/null");
         },
         [](const TempTree& tree) -> std::string {
             const FolderBrowser browser = openedOn(tree.root());
             // The two links in a cycle and the dangling one have no target to reach and are
             // listed as links. "null" leads to a device, so it gets no row.
             const std::string found = kinds(browser, {"a", "b", "dangling", "null", ".."});
             return found == "lll-d" ? shownConsistently(browser) : "kinds " + found;
         }},
        {"a directory that cannot be read, as an unprivileged user",
         [](const TempTree& tree) {
             // Others may pass through the tree to its locked directory.
             ::chmod(tree.root().c_str(), 0755);
             tree.makeDirectory("locked");
             // The file has to be made before the directory loses its permissions. It gives the
             // listing something it could wrongly show.
             tree.makeFile("locked/inside.obj");
             ::chmod(tree.path("locked").c_str(), 0);
         },
         [](const TempTree& tree) -> std::string {
             // The test runs as root in CI, and root reads everything.
             if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                 return "could not become nobody";
             // Root has been given up by now, groups first and user last, because without root the
             // other two calls would be refused. This happens in the child alone, so the test
             // itself keeps the rights it needs to remove the tree.
             FolderBrowser browser = openedOn(tree.root());
             if (kinds(browser, {"locked"}) != "d") return "locked not listed as a directory";
             browser.enterDirectory("locked");
             show(browser);
             // The rows of the parent must not stay behind when the new directory cannot be read.
             // The path still moves there, as the next check demands, so that going up can lead
             // back.
             if (!browser.rows().empty()) return "rows in a directory that cannot be read";
             if (browser.path() != tree.path("locked")) return "path " + browser.path();
             const std::string broken = shownConsistently(browser);
             if (!broken.empty()) return broken;
             browser.goUp();
             show(browser);
             return kinds(browser, {"locked"}) == "d" ? "" : "going up lists nothing";
         }},
        {"100,000 entries",
         [](const TempTree& tree) {
             for (int i = 0; i < 100000; ++i) {
                 // The numbers have no leading zeros, but "f0.obj" is still the first file in byte
                 // order, as '0' is the lowest digit.
                 const int fd = ::open(tree.path("f" + std::to_string(i) + ".obj").c_str(), O_CREAT | O_WRONLY, 0644);
                 ::close(fd);
             }
         },
         [](const TempTree& tree) -> std::string {
             const FolderBrowser browser = openedOn(tree.root());
             // The 100,000 files and "..". Checking the size first also makes the two indexes used
             // next valid.
             if (browser.rows().size() != 100001) return "rows: " + std::to_string(browser.rows().size());
             if (browser.rows()[0].fileName != ".." || browser.rows()[1].fileName != "f0.obj") return "first rows";
             return shownConsistently(browser);
         }},
        {"names with \\xff, a newline, %s%n, a##b, x###y and z###y",
         [](const TempTree& tree) {
             // 0xff never occurs in valid UTF-8, "%s%n" would do harm if a name were used as a
             // printf format, and the "#" runs are ImGui label markers. The names must come
             // through the listing byte for byte.
             for (const char* name : {"bad\xff.png", "new\nline.obj", "%s%n", "a##b", "x###y", "z###y"})
                 tree.makeFile(name);
         },
         [](const TempTree& tree) -> std::string {
             const FolderBrowser browser = openedOn(tree.root());
             const std::string found =
                 kinds(browser, {"bad\xff.png", "new\nline.obj", "%s%n", "a##b", "x###y", "z###y"});
             if (found != "ffffff") return "kinds " + found;
             // row cannot return null here, because the six letters 'f' have just shown that the
             // names are listed.
             if (row(browser, "bad\xff.png")->ext != ".png" || row(browser, "new\nline.obj")->ext != ".obj")
                 return "extensions";
             return shownConsistently(browser);
         }},
        {"a file removed between listing and stat", [](const TempTree&) {},
         [](const TempTree& tree) -> std::string {
             const int fd = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
             // Nothing named "gone" was ever made, which looks the same as a file removed after
             // its name was read. DT_UNKNOWN says nothing about the kind, so the answer has to
             // come from the file system, where the lookup fails; both calls must then give the
             // link code, and the entry stays as an 'l' row.
             const std::int32_t untyped = entryTypeCode(fd, "gone", DT_UNKNOWN);
             const std::int32_t link = entryTypeCode(fd, "gone", DT_LNK);
             ::close(fd);
             const std::optional<FileInfoStruct> info = fileInfoForEntry("gone", untyped);
             return untyped == kEntryTypeLink && link == kEntryTypeLink && info && info->type == 'l' ? ""
                                                                                                     : "not a link";
         }},
        {"going up from /", [](const TempTree&) {},
         [](const TempTree&) -> std::string {
             FolderBrowser browser = openedOn("/");
             const std::size_t rows = browser.rows().size();
             browser.goUp();
             show(browser);
             if (browser.path() != "/" || browser.pathComponents() != std::vector<std::string>{"/"})
                 return "path " + browser.path();
             // Asking for more than zero rows keeps two empty listings from passing as equal.
             return browser.rows().size() == rows && rows > 0 ? shownConsistently(browser) : "the root lists otherwise";
         }},
        {"browsing /proc and its self link", [](const TempTree&) {},
         [](const TempTree&) -> std::string {
             FolderBrowser browser = openedOn("/proc");
             if (kinds(browser, {"self", "cpuinfo"}) != "df") return "kinds " + kinds(browser, {"self", "cpuinfo"});
             // Both checks return "" on success, so the joined text is empty only if neither found
             // anything.
             std::string broken = shownConsistently(browser) + rowsMatchTheFileSystem(browser);
             if (!broken.empty()) return broken;
             browser.enterDirectory("self");
             show(browser);
             // The path keeps the link's name "self" and is not replaced by the numbered directory
             // it leads to, so the buttons still match what was entered.
             if (browser.path() != "/proc/self" || kinds(browser, {"fd", "status"}) != "df") return "inside self";
             return shownConsistently(browser) + rowsMatchTheFileSystem(browser);
         }},
        {"browsing /dev", [](const TempTree&) {},
         [](const TempTree&) -> std::string {
             const FolderBrowser browser = openedOn("/dev");
             // These two names are asked for directly; the call below then checks that no other
             // device, FIFO or socket has a row either.
             if (row(browser, "null") != nullptr || row(browser, "zero") != nullptr) return "a device is listed";
             return shownConsistently(browser) + rowsMatchTheFileSystem(browser);
         }},
    };
    // Inside this loop the variable hides the helper function row; the checks above are outside
    // its scope and still call the helper.
    for (const Row& row : rows) {
        TempTree tree;
        row.build(tree);
        // The chmod that follows has to come before the ASSERT, which leaves the test at once and
        // would destroy the tree with its directory still locked. For rows that made no "locked"
        // it fails and changes nothing.
        const BoundedRun run = runBounded([&] { return row.check(tree); });
        ::chmod(tree.path("locked").c_str(), 0755); // so the tree can be removed
        // Fatal, because a child that did not finish has no result to compare; the remaining rows
        // are then not run.
        ASSERT_TRUE(run.finished) << row.name << ": " << run.failure;
        EXPECT_EQ("", run.result) << row.name;
        expectWithinRowBounds(run, std::string("directory ") + row.name);
    }
}

} // namespace
