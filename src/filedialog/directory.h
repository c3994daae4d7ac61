#pragma once

// The file dialog's view of a directory: a stream of named, typed entries, or a whole
// directory read into a sorted array. Failures are reported the C-library way (a null
// result or -1, with errno set), because the dialog only needs to know "could not list".

#include <cstddef>
#include <cstdint>
#include <memory>

// Type codes of DirectoryEntry::typeCode.
constexpr std::int32_t kEntryTypeLink = 0;        // dangling or looping link, or type unknown
constexpr std::int32_t kEntryTypeDevice = 0x2000; // device, FIFO or socket
constexpr std::int32_t kEntryTypeDirectory = 0x4000;
constexpr std::int32_t kEntryTypeRegular = 0x8000;

// One entry of a directory. Links are reported as what they point to, so a link to a
// directory can be entered like one.
struct DirectoryEntry {
    std::int32_t inode;    // always 0: nothing in the dialog identifies files by inode
    std::int32_t position; // always 0
    std::uint16_t
        recordLength; // bytes of this record: sizeof(DirectoryEntry), or less for a kept record of scanDirectory
    std::uint64_t nameLength; // bytes of name before its NUL
    std::int32_t typeCode;    // one of the kEntryType codes
    char name[261];           // NUL-terminated; Linux names have at most 255 bytes
};

// An open directory being read; holds the absolute path that opening resolved.
struct DirectoryStream;

// Opens the directory at path. Null with errno set on failure: ENOENT for a null or
// empty path, otherwise what resolving (realpath) or opening (opendir) reported, such
// as ENOENT for a missing path and ENOTDIR for a file.
DirectoryStream* openDirectory(const char* path);

// The absolute, symlink-free path of the open directory.
const char* directoryPath(const DirectoryStream* stream);

// Fills entry with the next entry and points result at it, or sets result to null at
// the end. Always returns 0; once the end is reached every later read reports it again.
int readDirectory(DirectoryStream* stream, DirectoryEntry* entry, DirectoryEntry** result);

// Closes the stream and frees it. -1 with errno EBADF for a null stream, else 0.
int closeDirectory(DirectoryStream* stream);

// The acceptance test of scanDirectory: nonzero keeps the entry.
using DirectoryEntryFilter = int (*)(const DirectoryEntry* entry);
// The order of scanDirectory, called by qsort with two slots of the pointer array
// (each a DirectoryEntry* const*); the qsort signature itself, so no cast is involved.
using DirectoryEntryOrder = int (*)(const void* left, const void* right);

// Reads the whole directory at path into a new array of new records, keeping the entries
// accept takes (all when accept is null), sorted by order (unsorted when null). Returns
// the count, or -1 with *out set to null and nothing left allocated when the directory
// cannot be opened or memory runs out. The caller frees each record, then the array,
// with free(). Like scandir's, each record is cut to its name (see recordLength): read
// its fields, never copy one whole.
int scanDirectory(const char* path, DirectoryEntry*** out, DirectoryEntryFilter accept, DirectoryEntryOrder order);

// Reads every entry of the directory at path into records (the kernel's own records, a
// few large reads filling its room, grown as needed), then calls visit with each, in the
// order the directory gives them: where its name starts in records (NUL-terminated,
// length bytes before the NUL) and the type code entryTypeCode gives. The names stay
// where they are, at those offsets, for a lister that sorts them itself: no record is
// made or copied per entry. False, with errno set, when the directory cannot be opened;
// a read error ends the listing like its end.
using DirectoryEntryVisitor = void (*)(void* context, std::size_t name_offset, std::size_t length,
                                       std::int32_t type_code);

// Bytes whose room grows without being zeroed first: the kernel writes the records
// straight into it (zeroing a vector's room before each read was a tenth of a listing).
// There are always at least kPadding bytes of room past size, zero.
class DirectoryRecords {
public:
    static constexpr std::size_t kPadding = 8;

    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }

private:
    friend bool visitDirectory(const char*, DirectoryRecords&, DirectoryEntryVisitor, void*);
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

bool visitDirectory(const char* path, DirectoryRecords& records, DirectoryEntryVisitor visit, void* context);

// Order for scanDirectory: by name, with strcoll.
int compareEntryNamesCollated(const void* left, const void* right);

// The type code of the entry called name in the directory open as dirFd, given the
// d_type that readdir reported. Only links and entries of unknown type cost a stat.
std::int32_t entryTypeCode(int dir_fd, const char* name, unsigned char d_type);

// The allocation functions scanDirectory uses. Tests swap them to watch the array grow
// and to make an allocation fail; any replacement must hand out blocks that free() can
// release, since callers free the result with free().
struct ScanAllocator {
    void* (*allocate)(std::size_t size);
    void* (*reallocate)(void* block, std::size_t size);
    void (*release)(void* block);
};
// Installs allocator for later scans; returns the one it replaces.
ScanAllocator setScanAllocator(const ScanAllocator& allocator);
// malloc, realloc and free.
ScanAllocator defaultScanAllocator();
