/*
 * Stands in for the C library's write, writev, fsync, fdatasync, close and rename, so a test can
 * see which calls reach one folder, make a chosen call fail, or shorten writes. Each replacement
 * loads one global pointer; when it is null, the call goes straight to the library's definition.
 * Otherwise the call's path is matched against the watched folder, logged and counted under the
 * state's mutex, and either refused with the chosen errno or passed on. A SystemCallWatch owns
 * that state and publishes it through the pointer for its lifetime.
 */
#include "system_call_shim.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include <dlfcn.h>
#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

struct SystemCallWatchState {
    std::mutex mutex;
    std::string folder; // canonical, without a trailing '/'
    bool failing = false;
    SystemCall failingCall = SystemCall::Write;
    int failingError = 0;
    int failingNth = 0;
    // Indexed by the numeric value of SystemCall, so a further kind of call needs a larger array.
    int seen[4] = {};
    std::size_t writeLimit = 0; // 0: no limit
    std::vector<RecordedCall> calls;
};

namespace {

using WatchState = SystemCallWatchState;

// Null means no watch. The state belongs to the SystemCallWatch, so the pointer must be cleared
// before that object frees it.
std::atomic<WatchState*> activeWatch{nullptr};

// The C library's own definition, found past this program's.
template <typename Function>
Function nextDefinition(const char* name) {
    void* found = ::dlsym(RTLD_NEXT, name);
    if (found == nullptr) std::abort();
    return reinterpret_cast<Function>(found);
}

// Finds the path through the descriptor's link in /proc. readlink adds no terminating zero, so the
// string is built from the returned length. A failed lookup gives an empty string, which matches
// no watched folder.
std::string pathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

bool inFolder(const WatchState& watch, const std::string& path) {
    // The character after the prefix must be '/', so with folder /tmp/a the path /tmp/a/x matches
    // but /tmp/ab does not. The size test comes first to keep that index inside the string.
    return path == watch.folder ||
           (path.size() > watch.folder.size() && path.compare(0, watch.folder.size(), watch.folder) == 0 &&
            path[watch.folder.size()] == '/');
}

std::string absolute(const char* path) {
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    // Normalises the text alone, turning /t/a/../b into /t/b, so the target of a rename need not
    // exist yet.
    return error ? std::string(path) : whole.lexically_normal().string();
}

// Records a call on path when it lies in the watched folder, and gives the error it is to
// fail with, or 0.
int record(WatchState& watch, SystemCall call, const std::string& path, const std::string& renamed_to = {}) {
    std::lock_guard<std::mutex> lock(watch.mutex);
    if (!inFolder(watch, path)) return 0;
    // Counts from 1, separately for each kind, and from the start of the watch rather than from
    // fail(). After two recorded writes, fail(Write, e, 3) hits the very next one; an nth already
    // passed never matches, and a match happens once.
    const int nth = ++watch.seen[static_cast<int>(call)];
    const bool fails = watch.failing && watch.failingCall == call && watch.failingNth == nth;
    watch.calls.push_back(RecordedCall{call, path, renamed_to, fails});
    return fails ? watch.failingError : 0;
}

// Records a write (of one buffer or many) on fd; true, with errno set, when it is made to fail.
bool writeFails(WatchState& watch, int fd) {
    const int error = record(watch, SystemCall::Write, pathOf(fd));
    if (error != 0) errno = error;
    return error != 0;
}

std::size_t writeLimit(WatchState& watch) {
    std::lock_guard<std::mutex> lock(watch.mutex);
    return watch.writeLimit;
}

// Shared by fsync and fdatasync, which therefore count as one kind. A call made to fail returns
// before the library's flush is reached.
int flushed(int fd, int (*library_flush)(int)) {
    WatchState* watch = activeWatch.load(std::memory_order_acquire);
    if (watch == nullptr) return library_flush(fd);
    if (const int error = record(*watch, SystemCall::Flush, pathOf(fd))) {
        errno = error;
        return -1;
    }
    return library_flush(fd);
}

const char* callName(SystemCall call) {
    switch (call) {
    case SystemCall::Write:
        return "write";
    case SystemCall::Flush:
        return "flush";
    case SystemCall::Close:
        return "close";
    case SystemCall::Rename:
        return "rename";
    }
    return "?";
}

} // namespace

extern "C" ssize_t write(int fd, const void* data, std::size_t size) {
    static const auto kLibrary = nextDefinition<ssize_t (*)(int, const void*, std::size_t)>("write");
    WatchState* watch = activeWatch.load(std::memory_order_acquire);
    if (watch == nullptr) return kLibrary(fd, data, size);
    if (writeFails(*watch, fd)) return -1;
    const std::size_t limit = writeLimit(*watch);
    // Passing on a smaller size gives the caller a genuine short write: with a limit of 10, a
    // write of 25 bytes returns at most 10, and the caller must send the rest.
    return kLibrary(fd, data, limit != 0 && size > limit ? limit : size);
}

// A write of many buffers is one write: recorded, failed and limited as one.
extern "C" ssize_t writev(int fd, const iovec* vectors, int count) {
    static const auto kLibrary = nextDefinition<ssize_t (*)(int, const iovec*, int)>("writev");
    WatchState* watch = activeWatch.load(std::memory_order_acquire);
    if (watch == nullptr) return kLibrary(fd, vectors, count);
    if (writeFails(*watch, fd)) return -1;
    const std::size_t limit = writeLimit(*watch);
    if (limit == 0) return kLibrary(fd, vectors, count);
    // The first buffers up to the limit, the last of them cut where the limit falls.
    std::vector<iovec> limited;
    std::size_t total = 0;
    for (int v = 0; v < count && total < limit; ++v) {
        // Works on a copy because the caller's array is const. With a limit of 10 and buffers of
        // 6, 8 and 5 bytes, the first stays whole, the second is cut to 4, and the loop ends
        // before the third.
        iovec vector = vectors[v];
        if (vector.iov_len > limit - total) vector.iov_len = limit - total;
        total += vector.iov_len;
        limited.push_back(vector);
    }
    return kLibrary(fd, limited.data(), static_cast<int>(limited.size()));
}

extern "C" int fsync(int fd) {
    static const auto kLibrary = nextDefinition<int (*)(int)>("fsync");
    return flushed(fd, kLibrary);
}

extern "C" int fdatasync(int fd) {
    static const auto kLibrary = nextDefinition<int (*)(int)>("fdatasync");
    return flushed(fd, kLibrary);
}

extern "C" int close(int fd) {
    static const auto kLibrary = nextDefinition<int (*)(int)>("close");
    WatchState* watch = activeWatch.load(std::memory_order_acquire);
    if (watch == nullptr) return kLibrary(fd);
    // The path must be read before the descriptor is closed, since its /proc link goes away with
    // it.
    const int error = record(*watch, SystemCall::Close, pathOf(fd));
    // The real close runs even when failure is to be reported, so a simulated error does not leak
    // the descriptor.
    const int result = kLibrary(fd);
    if (error == 0) return result;
    errno = error;
    return -1;
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto kLibrary = nextDefinition<int (*)(const char*, const char*)>("rename");
    WatchState* watch = activeWatch.load(std::memory_order_acquire);
    if (watch == nullptr) return kLibrary(from, to);
    // Both paths are recorded, but the source alone decides whether the rename lies in the folder.
    // On a simulated failure the library is not called and the files stay as they were.
    if (const int error = record(*watch, SystemCall::Rename, absolute(from), absolute(to))) {
        errno = error;
        return -1;
    }
    return kLibrary(from, to);
}

SystemCallWatch::SystemCallWatch(const std::filesystem::path& folder) : state_(std::make_unique<WatchState>()) {
    // Links under /proc show resolved paths, so the folder has its symlinks resolved too. It is
    // set before the state is published, because inFolder compares against it from whichever
    // thread makes a call.
    state_->folder = std::filesystem::canonical(folder).string();
    WatchState* none = nullptr;
    // Installs the state only if no other is active. When this throws, the destructor does not
    // run, so the earlier watch stays in place.
    if (!activeWatch.compare_exchange_strong(none, state_.get()))
        throw std::logic_error("one SystemCallWatch at a time");
}

// Runs before state_ is released, so later calls go straight to the library. Threads still inside
// a replaced function may hold the old pointer, so they must be done by now.
SystemCallWatch::~SystemCallWatch() { activeWatch.store(nullptr, std::memory_order_release); }

// Holds one planned failure at a time; a second call replaces the first, while the counts in seen
// carry on.
void SystemCallWatch::fail(SystemCall call, int error, int nth) {
    WatchState& watch = *state_;
    std::lock_guard<std::mutex> lock(watch.mutex);
    watch.failing = true;
    watch.failingCall = call;
    watch.failingError = error;
    watch.failingNth = nth;
}

void SystemCallWatch::limitWrites(std::size_t bytes) {
    WatchState& watch = *state_;
    std::lock_guard<std::mutex> lock(watch.mutex);
    watch.writeLimit = bytes;
}

std::vector<RecordedCall> SystemCallWatch::calls() const {
    WatchState& watch = *state_;
    std::lock_guard<std::mutex> lock(watch.mutex);
    // The copy is made while the lock is held, so the caller's list does not change as further
    // calls are recorded.
    return watch.calls;
}

std::string describeCalls(const std::vector<RecordedCall>& calls) {
    std::string text;
    for (const RecordedCall& call : calls) {
        if (!text.empty()) text += ", ";
        // File names alone are shown, which keeps the text independent of where the folder lies,
        // as in "write a.tmp, rename a.tmp -> a".
        text += std::string(callName(call.call)) + " " + std::filesystem::path(call.path).filename().string();
        if (call.call == SystemCall::Rename) text += " -> " + std::filesystem::path(call.renamedTo).filename().string();
        if (call.failed) text += " (made to fail)";
    }
    return text.empty() ? "no calls" : text;
}
