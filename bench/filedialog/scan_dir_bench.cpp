// How long the file dialog takes to list a huge directory, relative to the least any
// lister must spend: one opendir/readdir pass over the same directory. Both run
// alternately in the same process on a warm cache, and the medians are compared.
//
// Usage: filedialog_scan_bench [entries (100000)] [rounds (15)]

#include "filedialog/directory.h"
#include "filedialog/file_dialog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A directory like a big asset folder: mostly meshes and textures, a few
// subdirectories, and a few links (which cost the lister a stat each).
std::size_t populate(const std::string& root, std::size_t entries) {
    const char* extensions[] = {".obj", ".png", ".mtl", ".txt"};
    std::size_t made = 0;
    for (std::size_t i = 0; i < entries; ++i) {
        char name[64];
        std::string full;
        if (i % 100 == 0) {
            std::snprintf(name, sizeof(name), "folder_%06zu", i);
            full = root + "/" + name;
            if (mkdir(full.c_str(), 0755) != 0) return made;
        } else if (i % 100 == 1) {
            std::snprintf(name, sizeof(name), "shortcut_%06zu.obj", i);
            full = root + "/" + name;
            if (symlink("asset_000002.obj", full.c_str()) != 0) return made;
        } else {
            std::snprintf(name, sizeof(name), "asset_%06zu%s", i, extensions[i % 4]);
            full = root + "/" + name;
            int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0) return made;
            close(fd);
        }
        ++made;
    }
    return made;
}

// The floor: every entry read once, its name touched so the loop cannot be dropped.
std::size_t bareReaddir(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return 0;
    std::size_t nameBytes = 0;
    while (const dirent* entry = readdir(dir)) nameBytes += std::strlen(entry->d_name);
    closedir(dir);
    return nameBytes;
}

std::size_t layerScan(const std::string& path) {
    DirectoryEntry** entries = nullptr;
    int count = scanDirectory(path.c_str(), &entries, nullptr, compareEntryNamesCollated);
    for (int i = 0; i < count; ++i) std::free(entries[i]);
    std::free(entries);
    return static_cast<std::size_t>(std::max(count, 0));
}

std::size_t dialogScan(FileDialog& dialog, const std::string& path) {
    dialog.scanDir(path);
    return dialog.fileList.size();
}

// The first listing of a new dialog, whose rows need fresh memory.
double firstListingMilliseconds(const std::string& path, std::size_t& result) {
    FileDialog fresh;
    Clock::time_point start = Clock::now();
    fresh.scanDir(path);
    double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    result = fresh.fileList.size();
    return elapsed;
}

double millisecondsOf(const std::function<std::size_t()>& work, std::size_t& result) {
    Clock::time_point start = Clock::now();
    result = work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t entries = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    if (entries == 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: %s [entries] [rounds]\n", argv[0]);
        return 2;
    }

    std::string root = (std::filesystem::temp_directory_path() / "filedialog-bench.XXXXXX").string();
    if (mkdtemp(root.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    std::size_t made = populate(root, entries);
    if (made != entries) {
        std::fprintf(stderr, "could only make %zu of %zu entries in %s\n", made, entries, root.c_str());
        std::filesystem::remove_all(root);
        return 1;
    }

    FileDialog dialog;
    dialog.scanDir(root); // resolves the start path once, as the dialog's first opening does
    std::vector<double> bare, layer, dialogTimes, firstTimes;
    std::size_t result = 0;
    bool listedAll = true;
    // One unmeasured round warms the cache and the allocator.
    for (int round = -1; round < rounds; ++round) {
        double b = millisecondsOf([&] { return bareReaddir(root); }, result);
        double l = millisecondsOf([&] { return layerScan(root); }, result);
        listedAll = listedAll && result == entries + 2; // with "." and ".."
        double d = millisecondsOf([&] { return dialogScan(dialog, root); }, result);
        listedAll = listedAll && result == entries + 1; // with ".."
        double f = firstListingMilliseconds(root, result);
        listedAll = listedAll && result == entries + 1;
        if (round < 0) continue;
        bare.push_back(b);
        layer.push_back(l);
        dialogTimes.push_back(d);
        firstTimes.push_back(f);
    }
    std::filesystem::remove_all(root);
    if (!listedAll) {
        std::fprintf(stderr, "a scan did not list every entry\n");
        return 1;
    }

    double bareMedian = median(bare);
    std::printf("directory of %zu entries, median of %d rounds\n", entries, rounds);
    std::printf("%-34s %9.2f ms\n", "bare opendir/readdir loop", bareMedian);
    std::printf("%-34s %9.2f ms  %5.2fx\n", "scanDirectory (records, strcoll)", median(layer),
                median(layer) / bareMedian);
    std::printf("%-34s %9.2f ms  %5.2fx  (goal: at most 3x)\n", "FileDialog::scanDir", median(dialogTimes),
                median(dialogTimes) / bareMedian);
    std::printf("%-34s %9.2f ms  %5.2fx\n", "FileDialog::scanDir, new dialog", median(firstTimes),
                median(firstTimes) / bareMedian);
    return 0;
}
