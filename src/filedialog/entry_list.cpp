#include "filedialog/entry_list.h"

#include "filedialog/directory.h"

#include <algorithm>
#include <array>
#include <cstdlib>

char kindLetterForType(std::int32_t type_code) {
    switch (type_code) {
    case kEntryTypeDirectory:
        return 'd';
    case kEntryTypeRegular:
        return 'f';
    case kEntryTypeLink:
        return 'l';
    default:
        return 0;
    }
}

std::string fileExtension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::string();
    return std::string(name.substr(dot));
}

namespace {

// The kind letter under which the dialog lists an entry, or 0 when it does not list it.
char listedKind(std::string_view name, std::int32_t type_code) {
    if (name == ".") return 0;
    return kindLetterForType(type_code);
}

// Kind letters order as signed characters whatever the platform's char is; this maps
// that order onto 0..255.
std::size_t kindRank(char kind) { return static_cast<unsigned char>(static_cast<signed char>(kind)) ^ 0x80u; }

} // namespace

std::optional<FileInfoStruct> fileInfoForEntry(std::string_view name, std::int32_t type_code) {
    char kind = listedKind(name, type_code);
    if (kind == 0) return std::nullopt;
    FileInfoStruct row;
    row.type = kind;
    row.fileName = std::string(name);
    if (kind == 'f') row.ext = fileExtension(name);
    return row;
}

bool fileInfoBefore(const FileInfoStruct& left, const FileInfoStruct& right) {
    if (left.type != right.type) return kindRank(left.type) < kindRank(right.type);
    // std::string compares as unsigned bytes, a prefix first.
    return left.fileName < right.fileName;
}

void sortFileList(std::vector<FileInfoStruct>& list) {
    // The listing hands rows over grouped by kind and sorted by strcoll, which in the
    // "C" collation the editor runs in is byte order: then one pass shows there is
    // nothing to do, which matters for a directory of 100,000 entries.
    if (!std::is_sorted(list.begin(), list.end(), fileInfoBefore)) {
        std::sort(list.begin(), list.end(), fileInfoBefore);
    }
}

std::vector<std::string> splitString(const std::string& text, char delimiter) {
    std::vector<std::string> arr;
    std::size_t start = 0;
    std::size_t found = text.find(delimiter);
    while (found != std::string::npos) {
        std::string token = text.substr(start, found - start);
        if (!token.empty()) arr.push_back(token);
        start = found + 1;
        found = text.find(delimiter, start);
    }
    // The rest after the last delimiter is kept even when empty: "C:\" gives "C:" and "".
    arr.push_back(text.substr(start));
    return arr;
}

bool replaceString(std::string& text, const std::string& from, const std::string& to) {
    // An empty pattern would match everywhere and never move the search on.
    if (from.empty()) return false;
    bool replaced = false;
    std::size_t found = text.find(from);
    while (found != std::string::npos) {
        text.replace(found, from.size(), to);
        replaced = true;
        // Continue after the inserted text, so a replacement containing the pattern
        // is not replaced again.
        found = text.find(from, found + to.size());
    }
    return replaced;
}

namespace {

// Sorted by name, the records lie scattered over the heap in the order the directory
// gave them; asking for one a few steps ahead hides most of the wait for memory.
constexpr int kPrefetchDistance = 8;

void prefetchRecord(DirectoryEntry* const* entries, int index, int count) {
    if (index < count) __builtin_prefetch(entries[index]);
}

// Where each kind's group starts in the list of the listed entries, the end of the
// last group included.
std::array<std::size_t, 257> kindGroupStarts(DirectoryEntry* const* entries, int count) {
    std::array<std::size_t, 257> group_start{};
    for (int i = 0; i < count; ++i) {
        prefetchRecord(entries, i + kPrefetchDistance, count);
        char kind = listedKind(std::string_view(entries[i]->name, entries[i]->nameLength), entries[i]->typeCode);
        if (kind != 0) ++group_start[kindRank(kind) + 1];
    }
    for (std::size_t rank = 1; rank < group_start.size(); ++rank) group_start[rank] += group_start[rank - 1];
    return group_start;
}

} // namespace

// Each row goes straight into its kind's group in the listing's order, so the display
// sort usually finds nothing to move. Every field of every row is written, so the rows
// of the previous listing lend their storage, names included, and moving between big
// directories allocates little.
void readDirectoryRows(const std::string& path, std::vector<FileInfoStruct>& rows) {
    DirectoryEntry** entries = nullptr;
    int count = scanDirectory(path.c_str(), &entries, nullptr, compareEntryNamesCollated);
    if (count < 0) {
        rows.clear();
        return;
    }
    std::array<std::size_t, 257> next = kindGroupStarts(entries, count);
    rows.resize(next.back());
    for (int i = 0; i < count; ++i) {
        prefetchRecord(entries, i + kPrefetchDistance, count);
        DirectoryEntry* entry = entries[i];
        const std::string_view name(entry->name, entry->nameLength);
        // The row fileInfoForEntry would make, written in place: no temporary row and
        // no second copy of the name for each of 100,000 entries.
        if (const char kind = listedKind(name, entry->typeCode)) {
            FileInfoStruct& row = rows[next[kindRank(kind)]++];
            row.type = kind;
            row.fileName.assign(name);
            const std::size_t dot = kind == 'f' ? name.rfind('.') : std::string_view::npos;
            if (dot != std::string_view::npos)
                row.ext.assign(name.substr(dot));
            else
                row.ext.clear();
        }
        // Freed while its memory is still in cache: the records lie scattered in name order.
        std::free(entry);
    }
    std::free(entries);
}
