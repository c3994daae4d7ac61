#include "formats/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

SaveResult failed(SaveStatus status, int system_error = 0) {
    SaveResult result;
    result.status = status;
    result.systemError = system_error;
    return result;
}

// Links followed before a save gives up, as the system's own limit on a path.
constexpr int kMaxLinkHops = 40;

// Where the bytes must end up: through any symbolic links at path, one after the other,
// the name the last one points at, whether or not a file is there yet (a link to nothing
// gets its file); the path itself when it is no link. Nothing for links that go round.
std::optional<fs::path> finalTarget(const std::string& path) {
    fs::path target(path);
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(target, error))) return target;
        const fs::path points_at = fs::read_symlink(target, error);
        if (error) return target;
        // A relative link is relative to the folder it lies in.
        target = points_at.is_absolute() ? points_at : target.parent_path() / points_at;
    }
    return std::nullopt;
}

// The mode the saved file gets: the old file's, or what a newly created file would get.
mode_t modeFor(const struct stat* existing) {
    if (existing != nullptr) return existing->st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The most pieces one writev takes; more, and it refuses them all.
constexpr std::size_t kMostVectorsACall = IOV_MAX;

// The pieces of a file, and how far the writing of them has come.
class PieceWriter {
public:
    PieceWriter(const std::string_view* pieces, std::size_t count) : pieces_(pieces), count_(count) {
        vectors_.reserve(count < kMostVectorsACall ? count : kMostVectorsACall);
    }

    // Writes what is left, as many pieces a call as the system takes; a call that wrote
    // less than it was given (as it may, for a signal or a slow device) is carried on from
    // the byte it stopped at.
    bool writeAll(int fd) {
        while (gatherNext()) {
            const ssize_t done = ::writev(fd, vectors_.data(), static_cast<int>(vectors_.size()));
            if (done < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            advance(static_cast<std::size_t>(done));
        }
        return true;
    }

private:
    // The next call's vectors, from the first unwritten byte, empty pieces left out; false
    // when nothing is left.
    bool gatherNext() {
        vectors_.clear();
        std::size_t at = offset_;
        for (std::size_t p = next_; p < count_ && vectors_.size() < kMostVectorsACall; ++p, at = 0) {
            if (pieces_[p].size() == at) continue;
            vectors_.push_back({const_cast<char*>(pieces_[p].data() + at), pieces_[p].size() - at});
        }
        return !vectors_.empty();
    }

    void advance(std::size_t written) {
        while (next_ < count_ && written >= pieces_[next_].size() - offset_) {
            written -= pieces_[next_].size() - offset_;
            ++next_;
            offset_ = 0;
        }
        offset_ += written;
    }

    const std::string_view* pieces_;
    std::size_t count_;
    std::size_t next_ = 0;   // the first piece not written whole
    std::size_t offset_ = 0; // the bytes of it that are
    std::vector<iovec> vectors_;
};

// Makes the rename itself durable. The new file is already in place when this runs, so
// a failure here is not reported as a failed save: the old file is gone either way.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes, flushes and closes the temporary file; closing counts even after a failure,
// which it does not hide.
SaveResult fillTemporary(int fd, PieceWriter& pieces, mode_t mode) {
    SaveResult result;
    if (::fchmod(fd, mode) != 0)
        result = failed(SaveStatus::SettingPermissionsFailed, errno);
    else if (!pieces.writeAll(fd))
        result = failed(SaveStatus::WritingFailed, errno);
    else if (::fsync(fd) != 0)
        result = failed(SaveStatus::FlushingFailed, errno);
    if (::close(fd) != 0 && result.saved()) result = failed(SaveStatus::ClosingFailed, errno);
    return result;
}

// Refuses a target that must not be replaced by a plain file; Saved when it may be.
SaveStatus checkTarget(const fs::path& target, const struct stat& existing, bool exists) {
    if (!target.has_filename()) return SaveStatus::NameEndsInSlash;
    if (exists && S_ISDIR(existing.st_mode)) return SaveStatus::FolderInTheWay;
    // Renaming over a FIFO or a device would replace it with a plain file.
    if (exists && !S_ISREG(existing.st_mode)) return SaveStatus::NotRegularFileInTheWay;
    return SaveStatus::Saved;
}

// Fills a new temporary file beside target and renames it over target.
SaveResult replaceThroughTemporary(const fs::path& target, PieceWriter& pieces, mode_t mode) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        SaveResult result = failed(SaveStatus::CannotCreate, errno);
        result.folder = folder.string();
        return result;
    }
    const std::string temporary(name.data());
    SaveResult result = fillTemporary(fd, pieces, mode);
    if (result.saved() && ::rename(temporary.c_str(), target.c_str()) != 0)
        result = failed(SaveStatus::ReplacingFailed, errno);
    if (!result.saved()) {
        ::unlink(temporary.c_str());
        return result;
    }
    syncFolder(folder);
    return result;
}

std::string withReason(const char* what, int system_error) { return what + std::string(std::strerror(system_error)); }

// The save of both kinds: of one piece or of many.
SaveResult savePiecesAtomically(const std::string& path, const std::string_view* pieces, std::size_t count) {
    if (path.empty()) return failed(SaveStatus::NoName);
    const std::optional<fs::path> followed = finalTarget(path);
    if (!followed) return failed(SaveStatus::LinksGoRound, ELOOP);
    const fs::path& target = *followed;
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    const SaveStatus refused = checkTarget(target, existing, exists);
    if (refused != SaveStatus::Saved) return failed(refused);
    PieceWriter writer(pieces, count);
    return replaceThroughTemporary(target, writer, modeFor(exists ? &existing : nullptr));
}

} // namespace

SaveResult saveFileAtomically(const std::string& path, std::string_view bytes) {
    return savePiecesAtomically(path, &bytes, 1);
}

SaveResult saveFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces) {
    return savePiecesAtomically(path, pieces.data(), pieces.size());
}

SaveTarget inspectSaveTarget(const std::string& path) {
    SaveTarget target;
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) return target;
    target.exists = true;
    // The permission that counts is the file's the link leads to, as a save writes that.
    if (::stat(path.c_str(), &info) == 0) target.readOnly = S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0;
    return target;
}

std::string describeSave(const SaveResult& result) {
    switch (result.status) {
    case SaveStatus::Saved:
        return "";
    case SaveStatus::NoName:
        return "no file name given";
    case SaveStatus::NameEndsInSlash:
        return "the name ends in a '/'";
    case SaveStatus::LinksGoRound:
        return "its symbolic links lead round in a circle";
    case SaveStatus::FolderInTheWay:
        return "a folder of that name is in the way";
    case SaveStatus::NotRegularFileInTheWay:
        return "something other than a regular file is in the way";
    case SaveStatus::CannotCreate:
        return "cannot create a file in " + result.folder + ": " + std::strerror(result.systemError);
    case SaveStatus::SettingPermissionsFailed:
        return withReason("setting its permissions failed: ", result.systemError);
    case SaveStatus::WritingFailed:
        return withReason("writing failed: ", result.systemError);
    case SaveStatus::FlushingFailed:
        return withReason("flushing to the disk failed: ", result.systemError);
    case SaveStatus::ClosingFailed:
        return withReason("closing failed: ", result.systemError);
    case SaveStatus::ReplacingFailed:
        return withReason("replacing the file failed: ", result.systemError);
    }
    return "";
}
