#pragma once

// A scratch directory like a big asset folder for the dialog's benchmarks: mostly
// meshes and textures, a subdirectory every hundred entries and a link every hundred
// (links cost the lister a stat each). Made under the temporary directory and removed
// again when the object goes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

class BenchTree {
public:
    explicit BenchTree(std::size_t entries) {
        root_ = (std::filesystem::temp_directory_path() / "filedialog-bench.XXXXXX").string();
        if (mkdtemp(root_.data()) == nullptr) {
            std::perror("mkdtemp");
            root_.clear();
            return;
        }
        made_ = populate(entries) == entries;
        if (!made_) std::fprintf(stderr, "could not make %zu entries in %s\n", entries, root_.c_str());
    }
    ~BenchTree() {
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    BenchTree(const BenchTree&) = delete;
    BenchTree& operator=(const BenchTree&) = delete;

    bool made() const { return made_; }
    const std::string& path() const { return root_; }

private:
    std::size_t populate(std::size_t entries) const {
        const char* extensions[] = {".obj", ".png", ".mtl", ".txt"};
        std::size_t made = 0;
        for (std::size_t i = 0; i < entries; ++i) {
            char name[64];
            if (i % 100 == 0) {
                std::snprintf(name, sizeof(name), "folder_%06zu", i);
                if (mkdir((root_ + "/" + name).c_str(), 0755) != 0) return made;
            } else if (i % 100 == 1) {
                std::snprintf(name, sizeof(name), "shortcut_%06zu.obj", i);
                if (symlink("asset_000002.obj", (root_ + "/" + name).c_str()) != 0) return made;
            } else {
                std::snprintf(name, sizeof(name), "asset_%06zu%s", i, extensions[i % 4]);
                const int fd = open((root_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (fd < 0) return made;
                close(fd);
            }
            ++made;
        }
        return made;
    }

    std::string root_;
    bool made_ = false;
};
