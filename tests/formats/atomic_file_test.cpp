// The save either replaces the file whole or leaves the old one exactly as it was, and
// leaves no temporary file behind in either case. The program links the system-call shim,
// so the tests can see the save's writes, flushes, closes and renames and fail any of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits.h>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/atomic_file.h"
#include "bounded_run.h"
#include "system_call_shim.h"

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

// Through links, the file a link ends at is written, atomically beside it, and every link
// stays: a relative one, a chain, and one that points at nothing yet. Links that lead
// round refuse the save.
TEST_F(AtomicSaveTest, ALinkIsFollowedToTheFileItEndsAtAndStaysALink) {
    fs::create_directories(folder / "real");
    std::ofstream(folder / "real" / "scene.json") << "old";
    fs::create_symlink("real/scene.json", folder / "relative.json");
    fs::create_symlink(folder / "relative.json", folder / "chain.json");
    fs::create_symlink("real/later.json", folder / "dangling.json");
    fs::create_symlink(folder / "round-b.json", folder / "round-a.json");
    fs::create_symlink(folder / "round-a.json", folder / "round-b.json");

    for (const char* link : {"relative.json", "chain.json"}) {
        const SaveResult result = saveFileAtomically((folder / link).string(), std::string("through ") + link);
        ASSERT_TRUE(result.saved()) << link << ": " << describeSave(result);
        EXPECT_EQ(std::string("through ") + link, contentsOf(folder / "real" / "scene.json"));
        EXPECT_TRUE(fs::is_symlink(folder / link)) << link;
    }
    const SaveResult dangling = saveFileAtomically((folder / "dangling.json").string(), "a first version");
    ASSERT_TRUE(dangling.saved()) << describeSave(dangling);
    EXPECT_TRUE(fs::is_symlink(folder / "dangling.json")) << "the link to nothing is not replaced by a file";
    EXPECT_EQ("a first version", contentsOf(folder / "real" / "later.json"));
    EXPECT_EQ((std::set<std::string>{"later.json", "scene.json"}), namesIn(folder / "real")) << "no temporary left";

    const SaveResult round = saveFileAtomically((folder / "round-a.json").string(), "never");
    EXPECT_EQ(SaveStatus::LinksGoRound, round.status);
    EXPECT_EQ("its symbolic links lead round in a circle", describeSave(round));
    EXPECT_TRUE(fs::is_symlink(folder / "round-a.json"));
}

// Each failure runs in a child: one drops root's right to write anywhere, another limits
// how large a file may grow, which is what a full disk looks like to the writer.
// What a save would replace, so the user is asked first: anything of that name, a link to
// nothing included, and whether the file it writes is read-only (by its mode bits, which
// hold for every user; the permission check would let root write anything).
TEST_F(AtomicSaveTest, TheTargetIsInspectedBeforeASaveReplacesIt) {
    std::ofstream(folder / "plain.json") << "x";
    std::ofstream(folder / "locked.json") << "x";
    fs::permissions(folder / "locked.json", fs::perms(0444));
    fs::create_directory(folder / "dir.json");
    fs::create_symlink(folder / "plain.json", folder / "to-plain.json");
    fs::create_symlink(folder / "locked.json", folder / "to-locked.json");
    fs::create_symlink(folder / "nowhere.json", folder / "dangling.json");
    const struct {
        const char* name;
        bool exists;
        bool readOnly;
    } rows[] = {
        {"new.json", false, false},     {"plain.json", true, false},    {"locked.json", true, true},
        {"dir.json", true, false},      {"to-plain.json", true, false}, {"to-locked.json", true, true},
        {"dangling.json", true, false},
    };
    for (const auto& row : rows) {
        const SaveTarget found = inspectSaveTarget((folder / row.name).string());
        EXPECT_EQ(row.exists, found.exists) << row.name;
        EXPECT_EQ(row.readOnly, found.readOnly) << row.name;
    }
    EXPECT_FALSE(inspectSaveTarget("").exists);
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

// The order that makes the save survive a crash: the new bytes are on the disk before the
// rename can make them the file, and the rename is on the disk before the save reports.
TEST_F(AtomicSaveTest, TheTemporaryFileIsFlushedBeforeTheRenameAndTheFolderAfterIt) {
    std::ofstream(target) << "the scene as it was";
    SystemCallWatch watch(folder);
    const SaveResult result = saveFileAtomically(target.string(), "the scene as it is now");
    ASSERT_TRUE(result.saved()) << describeSave(result);
    const std::vector<RecordedCall> calls = watch.calls();
    const std::string listing = "calls: " + describeCalls(calls);

    const auto rename = std::find_if(calls.begin(), calls.end(),
                                     [](const RecordedCall& call) { return call.call == SystemCall::Rename; });
    ASSERT_NE(calls.end(), rename) << "the target was not replaced by a rename; " << listing;
    EXPECT_EQ(fs::canonical(target).string(), rename->renamedTo) << listing;
    const std::string temporary = rename->path;
    const auto on = [](SystemCall kind, const std::string& path) {
        return [kind, path](const RecordedCall& call) { return call.call == kind && call.path == path; };
    };
    const auto last_write =
        std::find_if(std::make_reverse_iterator(rename), calls.rend(), on(SystemCall::Write, temporary));
    ASSERT_NE(calls.rend(), last_write) << "nothing was written to the file renamed over the target; " << listing;
    EXPECT_TRUE(std::any_of(last_write.base(), rename, on(SystemCall::Flush, temporary)))
        << "the temporary file was not flushed to the disk between its last write and the rename; " << listing;
    EXPECT_TRUE(std::any_of(rename, calls.end(), on(SystemCall::Flush, fs::canonical(folder).string())))
        << "the folder was not flushed after the rename, so the rename may not outlive a crash; " << listing;
}

// Failures the operating system reports while the temporary file is filled and put in
// place: a full disk at the first write or partway through, a drive that fails the flush,
// a close that reports a late write error (as network file systems do), a rename refused.
TEST_F(AtomicSaveTest, AFailingSystemCallLeavesTheOldFileByteForByteAndSaysWhy) {
    const std::string old_contents("the scene as it was\n\0\xff and the rest", 35);
    const std::string big(1 << 20, 'n');
    const struct {
        const char* name;
        SystemCall call;
        int error;
        int nth;
        std::size_t writeLimit; // 0: none
        SaveStatus status;
        const char* reason;
    } rows[] = {
        {"the first write", SystemCall::Write, ENOSPC, 1, 0, SaveStatus::WritingFailed,
         "writing failed: No space left on device"},
        {"a write partway through", SystemCall::Write, ENOSPC, 3, 64 * 1024, SaveStatus::WritingFailed,
         "writing failed: No space left on device"},
        {"the flush", SystemCall::Flush, EIO, 1, 0, SaveStatus::FlushingFailed,
         "flushing to the disk failed: Input/output error"},
        {"the close", SystemCall::Close, EIO, 1, 0, SaveStatus::ClosingFailed, "closing failed: Input/output error"},
        {"the rename", SystemCall::Rename, EROFS, 1, 0, SaveStatus::ReplacingFailed,
         "replacing the file failed: Read-only file system"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::ofstream(target, std::ios::trunc | std::ios::binary) << old_contents;
        const std::set<std::string> before = namesIn(folder);
        SaveResult result;
        std::vector<RecordedCall> calls;
        {
            SystemCallWatch watch(folder);
            watch.fail(row.call, row.error, row.nth);
            watch.limitWrites(row.writeLimit);
            result = saveFileAtomically(target.string(), big);
            calls = watch.calls();
        }
        const std::string listing = "calls: " + describeCalls(calls);
        EXPECT_EQ(static_cast<int>(row.status), static_cast<int>(result.status))
            << "said: \"" << describeSave(result) << "\"; " << listing;
        EXPECT_NE(std::string::npos, describeSave(result).find(row.reason))
            << "expected \"" << row.reason << "\", said: \"" << describeSave(result) << "\"";
        EXPECT_TRUE(old_contents == contentsOf(target)) << "the old file was changed; " << listing;
        EXPECT_EQ(before, namesIn(folder)) << "no temporary file is left behind";
    }
}

// Writes that stop short, or that a signal interrupts before they write anything, are
// what the system may do on any write; the save carries on until every byte is written.
TEST_F(AtomicSaveTest, ShortAndInterruptedWritesStillSaveEveryByte) {
    std::string bytes(300 * 1000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    const struct {
        const char* name;
        std::size_t writeLimit;
        int interruptedWrite; // 0: none
    } rows[] = {
        {"writes of at most 4096 bytes", 4096, 0},
        {"an interrupted first write", 0, 1},
        {"an interrupted write partway through", 64 * 1024, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::ofstream(target, std::ios::trunc) << "the scene as it was";
        SaveResult result;
        {
            SystemCallWatch watch(folder);
            watch.limitWrites(row.writeLimit);
            if (row.interruptedWrite != 0) watch.fail(SystemCall::Write, EINTR, row.interruptedWrite);
            result = saveFileAtomically(target.string(), bytes);
        }
        ASSERT_TRUE(result.saved()) << describeSave(result);
        EXPECT_TRUE(bytes == contentsOf(target))
            << "saved " << contentsOf(target).size() << " of " << bytes.size() << " bytes, or other bytes";
        EXPECT_EQ(std::set<std::string>{"scene.json"}, namesIn(folder));
    }
}

// Pieces of a file: their bytes, and the views the save is given.
struct PieceList {
    std::vector<std::string> owned;

    std::vector<std::string_view> views() const { return {owned.begin(), owned.end()}; }
    std::string joined() const {
        std::string all;
        for (const std::string& piece : owned) all += piece;
        return all;
    }
    std::size_t nonEmpty() const {
        return static_cast<std::size_t>(
            std::count_if(owned.begin(), owned.end(), [](const std::string& piece) { return !piece.empty(); }));
    }
};

// Pieces of sizes 0, 1, 2, ... size_cycle - 1 over and over, each of its own bytes.
PieceList smallPieces(std::size_t count, std::size_t size_cycle) {
    PieceList list;
    for (std::size_t p = 0; p < count; ++p) {
        std::string piece(p % size_cycle, '\0');
        for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>((p * 31 + i * 7) % 251);
        list.owned.push_back(std::move(piece));
    }
    return list;
}

// Pieces are saved as their bytes joined, under the writes the system may make of them:
// whole, cut short partway through a piece (a size that is no multiple of any piece's),
// or interrupted by a signal; many pieces go in one write, at most as many as the system
// takes in one.
TEST_F(AtomicSaveTest, PiecesAreSavedAsTheirBytesJoinedHoweverTheWritesGo) {
    PieceList big_among_small = smallPieces(6, 3);
    big_among_small.owned[2] = std::string(3 << 20, 'b');
    big_among_small.owned[2][12345] = 'c';
    const struct {
        const char* name;
        PieceList pieces;
    } lists[] = {
        {"no pieces", {}},
        {"one empty piece", {{""}}},
        {"many small pieces, some empty", smallPieces(300, 7)},
        {"more pieces than one write takes", smallPieces(3 * IOV_MAX + 5, 5)},
        {"a big piece among small ones", big_among_small},
    };
    const struct {
        const char* name;
        std::size_t writeLimit; // 0: none
        int interruptedWrite;   // 0: none
    } writes[] = {
        {"whole writes", 0, 0},
        {"writes of at most 1021 bytes", 1021, 0},
        {"an interrupted second write", 1021, 2},
        {"an interrupted first write", 0, 1},
    };
    for (const auto& list : lists) {
        for (const auto& write : writes) {
            SCOPED_TRACE(std::string(list.name) + ", " + write.name);
            std::ofstream(target, std::ios::trunc) << "the scene as it was";
            SaveResult result;
            std::vector<RecordedCall> calls;
            {
                SystemCallWatch watch(folder);
                watch.limitWrites(write.writeLimit);
                if (write.interruptedWrite != 0) watch.fail(SystemCall::Write, EINTR, write.interruptedWrite);
                result = saveFileAtomically(target.string(), list.pieces.views());
                calls = watch.calls();
            }
            ASSERT_TRUE(result.saved()) << describeSave(result);
            const std::string saved = contentsOf(target);
            EXPECT_TRUE(list.pieces.joined() == saved)
                << "saved " << saved.size() << " of " << list.pieces.joined().size() << " bytes, or other bytes";
            EXPECT_EQ(std::set<std::string>{"scene.json"}, namesIn(folder));
            if (write.writeLimit != 0 || write.interruptedWrite != 0) continue;
            const std::size_t writes_made = static_cast<std::size_t>(std::count_if(
                calls.begin(), calls.end(), [](const RecordedCall& call) { return call.call == SystemCall::Write; }));
            EXPECT_EQ((list.pieces.nonEmpty() + IOV_MAX - 1) / IOV_MAX, writes_made)
                << "writes for " << list.pieces.nonEmpty() << " pieces: not as many pieces a write as the system takes";
        }
    }
}

// A write that fails partway through the pieces, after others went through, fails the save
// as one string's would: the old file stays, the temporary goes.
TEST_F(AtomicSaveTest, AWriteFailingPartwayThroughThePiecesLeavesTheOldFile) {
    const std::string old_contents = "the scene as it was";
    std::ofstream(target, std::ios::binary) << old_contents;
    const PieceList pieces = smallPieces(2 * IOV_MAX, 9);
    SaveResult result;
    {
        SystemCallWatch watch(folder);
        watch.fail(SystemCall::Write, ENOSPC, 2);
        result = saveFileAtomically(target.string(), pieces.views());
    }
    EXPECT_EQ(static_cast<int>(SaveStatus::WritingFailed), static_cast<int>(result.status)) << describeSave(result);
    EXPECT_EQ("writing failed: No space left on device", describeSave(result));
    EXPECT_EQ(old_contents, contentsOf(target));
    EXPECT_EQ(std::set<std::string>{"scene.json"}, namesIn(folder)) << "no temporary file is left behind";
}

} // namespace
