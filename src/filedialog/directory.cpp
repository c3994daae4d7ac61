#include "filedialog/directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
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

void fillEntry(const dirent* found, std::int32_t typeCode, DirectoryEntry* entry) {
    // A Linux name is at most 255 bytes; the bound only guards against a file system
    // that breaks that promise.
    std::size_t length = strnlen(found->d_name, sizeof(entry->name) - 1);
    std::memcpy(entry->name, found->d_name, length);
    entry->name[length] = '\0';
    entry->inode = 0;
    entry->position = 0;
    entry->recordLength = sizeof(DirectoryEntry);
    entry->nameLength = length;
    entry->typeCode = typeCode;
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
    std::size_t newCapacity = array.capacity == 0 ? 1 : array.capacity * 2;
    if (newCapacity > SIZE_MAX / sizeof(DirectoryEntry*)) return false;
    void* grown = currentAllocator.reallocate(array.slots, newCapacity * sizeof(DirectoryEntry*));
    if (grown == nullptr) return false;
    array.slots = static_cast<DirectoryEntry**>(grown);
    array.capacity = newCapacity;
    return true;
}

void releaseAll(EntryArray& array) {
    for (std::size_t i = 0; i < array.count; ++i) currentAllocator.release(array.slots[i]);
    currentAllocator.release(array.slots);
    array = EntryArray{};
}

// Reads every entry of stream into array; false when memory runs out.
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
        // A rejected entry leaves the spare in place for the next read.
        if (accept != nullptr && accept(spare) == 0) continue;
        array.slots[array.count++] = spare;
        spare = nullptr;
    }
    currentAllocator.release(spare);
    return ok;
}

} // namespace

DirectoryStream* openDirectory(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        errno = ENOENT;
        return nullptr;
    }
    char* absolutePath = realpath(path, nullptr);
    if (absolutePath == nullptr) return nullptr;
    DIR* handle = opendir(absolutePath);
    if (handle == nullptr) {
        int openError = errno;
        std::free(absolutePath);
        errno = openError;
        return nullptr;
    }
    DirectoryStream* stream = new (std::nothrow) DirectoryStream{absolutePath, handle};
    if (stream == nullptr) {
        closedir(handle);
        std::free(absolutePath);
        errno = ENOMEM;
    }
    return stream;
}

const char* directoryPath(const DirectoryStream* stream) {
    return stream->absolutePath;
}

std::int32_t entryTypeCode(int dirFd, const char* name, unsigned char dType) {
    switch (dType) {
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
    if (fstatat(dirFd, name, &info, 0) != 0) return kEntryTypeLink;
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

int scanDirectory(const char* path, DirectoryEntry*** out, DirectoryEntryFilter accept,
                  DirectoryEntryOrder order) {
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
    if (order != nullptr && array.count > 1) {
        std::qsort(array.slots, array.count, sizeof(DirectoryEntry*), order);
    }
    *out = array.slots;
    return static_cast<int>(array.count);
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

ScanAllocator defaultScanAllocator() {
    return ScanAllocator{heapAllocate, heapReallocate, heapRelease};
}
