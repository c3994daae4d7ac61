#include "formats/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string systemReason() { return std::strerror(errno); }

// Where the bytes must end up: the file a symbolic link points at, else the path itself.
fs::path finalTarget(const std::string& path) {
    std::error_code error;
    if (fs::is_symlink(path, error)) {
        const fs::path resolved = fs::weakly_canonical(path, error);
        if (!error) return resolved;
    }
    return fs::path(path);
}

// The mode the saved file gets: the old file's, or what a newly created file would get.
mode_t modeFor(const struct stat* existing) {
    if (existing != nullptr) return existing->st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool writeAll(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t done = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(done);
    }
    return true;
}

// Makes the rename itself durable. The new file is already in place when this runs, so
// a failure here is not reported as a failed save: the old file is gone either way.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes, flushes and closes the temporary file; the reason on failure.
std::string fillTemporary(int fd, std::string_view bytes, mode_t mode) {
    if (::fchmod(fd, mode) != 0) return "setting its permissions failed: " + systemReason();
    if (!writeAll(fd, bytes)) return "writing failed: " + systemReason();
    if (::fsync(fd) != 0) return "flushing to the disk failed: " + systemReason();
    return "";
}

} // namespace

std::string saveFileAtomically(const std::string& path, std::string_view bytes) {
    if (path.empty()) return "no file name given";
    const fs::path target = finalTarget(path);
    if (!target.has_filename()) return "the name ends in a '/'";

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return "a folder of that name is in the way";
    // Renaming over a FIFO or a device would replace it with a plain file.
    if (exists && !S_ISREG(existing.st_mode)) return "something other than a regular file is in the way";

    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return "cannot create a file in " + folder.string() + ": " + systemReason();
    const std::string temporary(name.data());

    std::string failure = fillTemporary(fd, bytes, modeFor(exists ? &existing : nullptr));
    if (::close(fd) != 0 && failure.empty()) failure = "closing failed: " + systemReason();
    if (failure.empty() && ::rename(temporary.c_str(), target.c_str()) != 0)
        failure = "replacing the file failed: " + systemReason();
    if (!failure.empty()) {
        ::unlink(temporary.c_str());
        return failure;
    }
    syncFolder(folder);
    return "";
}
