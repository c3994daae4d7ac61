// The save either replaces the file whole or leaves the old one exactly as it was, and
// leaves no temporary file behind in either case.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/atomic_file.h"
#include "bounded_run.h"

namespace {

namespace fs = std::filesystem;

// Reads the bytes unconverted. A file that cannot be opened gives an empty string, the same as an
// empty file.
std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The full set of names, so that one comparison shows both a missing file and a stray temporary
// one.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// The process id in the folder's name keeps test processes that run at the same time apart, and
// SetUp gives each test an empty folder.
class AtomicSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("atomic-save-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        target = folder / "scene.json";
    }
    void TearDown() override {
        // Entries cannot be removed from a folder its owner may not write to.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder);
    }

    fs::path folder;
    fs::path target;
};

TEST_F(AtomicSaveTest, WritesANewFileWithTheUsualPermissions) {
    // A mask of 022 turns a requested 0666 into 0644, whatever mask the tests were started with.
    // It is restored before the first assertion, since a failed ASSERT returns at once.
    const mode_t old_mask = ::umask(022);
    const SaveResult result = saveFileAtomically(target.string(), "first");
    ::umask(old_mask);
    ASSERT_TRUE(result.saved()) << describeSave(result);
    EXPECT_EQ("", describeSave(result));
    EXPECT_EQ("first", contentsOf(target));
    EXPECT_EQ(fs::perms(0644), fs::status(target).permissions() & fs::perms::mask);
    EXPECT_EQ(std::set<std::string>{"scene.json"}, namesIn(folder));
}

TEST_F(AtomicSaveTest, ReplacesAnOldFileKeepingItsPermissionsAndALinkToIt) {
    // Longer than "new", so writing over the old bytes without truncating would leave a visible
    // tail. The unnamed stream closes at the end of the statement, so the text is on disk before
    // the save.
    std::ofstream(target) << "an old, longer contents";
    // Differs from the 0644 checked for a new file above, so a replacement with fresh permissions
    // would show.
    fs::permissions(target, fs::perms(0600));
    fs::create_symlink(target, folder / "link.json");

    const SaveResult result = saveFileAtomically((folder / "link.json").string(), "new");
    ASSERT_TRUE(result.saved()) << describeSave(result);
    EXPECT_EQ("new", contentsOf(target));
    EXPECT_TRUE(fs::is_symlink(folder / "link.json")) << "the link is followed, not replaced";
    EXPECT_EQ(fs::perms(0600), fs::status(target).permissions() & fs::perms::mask);
    EXPECT_EQ((std::set<std::string>{"link.json", "scene.json"}), namesIn(folder));
}

// Each failure runs in a child: one drops root's right to write anywhere, another limits
// how large a file may grow, which is what a full disk looks like to the writer.
TEST_F(AtomicSaveTest, AFailureLeavesTheOldFileUntouchedAndSaysWhy) {
    const std::string old_contents = "the scene as it was";
    // 1 MiB, far more than the 4096 bytes the "full disk" row allows, so that write cannot
    // complete.
    const std::string big(1 << 20, 'x');
    // prepare changes the folder from the parent, while inChild changes the process and so must
    // run in the child, where lost rights and limits end with it. The first row gives up the group
    // before the user, because without root's user id it could no longer change the group.
    const struct {
        const char* name;
        fs::path path;
        void (*prepare)(const fs::path& folder);
        void (*inChild)();
        SaveStatus status;
        const char* reason;
    } rows[] = {
        {"read-only folder", target, [](const fs::path& f) { fs::permissions(f, fs::perms(0555)); },
         [] {
             // Root writes into any folder; an ordinary user does not.
             if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::abort();
         },
         SaveStatus::CannotCreate, "cannot create a file in"},
        {"full disk", target, [](const fs::path&) {},
         [] {
             // By default this signal kills a process that writes past the limit. Ignored, it lets
             // the write fail with an error the save can report.
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit limit{};
             limit.rlim_cur = limit.rlim_max = 4096;
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         SaveStatus::WritingFailed, "writing failed"},
        {"a folder in the way", folder / "taken", [](const fs::path& f) { fs::create_directory(f / "taken"); }, [] {},
         SaveStatus::FolderInTheWay, "a folder of that name is in the way"},
        {"a pipe in the way", folder / "pipe", [](const fs::path& f) { ::mkfifo((f / "pipe").c_str(), 0600); }, [] {},
         SaveStatus::NotRegularFileInTheWay, "other than a regular file"},
        {"no such folder", folder / "missing" / "scene.json", [](const fs::path&) {}, [] {}, SaveStatus::CannotCreate,
         "cannot create a file in"},
        {"no name", fs::path(), [](const fs::path&) {}, [] {}, SaveStatus::NoName, "no file name"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts every row with the same old contents, so a row's result does not depend on the
        // one before.
        std::ofstream(target, std::ios::trunc) << old_contents;
        row.prepare(folder);
        // Taken after prepare, so the folder or pipe it made counts as already there. The rows
        // share one folder, and such entries stay for the later rows.
        const std::set<std::string> before = namesIn(folder);

        const BoundedRun run = runBounded([&] {
            row.inChild();
            // The status as its number, then the words, for the parent to check both.
            const SaveResult result = saveFileAtomically(row.path.string(), big);
            // The child has its own memory, so the result can reach the parent only as this text.
            return std::to_string(static_cast<int>(result.status)) + " " + describeSave(result);
        });
        // Undoes the read-only row before any assertion can return, and lets later rows create
        // their entries.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);

        ASSERT_TRUE(run.finished) << run.failure;
        // rfind from position 0 can match only at the start. The space after the number keeps a
        // status of 1 from matching one of 12.
        EXPECT_EQ(0u, run.result.rfind(std::to_string(static_cast<int>(row.status)) + " ", 0)) << run.result;
        EXPECT_NE(std::string::npos, run.result.find(row.reason)) << "said: " << run.result;
        EXPECT_EQ(old_contents, contentsOf(target));
        EXPECT_EQ(before, namesIn(folder)) << "no temporary file is left behind";
    }
}

} // namespace
