#include "temp_file.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// One folder per test program, removed when the program ends, so repeated runs (the
// stress script runs the suite twenty times) do not pile up gigabytes under /tmp.
// A forked child leaves through _exit and never runs this; the pid check keeps it so.
class TestTempDirectory {
public:
    TestTempDirectory()
        : owner_(getpid()), path_(std::filesystem::temp_directory_path() / ("editor-tests-" + std::to_string(owner_))) {
        std::filesystem::create_directories(path_);
    }
    ~TestTempDirectory() {
        if (getpid() != owner_) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TestTempDirectory(const TestTempDirectory&) = delete;
    TestTempDirectory& operator=(const TestTempDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    pid_t owner_;
    std::filesystem::path path_;
};

} // namespace

std::string writeTempFile(const std::string& name, const std::string& contents) {
    static const TestTempDirectory directory;
    const std::filesystem::path path = directory.path() / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
}
