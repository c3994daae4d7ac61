/*
 * Builds scratch directories out of real files, links, pipes and sockets through direct system
 * calls. The constructor makes a fresh folder and keeps its resolved path, every make function
 * works on a path below it, and the destructor removes the lot. A refused call while building
 * throws with the system's reason. Parent folders are not made on the way, so a folder must be
 * made before what goes in it.
 */
#include "temp_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace {

// errno must still be the failed call's own, so nothing that may change it can come in between.
[[noreturn]] void failSystemCall(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

TempTree::TempTree() {
    // mkdtemp writes the chosen name over the X's, so it needs a string it can change.
    std::string pattern = (std::filesystem::temp_directory_path() / "filedialog-test.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) failSystemCall("mkdtemp " + pattern);
    // The temporary folder may itself lie behind a link, and tests compare root() with resolved
    // paths.
    root_ = canonicalPath(pattern);
}

TempTree::~TempTree() {
    // With an error code remove_all reports instead of throwing, which would end the program from
    // a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void TempTree::makeFile(const std::string& relative) const {
    // O_EXCL makes a name that is already taken an error rather than a silent reuse.
    int fd = open(path(relative).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) failSystemCall("create " + relative);
    close(fd);
}

void TempTree::makeDirectory(const std::string& relative) const {
    if (mkdir(path(relative).c_str(), 0755) != 0) failSystemCall("mkdir " + relative);
}

void TempTree::makeSymlink(const std::string& relative, const std::string& target) const {
    if (symlink(target.c_str(), path(relative).c_str()) != 0) failSystemCall("symlink " + relative);
}

void TempTree::makeFifo(const std::string& relative) const {
    if (mkfifo(path(relative).c_str(), 0644) != 0) failSystemCall("mkfifo " + relative);
}

void TempTree::makeSocket(const std::string& relative) const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string full = path(relative);
    // A size equal to the array's is refused too, as the copy below includes the ending NUL.
    if (full.size() >= sizeof(address.sun_path)) throw std::runtime_error("socket path too long: " + full);
    std::memcpy(address.sun_path, full.c_str(), full.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) failSystemCall("socket");
    // The socket file stays after the descriptor is closed, which is all the test needs.
    int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    // close may overwrite errno, so bind's value is put back for the message.
    int bindError = errno;
    close(fd);
    errno = bindError;
    if (bound != 0) failSystemCall("bind " + relative);
}

std::string canonicalPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) failSystemCall("realpath " + path);
    std::string result(resolved);
    std::free(resolved);
    return result;
}

void buildBrowseTree(const TempTree& tree) {
    for (const char* name : {"-x", "x.obj", "sub"}) tree.makeDirectory(name);
    tree.makeFile("sub/inner.png");
    for (const char* name : {"Zeta.obj", "alpha.obj", "model.OBJ", "a.tar.obj", "README", "archive.", ".hidden",
                             "with space.obj", "bad\xff\xfe.png"}) {
        tree.makeFile(name);
    }
    tree.makeFifo("pipe");
    tree.makeSocket("sock");
    tree.makeSymlink("to-file.obj", "alpha.obj");
    tree.makeSymlink("to-dir", "sub");
    tree.makeSymlink("dangling", "nowhere");
    tree.makeSymlink("loop", "loop");
    // A link's target need not exist yet, so ping can point to pong before pong is made.
    tree.makeSymlink("ping", "pong");
    tree.makeSymlink("pong", "ping");
    tree.makeSymlink("to-null", "/dev/null");
    tree.makeSymlink("to-fifo", "pipe");
}
