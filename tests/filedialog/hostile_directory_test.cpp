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
#include "filedialog/file_dialog.h"
#include "temp_tree.h"

namespace {

// The user nobody, for the row that needs a directory root could still read.
constexpr uid_t kNobody = 65534;

std::string composedFromButtons(const std::vector<std::string>& components) {
    std::string path;
    for (std::size_t i = 1; i < components.size(); ++i) path += "/" + components[i];
    return path.empty() ? "/" : path;
}

// Lists path as the dialog does on a change of directory.
void show(FileDialog& dialog) {
    dialog.scanDir(std::string(dialog.currentPath));
    dialog.decomposeCurrentPath();
}

// Opens the dialog on path as its first opening does.
FileDialog openedOn(const std::string& path) {
    FileDialog dialog;
    dialog.scanDir(path);
    return dialog;
}

const FileInfoStruct* row(const FileDialog& dialog, const std::string& name) {
    for (const FileInfoStruct& info : dialog.fileList)
        if (info.fileName == name) return &info;
    return nullptr;
}

// "" when the path is absolute, the buttons agree with it and the rows are in order.
std::string shownConsistently(const FileDialog& dialog) {
    if (dialog.currentPath.empty() || dialog.currentPath[0] != '/') return "path not absolute: " + dialog.currentPath;
    if (composedFromButtons(dialog.pathDecomposition) != dialog.currentPath)
        return "buttons disagree with " + dialog.currentPath;
    if (!std::is_sorted(dialog.fileList.begin(), dialog.fileList.end(), fileInfoBefore)) return "rows out of order";
    if (row(dialog, ".") != nullptr) return "\".\" listed";
    return "";
}

std::string kinds(const FileDialog& dialog, const std::vector<std::string>& names) {
    std::string letters;
    for (const std::string& name : names) {
        const FileInfoStruct* info = row(dialog, name);
        letters += info == nullptr ? '-' : info->type;
    }
    return letters;
}

// Every row of a system directory is what stat says it leads to, and nothing else is.
std::string rowsMatchTheFileSystem(const FileDialog& dialog) {
    for (const FileInfoStruct& info : dialog.fileList) {
        struct stat target;
        const std::string path = dialog.currentPath + "/" + info.fileName;
        const bool exists = ::stat(path.c_str(), &target) == 0;
        // /proc changes under the listing: a process may end between listing and checking.
        if (!exists && info.type != 'l' && ::lstat(path.c_str(), &target) != 0) continue;
        const char expected =
            !exists ? 'l' : S_ISDIR(target.st_mode) ? 'd' : S_ISREG(target.st_mode) ? 'f' : '?';
        if (expected == '?') return "a device, FIFO or socket is listed: " + info.fileName;
        if (info.type != expected) return "wrong kind for " + info.fileName;
    }
    return "";
}

struct Row {
    const char* name;
    std::function<void(const TempTree&)> build; // in the test, outside the bound
    std::function<std::string(const TempTree&)> check;
};

TEST(HostileDirectory, EveryTrapIsListedTrulyWithinTheRowBounds) {
    const Row rows[] = {
        {"a link to its own directory, entered 60 times and left again",
         [](const TempTree& tree) {
             tree.makeSymlink("loop", ".");
             tree.makeFile("x.obj");
         },
         [](const TempTree& tree) -> std::string {
             FileDialog dialog = openedOn(tree.root());
             if (kinds(dialog, {"loop", "x.obj"}) != "df") return "first listing: " + kinds(dialog, {"loop", "x.obj"});
             std::size_t listed = 0;
             for (int i = 0; i < 60; ++i) {
                 dialog.enterDirectory("loop");
                 show(dialog);
                 const std::string broken = shownConsistently(dialog);
                 if (!broken.empty()) return broken;
                 // Past the kernel's limit on links in one path the list is empty, never wrong.
                 if (!dialog.fileList.empty()) {
                     if (kinds(dialog, {"loop", "x.obj"}) != "df") return "a wrong listing inside the loop";
                     ++listed;
                 }
             }
             if (listed < 30) return "the loop stopped listing after " + std::to_string(listed);
             for (int i = 0; i < 60; ++i) {
                 dialog.goUp();
                 show(dialog);
             }
             if (dialog.currentPath != tree.root() || kinds(dialog, {"loop", "x.obj"}) != "df")
                 return "going back up ended at " + dialog.currentPath;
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
             const FileDialog dialog = openedOn(tree.root());
             const std::string found = kinds(dialog, {"a", "b", "dangling", "null", ".."});
             return found == "lll-d" ? shownConsistently(dialog) : "kinds " + found;
         }},
        {"a directory that cannot be read, as an unprivileged user",
         [](const TempTree& tree) {
             // Others may pass through the tree to its locked directory.
             ::chmod(tree.root().c_str(), 0755);
             tree.makeDirectory("locked");
             tree.makeFile("locked/inside.obj");
             ::chmod(tree.path("locked").c_str(), 0);
         },
         [](const TempTree& tree) -> std::string {
             // The test runs as root in CI, and root reads everything.
             if (::geteuid() == 0 &&
                 (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                 return "could not become nobody";
             FileDialog dialog = openedOn(tree.root());
             if (kinds(dialog, {"locked"}) != "d") return "locked not listed as a directory";
             dialog.enterDirectory("locked");
             show(dialog);
             if (!dialog.fileList.empty()) return "rows in a directory that cannot be read";
             if (dialog.currentPath != tree.path("locked")) return "path " + dialog.currentPath;
             const std::string broken = shownConsistently(dialog);
             if (!broken.empty()) return broken;
             dialog.goUp();
             show(dialog);
             return kinds(dialog, {"locked"}) == "d" ? "" : "going up lists nothing";
         }},
        {"100,000 entries",
         [](const TempTree& tree) {
             for (int i = 0; i < 100000; ++i) {
                 const int fd = ::open(tree.path("f" + std::to_string(i) + ".obj").c_str(), O_CREAT | O_WRONLY, 0644);
                 ::close(fd);
             }
         },
         [](const TempTree& tree) -> std::string {
             const FileDialog dialog = openedOn(tree.root());
             if (dialog.fileList.size() != 100001) return "rows: " + std::to_string(dialog.fileList.size());
             if (dialog.fileList[0].fileName != ".." || dialog.fileList[1].fileName != "f0.obj") return "first rows";
             return shownConsistently(dialog);
         }},
        {"names with \\xff, a newline, %s%n, a##b, x###y and z###y",
         [](const TempTree& tree) {
             for (const char* name : {"bad\xff.png", "new\nline.obj", "%s%n", "a##b", "x###y", "z###y"})
                 tree.makeFile(name);
         },
         [](const TempTree& tree) -> std::string {
             const FileDialog dialog = openedOn(tree.root());
             const std::string found = kinds(dialog, {"bad\xff.png", "new\nline.obj", "%s%n", "a##b", "x###y", "z###y"});
             if (found != "ffffff") return "kinds " + found;
             if (row(dialog, "bad\xff.png")->ext != ".png" || row(dialog, "new\nline.obj")->ext != ".obj")
                 return "extensions";
             return shownConsistently(dialog);
         }},
        {"a file removed between listing and stat", [](const TempTree&) {},
         [](const TempTree& tree) -> std::string {
             const int fd = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
             const std::int32_t untyped = entryTypeCode(fd, "gone", DT_UNKNOWN);
             const std::int32_t link = entryTypeCode(fd, "gone", DT_LNK);
             ::close(fd);
             const std::optional<FileInfoStruct> info = fileInfoForEntry("gone", untyped);
             return untyped == kEntryTypeLink && link == kEntryTypeLink && info && info->type == 'l' ? "" : "not a link";
         }},
        {"going up from /", [](const TempTree&) {},
         [](const TempTree&) -> std::string {
             FileDialog dialog = openedOn("/");
             const std::size_t rows = dialog.fileList.size();
             dialog.goUp();
             show(dialog);
             if (dialog.currentPath != "/" || dialog.pathDecomposition != std::vector<std::string>{"/"})
                 return "path " + dialog.currentPath;
             return dialog.fileList.size() == rows && rows > 0 ? shownConsistently(dialog) : "the root lists otherwise";
         }},
        {"browsing /proc and its self link", [](const TempTree&) {},
         [](const TempTree&) -> std::string {
             FileDialog dialog = openedOn("/proc");
             if (kinds(dialog, {"self", "cpuinfo"}) != "df") return "kinds " + kinds(dialog, {"self", "cpuinfo"});
             std::string broken = shownConsistently(dialog) + rowsMatchTheFileSystem(dialog);
             if (!broken.empty()) return broken;
             dialog.enterDirectory("self");
             show(dialog);
             if (dialog.currentPath != "/proc/self" || kinds(dialog, {"fd", "status"}) != "df") return "inside self";
             return shownConsistently(dialog) + rowsMatchTheFileSystem(dialog);
         }},
        {"browsing /dev", [](const TempTree&) {},
         [](const TempTree&) -> std::string {
             const FileDialog dialog = openedOn("/dev");
             if (row(dialog, "null") != nullptr || row(dialog, "zero") != nullptr) return "a device is listed";
             return shownConsistently(dialog) + rowsMatchTheFileSystem(dialog);
         }},
    };
    for (const Row& row : rows) {
        TempTree tree;
        row.build(tree);
        const BoundedRun run = runBounded([&] { return row.check(tree); });
        ::chmod(tree.path("locked").c_str(), 0755); // so the tree can be removed
        ASSERT_TRUE(run.finished) << row.name << ": " << run.failure;
        EXPECT_EQ("", run.result) << row.name;
        expectWithinRowBounds(run, std::string("directory ") + row.name);
    }
}

} // namespace
