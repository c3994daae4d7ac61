#pragma once

// Stands between the atomic save's tests and four of the C library's calls: write (or
// writev), the flush (fsync or fdatasync), close and rename. Linked into a test program, its
// definitions replace the library's for the whole program, the code under test included,
// without a seam in that code. Outside a SystemCallWatch every call passes straight
// through; while one lives, the calls on files in its folder are recorded, and one of them
// can be made to fail the way a full disk or a failing drive makes it fail.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

enum class SystemCall { Write, Flush, Close, Rename };

struct RecordedCall {
    SystemCall call;
    std::string path;      // the file the descriptor is open on; a rename's source
    std::string renamedTo; // a rename's target
    bool failed = false;   // made to fail by the watch
};

struct SystemCallWatchState;

// Watches the calls on the files in one folder (and on the folder itself). One at a time.
class SystemCallWatch {
public:
    explicit SystemCallWatch(const std::filesystem::path& folder);
    ~SystemCallWatch();
    SystemCallWatch(const SystemCallWatch&) = delete;
    SystemCallWatch& operator=(const SystemCallWatch&) = delete;

    // The nth call (from 1) of this kind in the folder fails with error. It does nothing
    // first, except a close: Linux releases the descriptor even when close reports an error.
    void fail(SystemCall call, int error, int nth = 1);

    // Each write in the folder writes at most this many bytes, as a write to a slow device
    // or one interrupted partway may.
    void limitWrites(std::size_t bytes);

    std::vector<RecordedCall> calls() const;

private:
    std::unique_ptr<SystemCallWatchState> state_;
};

// The calls one after another, for a failure message: "write .scene.json.x1Yz2A, ...".
std::string describeCalls(const std::vector<RecordedCall>& calls);
