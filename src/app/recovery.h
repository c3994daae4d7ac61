#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Recovery files: while the scene has unsaved changes the editor keeps a copy of it in
// the XDG state folder, so that a crash or a kill loses at most the last few seconds.
// Each editor has a file of its own, named by its process and start time, beside a lock
// file it holds (flock) for as long as it runs: a recovery file whose lock can be taken
// belongs to no running editor, and is offered at the next start. Two editors never
// write each other's file, and a stale file is taken (locked) by the one editor that
// offers it.

// When the copy is written: 2 seconds after the last change, and never more than 30
// seconds after a change it does not hold yet (a long run of edits with no pause); it is
// removed once there is nothing unsaved (saved, or undone back to the saved state). Pure:
// the caller gives the time.
class RecoverySchedule {
public:
    static constexpr double kQuietSeconds = 2.0;
    static constexpr double kLatestSeconds = 30.0;

    enum class Action { None, Write, Remove };

    // What to do now, for the history's change count, whether the scene is unsaved and
    // the time in seconds. Write and Remove are done by the caller, who reports them.
    Action next(std::uint64_t change_count, bool unsaved, double now);
    void written(std::uint64_t change_count);
    void removed() { fileHolds_.reset(); }

    // When the next write falls due, for a frame loop that sleeps: none while nothing
    // waits to be written.
    std::optional<double> dueAt() const;

private:
    std::optional<std::uint64_t> fileHolds_; // the change count the file holds, while there is a file
    std::optional<std::uint64_t> seen_;      // the change count last seen
    double lastChange_ = 0.0;
    std::optional<double> firstUnwritten_; // when the oldest change the file lacks was seen
};

// A recovery file that no running editor holds, locked by this one until it is answered.
class StaleRecovery {
public:
    StaleRecovery(std::string data_path, std::string lock_path, int lock_fd,
                  std::chrono::system_clock::time_point written);
    ~StaleRecovery();
    StaleRecovery(const StaleRecovery&) = delete;
    StaleRecovery& operator=(const StaleRecovery&) = delete;

    const std::string& path() const { return dataPath_; }
    std::chrono::system_clock::time_point written() const { return written_; }
    // Removes the file and its lock: its work was recovered or let go.
    void discard();
    // For a file that cannot be read: renamed with ".damaged" added, so it is kept for
    // the user and not offered again, and its lock removed. The new path.
    std::string setAside();

private:
    std::string dataPath_;
    std::string lockPath_;
    int lockFd_;
    std::chrono::system_clock::time_point written_;
};

// This editor's own recovery file in a state folder.
class RecoveryFiles {
public:
    // Makes the folder when needed and takes a name of this process's own, holding its
    // lock. Nothing, with why in problem, when that cannot be done.
    static std::unique_ptr<RecoveryFiles> claim(const std::string& folder, std::string& problem);
    // Lets go of the lock; the files stay (see finish).
    ~RecoveryFiles();
    RecoveryFiles(const RecoveryFiles&) = delete;
    RecoveryFiles& operator=(const RecoveryFiles&) = delete;

    const std::string& path() const { return dataPath_; }

    // Replaces the file atomically; empty when written, else why not.
    std::string write(const std::string& text);
    // Removes the file, keeping the lock: there is nothing to recover.
    void remove();
    // A clean exit: the file and its lock go.
    void finish();

    // Every recovery file in the folder whose lock no running editor holds, taken by this
    // one, oldest first. Lock files left without their data are cleared on the way.
    std::vector<std::unique_ptr<StaleRecovery>> takeStale();

private:
    RecoveryFiles(std::string folder, std::string stem, int lock_fd);

    std::string folder_;
    std::string stem_;
    std::string dataPath_;
    std::string lockPath_;
    int lockFd_;
};

// "2024-05-01 14:03:12" of time in the local time zone, for "Recover unsaved work from ...".
std::string dateAndTimeText(std::chrono::system_clock::time_point time);
