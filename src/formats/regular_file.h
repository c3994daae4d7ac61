#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class FileOpenStatus { Opened, CannotOpen, NotRegularFile };

// True when nothing is there to open: no file of that name, a folder on the way missing,
// or a symbolic link to nothing. Said as "it does not exist", the most common reason a
// named file cannot be opened.
bool nothingAt(const std::string& path);

// The words for a file that is not there.
inline constexpr const char* kNothingThere = "it does not exist";

// What reading the rest of a file at once came to.
enum class FileReadStatus {
    Read,
    ReadFailed, // the system reported an error part way
    TooLarge,   // more bytes than the reader's limit: the file may have grown since it was opened
    Stopped     // the reader's observer said stop (see readAllObserved)
};

// A file opened for reading only when it is a regular file. A FIFO would block the frame
// loop until some writer appears, a device like /dev/zero never ends and a directory has
// no bytes to give, so those are refused at once. Closes its descriptor when destroyed.
class RegularFile {
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    FileOpenStatus open(const std::string& path);

    // The size fstat gave when the file was opened.
    std::uint64_t size() const { return size_; }

    // Reads up to capacity bytes; 0 means the end of the file or a read error.
    std::size_t readSome(char* destination, std::size_t capacity);
    // Back to the first byte, for a reader that looked at the first bytes to choose the
    // decoder that reads the file. False when the file is not open or cannot seek.
    bool rewind();
    bool readFailed() const { return readFailed_; }

    // Reads the rest of the file into bytes. Fails, leaving bytes empty, on a read error or
    // once more than limit bytes turn up.
    FileReadStatus readAll(std::vector<unsigned char>& bytes, std::size_t limit);

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool readFailed_ = false;
};
