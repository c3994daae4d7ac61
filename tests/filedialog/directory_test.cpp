/*
 * Runs the directory functions against real files in a temporary tree and compares what they
 * return with expected tables. The opening tests cover resolved paths and errno values, and the
 * reading tests check that entries get the same type code whether the kernel typed them or a stat
 * did. The scan tests swap in counting allocation functions that write to a shared log. That log
 * shows how often scanDirectory allocates, and it lets a chosen allocation fail so that cleanup on
 * error can be checked.
 */
#include "filedialog/directory.h"

#include "temp_tree.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Type codes every entry of the browse tree must get.
const std::map<std::string, std::int32_t> kBrowseTreeTypes = {
    {".", kEntryTypeDirectory},
    {"..", kEntryTypeDirectory},
    {"-x", kEntryTypeDirectory},
    {"x.obj", kEntryTypeDirectory},
    {"sub", kEntryTypeDirectory},
    {"Zeta.obj", kEntryTypeRegular},
    {"alpha.obj", kEntryTypeRegular},
    {"model.OBJ", kEntryTypeRegular},
    {"a.tar.obj", kEntryTypeRegular},
    {"README", kEntryTypeRegular},
    {"archive.", kEntryTypeRegular},
    {".hidden", kEntryTypeRegular},
    {"with space.obj", kEntryTypeRegular},
    {"bad\xff\xfe.png", kEntryTypeRegular},
    {"pipe", kEntryTypeDevice},
    {"sock", kEntryTypeDevice},
    {"to-file.obj", kEntryTypeRegular},
    {"to-dir", kEntryTypeDirectory},
    {"dangling", kEntryTypeLink},
    {"loop", kEntryTypeLink},
    {"ping", kEntryTypeLink},
    {"pong", kEntryTypeLink},
    {"to-null", kEntryTypeDevice},
    {"to-fifo", kEntryTypeDevice},
};

TEST(OpenDirectory, ResolvesTheAbsolutePathOfWhatItOpens) {
    TempTree tree;
    buildBrowseTree(tree);
    // The relative cases are resolved against the current directory, so it has to be the tree
    // while they run.
    WorkingDirectory inTree(tree.root());
    struct Case {
        std::string path;
        std::string expected;
    };
    // The expected paths are absolute, with dot segments and links resolved: "to-dir" gives the
    // path of "sub", which it points to. A trailing slash is dropped, except for the root, which
    // is nothing but a slash.
    const std::vector<Case> cases = {
        {tree.root(), tree.root()},       {".", tree.root()},
        {"sub/..", tree.root()},          {tree.root() + "/sub/", tree.root() + "/sub"},
        {"to-dir", tree.root() + "/sub"}, {"/", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        DirectoryStream* stream = openDirectory(c.path.c_str());
        ASSERT_NE(stream, nullptr) << std::strerror(errno);
        EXPECT_EQ(directoryPath(stream), c.expected);
        EXPECT_EQ(closeDirectory(stream), 0);
    }
}

TEST(OpenDirectory, FailsWithTheReasonForWhatCannotBeListed) {
    TempTree tree;
    buildBrowseTree(tree);
    struct Case {
        const char* label;
        std::string path;
        bool isNull;
        int error;
    };
    // A std::string cannot hold a null pointer, so isNull separates passing no path from passing
    // an empty one. Links are judged by their target: one to a file fails with ENOTDIR, one to
    // nothing with ENOENT.
    const std::vector<Case> cases = {
        {"no path", "", true, ENOENT},
        {"empty path", "", false, ENOENT},
        {"missing", tree.path("missing"), false, ENOENT},
        {"inside a missing directory", tree.path("missing/deeper"), false, ENOENT},
        {"regular file", tree.path("README"), false, ENOTDIR},
        {"below a regular file", tree.path("README/x"), false, ENOTDIR},
        {"link to a file", tree.path("to-file.obj"), false, ENOTDIR},
        {"FIFO", tree.path("pipe"), false, ENOTDIR},
        {"dangling link", tree.path("dangling"), false, ENOENT},
        {"link loop", tree.path("loop"), false, ELOOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Cleared for each case, so an error left by the case before cannot satisfy the check
        // below.
        errno = 0;
        DirectoryStream* stream = openDirectory(c.isNull ? nullptr : c.path.c_str());
        EXPECT_EQ(stream, nullptr);
        EXPECT_EQ(errno, c.error) << std::strerror(errno);
        if (stream != nullptr) closeDirectory(stream);
    }
}

TEST(CloseDirectory, RefusesNoStreamWithEbadf) {
    errno = 0;
    EXPECT_EQ(closeDirectory(nullptr), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(ReadDirectory, TypesEveryEntryByWhatItLeadsTo) {
    TempTree tree;
    buildBrowseTree(tree);
    DirectoryStream* stream = openDirectory(tree.root().c_str());
    ASSERT_NE(stream, nullptr);

    std::map<std::string, std::int32_t> seen;
    DirectoryEntry entry;
    DirectoryEntry* result = nullptr;
    for (;;) {
        // The end is reported as a return of 0 with a null result, so the return value alone
        // cannot stop the loop.
        ASSERT_EQ(readDirectory(stream, &entry, &result), 0);
        if (result == nullptr) break;
        // The entry is written into the caller's own record, which the next call overwrites; the
        // name is therefore copied into the map.
        ASSERT_EQ(result, &entry);
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.nameLength, std::strlen(entry.name));
        EXPECT_EQ(entry.recordLength, sizeof(DirectoryEntry));
        EXPECT_EQ(entry.inode, 0);
        EXPECT_EQ(entry.position, 0);
        EXPECT_TRUE(seen.emplace(entry.name, entry.typeCode).second) << "listed twice";
    }
    // Map equality catches missing entries, unexpected ones and wrong types in one comparison.
    EXPECT_EQ(seen, kBrowseTreeTypes);

    // The end stays the end.
    for (int i = 0; i < 2; ++i) {
        // Pointed at a real record first, so the null seen afterwards must have been written by
        // this call.
        result = &entry;
        EXPECT_EQ(readDirectory(stream, &entry, &result), 0);
        EXPECT_EQ(result, nullptr);
    }
    EXPECT_EQ(closeDirectory(stream), 0);
}

TEST(EntryTypeCode, UntypedEntriesAreTypedByStatLikeLinks) {
    // Some file systems report every entry as DT_UNKNOWN; they must list the same.
    TempTree tree;
    buildBrowseTree(tree);
    int dirFd = open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dirFd, 0);
    for (const auto& [name, expected] : kBrowseTreeTypes) {
        SCOPED_TRACE(name);
        // Names are looked up relative to dirFd, so the current directory plays no part here.
        EXPECT_EQ(entryTypeCode(dirFd, name.c_str(), DT_UNKNOWN), expected);
    }
    close(dirFd);
}

TEST(EntryTypeCode, TrustsTheTypeReaddirReported) {
    // No stat for typed entries: a listing of 100,000 files must not cost 100,000 stats.
    // The name does not exist, so a stat would have made each of these a link.
    TempTree tree;
    int dirFd = open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dirFd, 0);
    // A link or an untyped entry has to be followed to learn its type. The lookup of "absent"
    // fails, which leaves both as links, the same code a dangling link gets.
    const std::vector<std::pair<unsigned char, std::int32_t>> cases = {
        {DT_DIR, kEntryTypeDirectory}, {DT_REG, kEntryTypeRegular},  {DT_CHR, kEntryTypeDevice},
        {DT_BLK, kEntryTypeDevice},    {DT_FIFO, kEntryTypeDevice},  {DT_SOCK, kEntryTypeDevice},
        {DT_LNK, kEntryTypeLink},      {DT_UNKNOWN, kEntryTypeLink},
    };
    for (const auto& [dType, expected] : cases) {
        // An unsigned char would be printed as a character, so it is widened to show the number.
        SCOPED_TRACE(static_cast<int>(dType));
        EXPECT_EQ(entryTypeCode(dirFd, "absent", dType), expected);
    }
    close(dirFd);
}

// Allocation functions that record what scanDirectory does and can be told to fail.
struct AllocationLog {
    std::vector<std::size_t> arrayCapacities; // in slots, one per growth
    // Counts successful allocations only, whereas allocations below counts every attempt on
    // records and arrays alike.
    int recordAllocations = 0;
    int releases = 0;
    int failAt = -1; // index of the allocation (record or array) that fails; -1 for none
    int allocations = 0;
    // Blocks handed out and not yet given back through loggedRelease.
    std::set<void*> live;
};
// The allocation functions take no context argument, so they find their log here. It is null
// outside the life of a LoggedAllocations, and only one such object may exist at a time because
// its destructor clears the pointer.
AllocationLog* activeLog = nullptr;

// The counter is compared before it is incremented, so indexes start at 0 and a failAt of -1 never
// matches.
bool shouldFail() { return activeLog->allocations++ == activeLog->failAt; }

void* loggedAllocate(std::size_t size) {
    if (shouldFail()) return nullptr;
    ++activeLog->recordAllocations;
    void* block = std::malloc(size);
    activeLog->live.insert(block);
    return block;
}

void* loggedReallocate(void* block, std::size_t size) {
    // The old block is left untouched and still live, as with a failed realloc, so the caller
    // remains responsible for releasing it.
    if (shouldFail()) return nullptr;
    activeLog->arrayCapacities.push_back(size / sizeof(DirectoryEntry*));
    void* grown = std::realloc(block, size);
    // Erase before insert: realloc may return the same address, and the opposite order would drop
    // a block that is still in use.
    activeLog->live.erase(block);
    activeLog->live.insert(grown);
    return grown;
}

void loggedRelease(void* block) {
    // Releasing null is allowed but not counted, so releases equals the number of real blocks
    // given back.
    if (block != nullptr) {
        ++activeLog->releases;
        activeLog->live.erase(block);
    }
    std::free(block);
}

// Routes scanDirectory's allocations through log for the life of the object.
class LoggedAllocations {
public:
    explicit LoggedAllocations(AllocationLog& log) {
        activeLog = &log;
        previous_ = setScanAllocator(ScanAllocator{loggedAllocate, loggedReallocate, loggedRelease});
    }
    ~LoggedAllocations() {
        // The allocator is restored before the log is cleared, so the logged functions are never
        // installed without a log to write to.
        setScanAllocator(previous_);
        activeLog = nullptr;
    }

private:
    ScanAllocator previous_;
};

std::vector<std::string> namesOf(DirectoryEntry** entries, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.emplace_back(entries[i]->name);
    return names;
}

// The caller owns each record and the array. Plain free suits blocks from the logged functions
// too, since those come from malloc and realloc, but it bypasses the log.
void freeScan(DirectoryEntry** entries, int count) {
    for (int i = 0; i < count; ++i) std::free(entries[i]);
    std::free(entries);
}

// A nonzero result keeps the entry: "a" gives 1 and stays, ".." gives 0 and is dropped.
int rejectDotNames(const DirectoryEntry* entry) { return entry->name[0] != '.'; }

int rejectEverything(const DirectoryEntry*) { return 0; }

// Three files, so with "." and ".." five entries.
void buildFiveEntryTree(const TempTree& tree) {
    for (const char* name : {"c", "a", "b"}) tree.makeFile(name);
}

TEST(ScanDirectory, GrowsGeometricallyAndSortsByTheOrderGiven) {
    TempTree tree;
    buildFiveEntryTree(tree);
    AllocationLog log;
    DirectoryEntry** entries = nullptr;
    int count;
    {
        LoggedAllocations logged(log);
        count = scanDirectory(tree.root().c_str(), &entries, nullptr, compareEntryNamesCollated);
    }
    ASSERT_EQ(count, 5);
    // Room for 1, 2 and then 4 runs out before the fifth entry, which brings the array to 8.
    // Growing by one slot would have logged 1 to 5.
    EXPECT_EQ(log.arrayCapacities, (std::vector<std::size_t>{1, 2, 4, 8}));
    EXPECT_EQ(namesOf(entries, count), (std::vector<std::string>{".", "..", "a", "b", "c"}));
    // Five records kept and one spare for the read that found the end.
    EXPECT_EQ(log.recordAllocations, 6);
    EXPECT_EQ(log.releases, 1);
    freeScan(entries, count);
}

TEST(ScanDirectory, ReusesTheRecordOfARejectedEntry) {
    TempTree tree;
    buildFiveEntryTree(tree);
    struct Case {
        const char* label;
        DirectoryEntryFilter accept;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"dot names rejected", rejectDotNames, {"a", "b", "c"}},
        {"everything rejected", rejectEverything, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AllocationLog log;
        DirectoryEntry** entries = nullptr;
        int count;
        {
            LoggedAllocations logged(log);
            count = scanDirectory(tree.root().c_str(), &entries, c.accept, compareEntryNamesCollated);
        }
        ASSERT_EQ(count, static_cast<int>(c.kept.size()));
        // Even a scan that keeps nothing returns an array, which the caller must free.
        ASSERT_NE(entries, nullptr);
        EXPECT_EQ(namesOf(entries, count), c.kept);
        // One record per kept entry plus the single spare that rejected entries and the
        // end of the directory shared.
        EXPECT_EQ(log.recordAllocations, count + 1);
        EXPECT_EQ(log.releases, 1);
        freeScan(entries, count);
    }
}

TEST(ScanDirectory, FailsWithNothingLeftAllocated) {
    TempTree tree;
    buildFiveEntryTree(tree);
    tree.makeFile("not-a-directory");

    for (const std::string& path : {tree.path("missing"), tree.path("not-a-directory"), std::string()}) {
        SCOPED_TRACE(path);
        AllocationLog log;
        // Starts as a non-null dummy, so the null check proves that scanDirectory resets the
        // output on failure.
        DirectoryEntry** entries = reinterpret_cast<DirectoryEntry**>(&log);
        LoggedAllocations logged(log);
        EXPECT_EQ(scanDirectory(path.c_str(), &entries, nullptr, compareEntryNamesCollated), -1);
        EXPECT_EQ(entries, nullptr);
        // The directory is opened before anything is allocated, so a path that cannot be opened
        // costs no allocation.
        EXPECT_EQ(log.allocations, 0);
    }

    // Every allocation a successful scan makes is made to fail once in turn.
    AllocationLog successful;
    {
        DirectoryEntry** entries = nullptr;
        LoggedAllocations logged(successful);
        int count = scanDirectory(tree.root().c_str(), &entries, nullptr, compareEntryNamesCollated);
        // The three files, "not-a-directory", "." and "..".
        ASSERT_EQ(count, 6);
        freeScan(entries, count);
    }
    // The clean run supplies the number of attempts, so the loop covers the records as well as
    // each growth of the array.
    for (int failAt = 0; failAt < successful.allocations; ++failAt) {
        SCOPED_TRACE("allocation " + std::to_string(failAt) + " fails");
        AllocationLog log;
        log.failAt = failAt;
        DirectoryEntry** entries = reinterpret_cast<DirectoryEntry**>(&log);
        LoggedAllocations logged(log);
        errno = 0;
        EXPECT_EQ(scanDirectory(tree.root().c_str(), &entries, nullptr, compareEntryNamesCollated), -1);
        // The injected failure returns null without setting errno, so ENOMEM has to come from
        // scanDirectory itself and survive its cleanup.
        EXPECT_EQ(errno, ENOMEM);
        EXPECT_EQ(entries, nullptr);
        EXPECT_TRUE(log.live.empty()) << log.live.size() << " blocks left allocated";
    }
}

} // namespace
