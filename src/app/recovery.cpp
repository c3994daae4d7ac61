/*
 * Decides when unsaved work is copied to disk, and keeps the files that hold it apart between
 * editors. RecoverySchedule only answers what is due; its caller acts and reports back through
 * written() or removed(). RecoveryFiles holds a lock from claim() to finish() or destruction, and
 * takeStale() turns each file whose lock it can get into a StaleRecovery, which owns that lock
 * until it is discarded, set aside or destroyed.
 */
#include "app/recovery.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/user_folders.h"
#include "formats/atomic_file.h"

namespace {

namespace fs = std::filesystem;

const char kPrefix[] = "recovery-";
const char kDataExtension[] = ".scene";
const char kLockExtension[] = ".lock";

// An open lock file held with an exclusive lock, or -1 when another process holds it or
// it cannot be opened.
int lockedFile(const std::string& path) {
    // O_CLOEXEC keeps the descriptor out of programs the editor starts; an inherited copy would
    // hold the lock after the editor has ended.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting for that editor to exit.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool hasEnding(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

std::chrono::system_clock::time_point modified(const std::string& path) {
    struct stat info {};
    // A file whose time cannot be read counts as written now, so it sorts among the newest.
    if (::stat(path.c_str(), &info) != 0) return std::chrono::system_clock::now();
    return std::chrono::system_clock::time_point(std::chrono::seconds(info.st_mtim.tv_sec));
}

} // namespace

RecoverySchedule::Action RecoverySchedule::next(std::uint64_t change_count, bool unsaved, double now) {
    if (!unsaved) {
        seen_ = change_count;
        firstUnwritten_.reset();
        return fileHolds_ ? Action::Remove : Action::None;
    }
    // On the first call seen_ is empty and differs from any count, so the quiet time starts there.
    if (seen_ != change_count) {
        seen_ = change_count;
        lastChange_ = now;
    }
    if (fileHolds_ == change_count) return Action::None;
    // Later edits leave this time alone. With an edit every second from 0, lastChange_ keeps
    // moving and quiet stays false, but at 30 the write is overdue.
    if (!firstUnwritten_) firstUnwritten_ = now;
    const bool quiet = now - lastChange_ >= kQuietSeconds;
    const bool overdue = now - *firstUnwritten_ >= kLatestSeconds;
    // Write is returned again on each call until written() is told of it, so a failed write is
    // asked for anew.
    return quiet || overdue ? Action::Write : Action::None;
}

void RecoverySchedule::written(std::uint64_t change_count) {
    fileHolds_ = change_count;
    firstUnwritten_.reset();
}

std::optional<double> RecoverySchedule::dueAt() const {
    if (!firstUnwritten_) return std::nullopt;
    // First change at 10 and last at 25: the earlier of 27 and 40, so 27. With the last at 39 it
    // is 40, not 41.
    return std::min(lastChange_ + kQuietSeconds, *firstUnwritten_ + kLatestSeconds);
}

StaleRecovery::StaleRecovery(std::string data_path, std::string lock_path, int lock_fd,
                             std::chrono::system_clock::time_point written)
    : dataPath_(std::move(data_path)), lockPath_(std::move(lock_path)), lockFd_(lock_fd), written_(written) {}

StaleRecovery::~StaleRecovery() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

void StaleRecovery::discard() {
    ::unlink(dataPath_.c_str());
    // Unlinked while still held, so no other editor takes the lock of a file that is gone.
    ::unlink(lockPath_.c_str());
    if (lockFd_ >= 0) ::close(lockFd_);
    // Keeps the destructor from closing a number the system may have given to another file since.
    lockFd_ = -1;
}

std::string StaleRecovery::setAside() {
    // The new name ends in neither extension takeStale() looks for, so later scans pass over it.
    const std::string kept = dataPath_ + ".damaged";
    std::rename(dataPath_.c_str(), kept.c_str());
    ::unlink(lockPath_.c_str());
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
    return kept;
}

std::unique_ptr<RecoveryFiles> RecoveryFiles::claim(const std::string& folder, std::string& problem) {
    problem = ensureFolder(folder);
    if (!problem.empty()) return nullptr;
    // The process number with the start time to the nanosecond: a later editor given the
    // same number by the system still has a name of its own.
    const std::string stem = std::string(kPrefix) + std::to_string(::getpid()) + "-" +
                             std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count());
    // Locked before any data is written, so another editor's scan finds the data already claimed.
    const int fd = lockedFile(folder + "/" + stem + kLockExtension);
    if (fd < 0) {
        problem = std::string("its lock file cannot be made: ") + std::strerror(errno);
        return nullptr;
    }
    // The constructor is private, out of reach of std::make_unique.
    return std::unique_ptr<RecoveryFiles>(new RecoveryFiles(folder, stem, fd));
}

RecoveryFiles::RecoveryFiles(std::string folder, std::string stem, int lock_fd)
    : folder_(std::move(folder)), stem_(std::move(stem)), dataPath_(folder_ + "/" + stem_ + kDataExtension),
      lockPath_(folder_ + "/" + stem_ + kLockExtension), lockFd_(lock_fd) {}

RecoveryFiles::~RecoveryFiles() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

std::string RecoveryFiles::write(const std::string& text) {
    const SaveResult saved = saveFileAtomically(dataPath_, text);
    return saved.saved() ? std::string() : describeSave(saved);
}

void RecoveryFiles::remove() { ::unlink(dataPath_.c_str()); }

void RecoveryFiles::finish() {
    // Data first, while the lock is held: if the process dies in between, only a lock file is
    // left, which a later takeStale() clears.
    remove();
    ::unlink(lockPath_.c_str());
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
}

std::vector<std::unique_ptr<StaleRecovery>> RecoveryFiles::takeStale() {
    std::vector<std::unique_ptr<StaleRecovery>> stale;
    std::error_code error;
    std::vector<std::string> stems;
    // Names are gathered before any file is locked or removed, as both change the folder being
    // read. An error ends the scan without throwing.
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kPrefix, 0) != 0) continue;
        for (const char* extension : {kDataExtension, kLockExtension}) {
            if (hasEnding(name, extension)) stems.push_back(name.substr(0, name.size() - std::strlen(extension)));
        }
    }
    std::sort(stems.begin(), stems.end());
    // A data file and its lock give the same stem twice; sorting puts the two side by side for
    // unique to merge.
    stems.erase(std::unique(stems.begin(), stems.end()), stems.end());
    for (const std::string& stem : stems) {
        if (stem == stem_) continue;
        const std::string data = folder_ + "/" + stem + kDataExtension;
        const std::string lock = folder_ + "/" + stem + kLockExtension;
        // Creates the lock file when it is missing, so data left without one is still offered.
        const int fd = lockedFile(lock);
        if (fd < 0) continue; // its editor is running
        if (!fs::exists(data, error)) {
            // An editor that ended before it had anything to keep.
            ::unlink(lock.c_str());
            ::close(fd);
            continue;
        }
        stale.push_back(std::make_unique<StaleRecovery>(data, lock, fd, modified(data)));
    }
    std::sort(stale.begin(), stale.end(), [](const auto& a, const auto& b) { return a->written() < b->written(); });
    return stale;
}

std::string dateAndTimeText(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}
