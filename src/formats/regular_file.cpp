/*
 * Opens and reads regular files through one POSIX descriptor that the object owns. A successful
 * open() records the descriptor and size, readSome() reads on from the current position, and
 * readAll() loops over it with the recorded size as a first guess for its buffer.
 */
#include "formats/regular_file.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool nothingAt(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return false;
    // stat follows links, so a link to nothing gives ENOENT; ENOTDIR means a file stands where the
    // path needs a folder. Other errors, such as denied access, give false.
    return errno == ENOENT || errno == ENOTDIR;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

FileOpenStatus RegularFile::open(const std::string& path) {
    // O_NONBLOCK keeps open() itself from waiting for a writer when the path is a FIFO;
    // the type check below then refuses it. Regular files ignore the flag.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return FileOpenStatus::CannotOpen;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return FileOpenStatus::NotRegularFile;
    }
    // Reached only once the new file has passed, so a failed open leaves the earlier file and size
    // in place.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(info.st_size);
    return FileOpenStatus::Opened;
}

std::size_t RegularFile::readSome(char* destination, std::size_t capacity) {
    if (fd_ < 0) return 0;
    for (;;) {
        const ssize_t got = ::read(fd_, destination, capacity);
        if (got >= 0) return static_cast<std::size_t>(got);
        // A read interrupted by a signal is tried again, not counted as a failure.
        if (errno != EINTR) {
            readFailed_ = true;
            return 0;
        }
    }
}

bool RegularFile::rewind() { return fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0; }

FileReadStatus RegularFile::readAll(std::vector<unsigned char>& bytes, std::size_t limit) {
    bytes.clear();
    if (size_ > limit) return FileReadStatus::TooLarge;
    // One byte beyond the expected size shows whether the file grew past it.
    bytes.resize(static_cast<std::size_t>(size_) + 1);
    std::size_t filled = 0;
    for (;;) {
        // A full buffer doubles, up to limit + 1. With limit 10 and size 4, a growing file takes
        // it through 5, 10 and 11 bytes, and an eleventh byte read means TooLarge.
        if (filled == bytes.size()) {
            if (bytes.size() > limit) break;
            bytes.resize(std::min(limit + 1, bytes.size() * 2));
        }
        const std::size_t got = readSome(reinterpret_cast<char*>(bytes.data() + filled), bytes.size() - filled);
        if (got == 0) {
            if (readFailed_) break;
            bytes.resize(filled);
            return FileReadStatus::Read;
        }
        filled += got;
    }
    bytes.clear();
    return readFailed_ ? FileReadStatus::ReadFailed : FileReadStatus::TooLarge;
}
