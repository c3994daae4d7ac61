// The listing's fast paths against the plain way of doing the same thing: scanDirectory
// sorting by name bytes itself against qsort with the comparator, and the dialog's rows
// against rows built straight from readdir and sorted with the display order.

#include "filedialog/directory.h"
#include "filedialog/entry_list.h"
#include "filedialog/folder_browser.h"
#include "file_info_printing.h"
#include "temp_tree.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Names that tie over whole eight-byte words, end exactly at a word's edge, are
// prefixes of one another across a word, or hold bytes above 0x7f where a signed
// comparison would go wrong.
std::vector<std::string> awkwardNames() {
    std::vector<std::string> names = {
        "a",
        "ab",
        "abcdefg",
        "abcdefgh",
        "abcdefgh0",
        "abcdefgh\x01",
        "abcdefgg",
        "abcdefgi",
        "abcdefghabcdefgh",
        "abcdefghabcdefgh0",
        "abcdefghabcdefgg",
        "Z",
        "_",
        "-",
        "\x7f",
        "\x80",
        "\xff",
        "\xff\xff\xff\xff\xff\xff\xff\xff",
        "\xff\xff\xff\xff\xff\xff\xff\xff\x01",
        "y.obj",
        "Y.OBJ",
        "0",
        "00000000",
    };
    // The longest names Linux allows, alike up to their very last byte.
    for (char last : {'a', 'b', '\xfe'}) names.push_back(std::string(254, 'n') + last);
    // Many names sharing a long prefix, as in a camera or asset folder.
    for (int i = 0; i < 600; ++i) names.push_back("IMG_2023_0101_" + std::to_string(i * 7919 % 1000) + ".png");
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Makes every name as a file, a directory or a link (dangling or to a file), in an
// order unrelated to the names.
void buildAwkwardTree(const TempTree& tree, std::vector<std::string> names) {
    std::mt19937 shuffle(7);
    std::shuffle(names.begin(), names.end(), shuffle);
    tree.makeFile("target");
    for (std::size_t i = 0; i < names.size(); ++i) {
        switch (i % 5) {
        case 0:
            tree.makeDirectory(names[i]);
            break;
        case 1:
            tree.makeSymlink(names[i], i % 2 ? "target" : "missing");
            break;
        default:
            tree.makeFile(names[i]);
            break;
        }
    }
}

// The dialog's comparator under another name, so scanDirectory cannot recognise it and
// sorts through qsort as with any caller's order.
int sameOrderThroughQsort(const void* left, const void* right) { return compareEntryNamesCollated(left, right); }

struct ScannedEntry {
    std::string name;
    std::uint64_t nameLength;
    std::int32_t typeCode;
    bool operator==(const ScannedEntry& other) const {
        return name == other.name && nameLength == other.nameLength && typeCode == other.typeCode;
    }
};

void PrintTo(const ScannedEntry& entry, std::ostream* out) {
    *out << "{\"" << entry.name << "\", " << entry.nameLength << ", " << entry.typeCode << "}";
}

std::vector<ScannedEntry> scan(const std::string& path, DirectoryEntryOrder order) {
    DirectoryEntry** entries = nullptr;
    const int count = scanDirectory(path.c_str(), &entries, nullptr, order);
    std::vector<ScannedEntry> scanned;
    for (int i = 0; i < count; ++i) {
        const DirectoryEntry* entry = entries[i];
        // A kept record holds at least its fields and its name, and no more than a whole one.
        EXPECT_GE(entry->recordLength, offsetof(DirectoryEntry, name) + entry->nameLength + 1) << entry->name;
        EXPECT_LE(entry->recordLength, sizeof(DirectoryEntry)) << entry->name;
        scanned.push_back({std::string(entry->name), entry->nameLength, entry->typeCode});
        std::free(entries[i]);
    }
    std::free(entries);
    return scanned;
}

TEST(ListingEquivalence, ScanDirectorySortsAsQsortWithTheComparatorDoes) {
    TempTree tree;
    const std::vector<std::string> names = awkwardNames();
    buildAwkwardTree(tree, names);

    const std::vector<ScannedEntry> fast = scan(tree.root(), compareEntryNamesCollated);
    const std::vector<ScannedEntry> plain = scan(tree.root(), sameOrderThroughQsort);
    ASSERT_EQ(fast.size(), names.size() + 3); // with ".", ".." and the link target
    EXPECT_EQ(fast, plain);

    // And that order is byte order, whatever the names hold.
    std::vector<std::string> expected = names;
    for (const char* extra : {".", "..", "target"}) expected.push_back(extra);
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> listed;
    for (const ScannedEntry& entry : fast) listed.push_back(entry.name);
    EXPECT_EQ(listed, expected);
}

// The rows the dialog should show, built the plain way: every readdir entry through the
// classification, then one full sort by the display order.
std::vector<FileInfoStruct> plainRows(const std::string& path) {
    std::vector<FileInfoStruct> rows;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return rows;
    while (const dirent* found = readdir(dir)) {
        const std::int32_t type = entryTypeCode(dirfd(dir), found->d_name, found->d_type);
        if (auto row = fileInfoForEntry(found->d_name, type)) rows.push_back(*row);
    }
    closedir(dir);
    std::sort(rows.begin(), rows.end(), fileInfoBefore);
    return rows;
}

TEST(ListingEquivalence, DialogRowsMatchRowsBuiltAndSortedPlainly) {
    TempTree tree;
    buildAwkwardTree(tree, awkwardNames());
    buildBrowseTree(tree);

    FolderBrowser browser;
    browser.scanDir(tree.root());
    const std::vector<FileInfoStruct> expected = plainRows(tree.root());
    ASSERT_GT(expected.size(), 600u);
    EXPECT_EQ(browser.rows(), expected);

    // Later listings reuse the rows' storage, names and extensions included; nothing of
    // an earlier listing may show through, whether the new one is longer or shorter.
    tree.makeFile("late-arrival.obj");
    browser.scanDir(tree.root());
    EXPECT_EQ(browser.rows(), plainRows(tree.root()));
    browser.scanDir(tree.path("sub"));
    EXPECT_EQ(browser.rows(), plainRows(tree.path("sub")));
    browser.scanDir(tree.root());
    EXPECT_EQ(browser.rows(), plainRows(tree.root()));
}

// Past a thousand names the listing deals a run out by the highest byte its keys differ
// in before sorting the parts: names that differ in one byte only, in several, at a word's
// edge and beyond the first word, and in bytes above 0x7f.
TEST(ListingEquivalence, ABigDirectoryIsListedInTheSameOrder) {
    TempTree tree;
    std::mt19937 random(31);
    std::vector<std::string> names;
    for (int i = 0; i < 1500; ++i) names.push_back("asset_" + std::to_string(100000 + i * 7 % 1500) + ".obj");
    for (int i = 0; i < 700; ++i) {
        std::string name = "IMG_2023_" + std::to_string(random() % 100000);
        name += static_cast<char>(0x80 + random() % 0x7f);
        names.push_back(name + ".png");
    }
    for (int i = 0; i < 300; ++i) names.push_back(std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i % 50 == 0)
            tree.makeDirectory(names[i]);
        else
            tree.makeFile(names[i]);
    }
    FolderBrowser browser;
    browser.scanDir(tree.root());
    ASSERT_GT(browser.rows().size(), 2000u);
    EXPECT_EQ(browser.rows(), plainRows(tree.root()));
}

// Where two row lists first differ, or "" when they are the same: a listing of thousands
// of rows printed whole would bury the row that matters.
std::string firstDifference(const std::vector<FileInfoStruct>& rows, const std::vector<FileInfoStruct>& expected) {
    for (std::size_t i = 0; i < std::min(rows.size(), expected.size()); ++i) {
        if (rows[i] == expected[i]) continue;
        return "row " + std::to_string(i) + " is " + rows[i].type + " \"" + rows[i].fileName + "\" (\"" + rows[i].ext +
               "\"), expected " + expected[i].type + " \"" + expected[i].fileName + "\" (\"" + expected[i].ext + "\")";
    }
    if (rows.size() != expected.size())
        return std::to_string(rows.size()) + " rows, expected " + std::to_string(expected.size());
    return "";
}

// A listing of tens of thousands is sorted by several threads, which share its long pieces
// out as they are cut, at every level of the sort, and then write the rows in slices.
// Names alike over three whole words and differing in the fourth, long runs differing in
// a few digits, bytes above 0x7f, and links typed as what they lead to: whatever the
// count of threads, and with the room of the listings before, the rows are those of one.
TEST(ListingEquivalence, AListingSharedOutBetweenThreadsGivesTheRowsOfOne) {
    TempTree tree;
    tree.makeDirectory("target-folder");
    tree.makeFile("target-file");
    std::mt19937 random(43);
    for (int i = 0; i < 9000; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "shot_0001_take_02_lighting_%05d.exr", (i * 4099) % 9000);
        tree.makeFile(name);
    }
    for (int i = 0; i < 7000; ++i) {
        const std::string name = "asset_" + std::to_string(100000 + (i * 11) % 7000) + (i % 3 ? ".obj" : ".png");
        if (i % 97 == 0)
            tree.makeDirectory(name);
        else if (i % 89 == 0)
            tree.makeSymlink(name, i % 2 ? "target-file" : "target-folder");
        else
            tree.makeFile(name);
    }
    for (int i = 0; i < 4000; ++i) {
        std::string name = "IMG_" + std::to_string(random() % 1000000);
        name += static_cast<char>(0x80 + random() % 0x7f);
        tree.makeFile(name + ".png");
    }
    const std::vector<FileInfoStruct> expected = plainRows(tree.root());
    ASSERT_GT(expected.size(), 19000u);

    std::vector<FileInfoStruct> rows;
    ListingScratch scratch;
    for (unsigned threads : {1u, 4u, 2u, 3u, 0u}) {
        readDirectoryRows(tree.root(), rows, scratch, threads);
        EXPECT_EQ(firstDifference(rows, expected), "") << "sorted by " << threads << " threads";
    }
}

} // namespace
