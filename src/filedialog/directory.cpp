#include "filedialog/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

struct DirectoryStream {
    char* absolutePath; // from realpath, owned
    DIR* handle;        // null once the end has been reached
};

namespace {

void* heapAllocate(std::size_t size) { return std::malloc(size); }
void* heapReallocate(void* block, std::size_t size) { return std::realloc(block, size); }
void heapRelease(void* block) { std::free(block); }

ScanAllocator currentAllocator{heapAllocate, heapReallocate, heapRelease};

std::int32_t typeCodeOfStat(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return kEntryTypeDirectory;
    if (S_ISREG(info.st_mode)) return kEntryTypeRegular;
    return kEntryTypeDevice;
}

// Ends the platform side of a stream early, so a fully read directory holds no
// descriptor while the caller still has the stream.
void releaseHandle(DirectoryStream* stream) {
    if (stream->handle != nullptr) {
        closedir(stream->handle);
        stream->handle = nullptr;
    }
}

void fillEntry(const dirent* found, std::int32_t type_code, DirectoryEntry* entry) {
    // A Linux name is at most 255 bytes; the bound only guards against a file system
    // that breaks that promise.
    std::size_t length = strnlen(found->d_name, sizeof(entry->name) - 1);
    std::memcpy(entry->name, found->d_name, length);
    entry->name[length] = '\0';
    entry->inode = 0;
    entry->position = 0;
    entry->recordLength = sizeof(DirectoryEntry);
    entry->nameLength = length;
    entry->typeCode = type_code;
}

// The array of stored records while scanDirectory runs.
struct EntryArray {
    DirectoryEntry** slots = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;
};

// Grows the array geometrically (1, 2, 4, ...) when it is full, so filling it costs
// linear time in all.
bool makeRoomForOneMore(EntryArray& array) {
    if (array.count < array.capacity) return true;
    std::size_t new_capacity = array.capacity == 0 ? 1 : array.capacity * 2;
    if (new_capacity > SIZE_MAX / sizeof(DirectoryEntry*)) return false;
    void* grown = currentAllocator.reallocate(array.slots, new_capacity * sizeof(DirectoryEntry*));
    if (grown == nullptr) return false;
    array.slots = static_cast<DirectoryEntry**>(grown);
    array.capacity = new_capacity;
    return true;
}

void releaseAll(EntryArray& array) {
    for (std::size_t i = 0; i < array.count; ++i) currentAllocator.release(array.slots[i]);
    currentAllocator.release(array.slots);
    array = EntryArray{};
}

// The bytes a kept record needs: the fixed fields and the name up to its NUL, rounded up
// to the record's alignment. A typical name is a tenth of the 261 bytes reserved for it,
// and a directory of 100,000 entries would otherwise spend most of its listing time
// faulting in and walking 29 MB of mostly empty name buffers.
std::size_t keptRecordSize(const DirectoryEntry& entry) {
    const std::size_t used = offsetof(DirectoryEntry, name) + entry.nameLength + 1;
    const std::size_t alignment = alignof(DirectoryEntry);
    return std::min(sizeof(DirectoryEntry), (used + alignment - 1) / alignment * alignment);
}

// Reads every entry of stream into array; false when memory runs out. Each entry is read
// into the one spare record; a kept entry is copied into a record of its own cut to its
// name, as scandir does, and a rejected one leaves the spare free for the next read.
bool readAllEntries(DirectoryStream* stream, EntryArray& array, DirectoryEntryFilter accept) {
    DirectoryEntry* spare = nullptr;
    bool ok = true;
    for (;;) {
        if (!makeRoomForOneMore(array) || array.count == static_cast<std::size_t>(INT_MAX)) {
            ok = false;
            break;
        }
        if (spare == nullptr) {
            spare = static_cast<DirectoryEntry*>(currentAllocator.allocate(sizeof(DirectoryEntry)));
            if (spare == nullptr) {
                ok = false;
                break;
            }
        }
        DirectoryEntry* read = nullptr;
        readDirectory(stream, spare, &read);
        if (read == nullptr) break;
        if (accept != nullptr && accept(spare) == 0) continue;
        const std::size_t size = keptRecordSize(*spare);
        auto* kept = static_cast<DirectoryEntry*>(currentAllocator.allocate(size));
        if (kept == nullptr) {
            ok = false;
            break;
        }
        spare->recordLength = static_cast<std::uint16_t>(size);
        std::memcpy(static_cast<void*>(kept), spare, size);
        array.slots[array.count++] = kept;
    }
    currentAllocator.release(spare);
    return ok;
}

// True when strcoll orders as strcmp does: in the "C" and "POSIX" collations, which
// the editor runs in since it never changes its locale.
bool collationIsByteOrder() {
    const char* collation = std::setlocale(LC_COLLATE, nullptr);
    return collation != nullptr && (std::strcmp(collation, "C") == 0 || std::strcmp(collation, "POSIX") == 0);
}

struct NameSortItem {
    std::uint64_t key;
    DirectoryEntry* entry;
};

// Eight bytes of the name from offset depth, big-endian and zero past the name's end, so
// comparing two keys as integers compares those bytes as strcmp does (names hold no NUL).
std::uint64_t nameWord(const DirectoryEntry* entry, std::size_t depth) {
    if (depth + 8 <= entry->nameLength) {
        unsigned char bytes[8];
        std::memcpy(bytes, entry->name + depth, 8);
        std::uint64_t key = 0;
        for (unsigned char byte : bytes) key = key << 8 | byte;
        return key;
    }
    std::uint64_t key = 0;
    for (std::size_t at = depth; at < depth + 8; ++at) {
        const unsigned char byte = at < entry->nameLength ? static_cast<unsigned char>(entry->name[at]) : 0;
        key = key << 8 | byte;
    }
    return key;
}

// Sorts by name eight bytes at a time: a pass over compact keys, then each run of names
// alike so far by their next eight bytes. Names in a big directory tend to share long
// prefixes ("IMG_2023...", "asset_000..."), and strcmp through a pointer per comparison
// walks the scattered records again and again; this reads each record once per level.
void sortByNameFrom(NameSortItem* first, NameSortItem* last, std::size_t depth) {
    bool all_alike = true;
    for (NameSortItem* item = first; item != last; ++item) {
        item->key = nameWord(item->entry, depth);
        all_alike = all_alike && item->key == first->key;
    }
    // A shared prefix ("asset_00...") makes whole levels of equal keys: nothing to sort.
    if (!all_alike) std::sort(first, last, [](const NameSortItem& a, const NameSortItem& b) { return a.key < b.key; });
    for (NameSortItem* run = first; run != last;) {
        NameSortItem* end = run + 1;
        while (end != last && end->key == run->key) ++end;
        // A key whose last byte is 0 holds the end of the names: they are alike in full.
        if (end - run > 1 && (run->key & 0xffu) != 0) sortByNameFrom(run, end, depth + 8);
        run = end;
    }
}

// False when there is no memory for the keys; the array is then left as it was.
bool sortByName(EntryArray& array) {
    auto* items = static_cast<NameSortItem*>(std::malloc(array.count * sizeof(NameSortItem)));
    if (items == nullptr) return false;
    for (std::size_t i = 0; i < array.count; ++i) items[i] = NameSortItem{0, array.slots[i]};
    sortByNameFrom(items, items + array.count, 0);
    for (std::size_t i = 0; i < array.count; ++i) array.slots[i] = items[i].entry;
    std::free(items);
    return true;
}

// Sorts the kept records by order. The dialog's own order in a byte-order collation is
// sorted by name bytes directly: the same order as qsort's calls of strcoll (names in a
// directory are unique, so no two records tie), at a fraction of the cost on a huge
// directory.
void sortEntries(EntryArray& array, DirectoryEntryOrder order) {
    if (order == nullptr || array.count < 2) return;
    if (order == compareEntryNamesCollated && collationIsByteOrder() && sortByName(array)) return;
    std::qsort(array.slots, array.count, sizeof(DirectoryEntry*), order);
}

} // namespace

DirectoryStream* openDirectory(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        errno = ENOENT;
        return nullptr;
    }
    char* absolute_path = realpath(path, nullptr);
    if (absolute_path == nullptr) return nullptr;
    DIR* handle = opendir(absolute_path);
    if (handle == nullptr) {
        int open_error = errno;
        std::free(absolute_path);
        errno = open_error;
        return nullptr;
    }
    DirectoryStream* stream = new (std::nothrow) DirectoryStream{absolute_path, handle};
    if (stream == nullptr) {
        closedir(handle);
        std::free(absolute_path);
        errno = ENOMEM;
    }
    return stream;
}

const char* directoryPath(const DirectoryStream* stream) { return stream->absolutePath; }

std::int32_t entryTypeCode(int dir_fd, const char* name, unsigned char d_type) {
    switch (d_type) {
    case DT_DIR:
        return kEntryTypeDirectory;
    case DT_REG:
        return kEntryTypeRegular;
    case DT_CHR:
    case DT_BLK:
    case DT_FIFO:
    case DT_SOCK:
        return kEntryTypeDevice;
    default:
        break;
    }
    // A link (or an entry the file system did not type) is shown as what it leads to.
    // One that leads nowhere (dangling, a loop) or vanished since the listing stays a link.
    struct stat info;
    if (fstatat(dir_fd, name, &info, 0) != 0) return kEntryTypeLink;
    return typeCodeOfStat(info);
}

int readDirectory(DirectoryStream* stream, DirectoryEntry* entry, DirectoryEntry** result) {
    if (result == nullptr) return 0;
    *result = nullptr;
    if (stream == nullptr || entry == nullptr || stream->handle == nullptr) return 0;
    // A read error ends the listing like the end of the directory: the dialog shows
    // what could be read.
    const dirent* found = readdir(stream->handle);
    if (found == nullptr) {
        releaseHandle(stream);
        return 0;
    }
    fillEntry(found, entryTypeCode(dirfd(stream->handle), found->d_name, found->d_type), entry);
    *result = entry;
    return 0;
}

int closeDirectory(DirectoryStream* stream) {
    if (stream == nullptr) {
        errno = EBADF;
        return -1;
    }
    releaseHandle(stream);
    std::free(stream->absolutePath);
    delete stream;
    return 0;
}

int scanDirectory(const char* path, DirectoryEntry*** out, DirectoryEntryFilter accept, DirectoryEntryOrder order) {
    if (out == nullptr) {
        errno = EINVAL;
        return -1;
    }
    *out = nullptr;
    DirectoryStream* stream = openDirectory(path);
    if (stream == nullptr) return -1;

    EntryArray array;
    bool ok = readAllEntries(stream, array, accept);
    closeDirectory(stream);
    if (!ok) {
        releaseAll(array);
        errno = ENOMEM;
        return -1;
    }
    sortEntries(array, order);
    *out = array.slots;
    return static_cast<int>(array.count);
}

namespace {

// Room for at least this much more before each read: a few hundred entries.
constexpr std::size_t kMinRecordRead = 32 * 1024;

// Reads the entries of the directory open as fd into room of its own, growing it as it
// fills; the size read on return, with the padding zeroed past it.
std::size_t readAllRecords(int fd, std::unique_ptr<char[]>& bytes, std::size_t& capacity) {
    std::size_t size = 0;
    for (;;) {
        if (capacity - size < kMinRecordRead + DirectoryRecords::kPadding) {
            const std::size_t grown = std::max(2 * capacity, size + 8 * kMinRecordRead);
            std::unique_ptr<char[]> wider(new char[grown]);
            if (size != 0) std::memcpy(wider.get(), bytes.get(), size);
            bytes = std::move(wider);
            capacity = grown;
        }
        const ssize_t got = getdents64(fd, bytes.get() + size, capacity - size - DirectoryRecords::kPadding);
        if (got <= 0) break;
        size += static_cast<std::size_t>(got);
    }
    std::memset(bytes.get() + size, 0, DirectoryRecords::kPadding);
    return size;
}
} // namespace

bool visitDirectory(const char* path, DirectoryRecords& records, DirectoryEntryVisitor visit, void* context) {
    if (path == nullptr || path[0] == '\0') {
        errno = ENOENT;
        return false;
    }
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    records.size_ = 0; // what an allocation that fails leaves
    records.size_ = readAllRecords(fd, records.bytes_, records.capacity_);
    for (std::size_t at = 0; at + offsetof(dirent64, d_name) < records.size();) {
        const auto* found = reinterpret_cast<const dirent64*>(records.data() + at);
        if (found->d_reclen == 0 || at + found->d_reclen > records.size()) break;
        const std::size_t name_offset = at + offsetof(dirent64, d_name);
        const std::size_t length = strnlen(found->d_name, found->d_reclen - offsetof(dirent64, d_name));
        visit(context, name_offset, length, entryTypeCode(fd, found->d_name, found->d_type));
        at += found->d_reclen;
    }
    close(fd);
    return true;
}

int compareEntryNamesCollated(const void* left, const void* right) {
    const DirectoryEntry* a = *static_cast<DirectoryEntry* const*>(left);
    const DirectoryEntry* b = *static_cast<DirectoryEntry* const*>(right);
    return std::strcoll(a->name, b->name);
}

ScanAllocator setScanAllocator(const ScanAllocator& allocator) {
    ScanAllocator previous = currentAllocator;
    currentAllocator = allocator;
    return previous;
}

ScanAllocator defaultScanAllocator() { return ScanAllocator{heapAllocate, heapReallocate, heapRelease}; }
