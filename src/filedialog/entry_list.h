#pragma once

// How directory entries become the dialog's rows: classification, extension and display
// order. Free functions on names and type codes, so they work without a file system.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filedialog/directory.h"

// One row of the dialog's list.
struct FileInfoStruct {
    char type = 0;        // 'd' directory, 'f' regular file, 'l' link
    std::string fileName; // the entry's name as listed
    std::string ext;      // for 'f': from the last '.' to the end, dot included; else empty
};

// Pieces of text between delimiters; empty pieces are dropped except the last one.
std::vector<std::string> splitString(const std::string& text, char delimiter);
// Replaces every occurrence of from (non-empty) in text; true when any was replaced.
bool replaceString(std::string& text, const std::string& from, const std::string& to);

// Kind letter for a directory type code: 'd' directory, 'f' regular file, 'l' link or
// untyped entry. 0 for every other code: devices, FIFOs and sockets are not offered,
// because opening one would make a loader block.
char kindLetterForType(std::int32_t type_code);

// The part of a file name from its last '.' to the end, dot included; empty without a dot.
std::string fileExtension(std::string_view name);

// The row for one directory entry, or nothing when the dialog does not list it: "." (the
// directory itself) and kinds without a letter. Only regular files carry an extension.
std::optional<FileInfoStruct> fileInfoForEntry(std::string_view name, std::int32_t type_code);

// Display order: directories, then regular files, then links; within a kind by name in
// unsigned byte order, so upper case comes before lower case and a prefix first.
bool fileInfoBefore(const FileInfoStruct& left, const FileInfoStruct& right);
void sortFileList(std::vector<FileInfoStruct>& list);

// Room a listing uses again from one directory to the next: the directory's records
// with the names in them, and the listed entries with the keys they are sorted by.
struct ListingScratch {
    struct Entry {
        std::uint64_t key;
        std::uint32_t offset; // of the name, into names
        std::uint16_t length;
        char kind;
    };
    DirectoryRecords names; // the directory's records, as visitDirectory reads them
    std::vector<Entry> order;
    std::vector<std::vector<Entry>> spares; // one per sorting thread, for dealing out a run
};

// Replaces rows with the rows of the directory at path in the display order (see
// sortFileList), or empties them when the directory cannot be listed. The rows already
// there lend their storage to the new ones, and scratch its room. The rows are sorted and
// written out by threads threads; 0 leaves it to the listing: one for a directory of a
// few thousand entries, else as many as the processors this process may use, at most 4.
// The rows are the same whatever the count.
void readDirectoryRows(const std::string& path, std::vector<FileInfoStruct>& rows, ListingScratch& scratch,
                       unsigned threads = 0);
