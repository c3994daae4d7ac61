/*
 * Keeps the old directory open as a descriptor and returns through it; failures on entry throw, a
 * failed return is reported as a test failure.
 */
#include "working_directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

[[noreturn]] void failSystemCall(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

WorkingDirectory::WorkingDirectory(const std::string& path) : previous_(open(".", O_RDONLY | O_DIRECTORY)) {
    if (previous_ < 0) failSystemCall("open working directory");
    if (chdir(path.c_str()) != 0) {
        // Saved because close may overwrite errno. The destructor does not run when the
        // constructor throws, so the descriptor is closed here.
        const int error = errno;
        close(previous_);
        errno = error;
        failSystemCall("chdir " + path);
    }
}

WorkingDirectory::~WorkingDirectory() {
    if (fchdir(previous_) != 0) ADD_FAILURE() << "could not restore the working directory";
    close(previous_);
}
