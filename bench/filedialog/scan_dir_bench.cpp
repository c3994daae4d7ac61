// How long the file dialog takes to list a huge directory, relative to the least any
// lister must spend: one opendir/readdir pass over the same directory. Both run
// alternately in the same process on a warm cache, and the medians are compared.
//
// Usage: filedialog_scan_bench [entries (100000)] [rounds (15)]

#include "bench_support.h"
#include "bench_tree.h"
#include "filedialog/directory.h"
#include "filedialog/folder_browser.h"

#include <dirent.h>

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

std::size_t dialogScan(FolderBrowser& browser, const std::string& path) {
    browser.scanDir(path);
    return browser.rows().size();
}

// The first listing of a new browser, whose rows need fresh memory.
double firstListingMilliseconds(const std::string& path, std::size_t& result) {
    FolderBrowser fresh;
    Clock::time_point start = Clock::now();
    fresh.scanDir(path);
    double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    result = fresh.rows().size();
    return elapsed;
}

double millisecondsOf(const std::function<std::size_t()>& work, std::size_t& result) {
    Clock::time_point start = Clock::now();
    result = work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    std::size_t entries = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    if (entries == 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: %s [entries] [rounds]\n", argv[0]);
        return 2;
    }

    BenchTree tree(entries);
    if (!tree.made()) return 1;
    const std::string& root = tree.path();

    FolderBrowser browser;
    browser.scanDir(root); // resolves the start path once, as the dialog's first opening does
    std::vector<double> bare, layer, dialogTimes, firstTimes;
    std::size_t result = 0;
    bool listedAll = true;
    // One unmeasured round warms the cache and the allocator.
    for (int round = -1; round < rounds; ++round) {
        double b = millisecondsOf([&] { return bareReaddir(root); }, result);
        double l = millisecondsOf([&] { return layerScan(root); }, result);
        listedAll = listedAll && result == entries + 2; // with "." and ".."
        double d = millisecondsOf([&] { return dialogScan(browser, root); }, result);
        listedAll = listedAll && result == entries + 1; // with ".."
        double f = firstListingMilliseconds(root, result);
        listedAll = listedAll && result == entries + 1;
        if (round < 0) continue;
        bare.push_back(b);
        layer.push_back(l);
        dialogTimes.push_back(d);
        firstTimes.push_back(f);
    }
    if (!listedAll) {
        std::fprintf(stderr, "a scan did not list every entry\n");
        return 1;
    }

    double bareMedian = median(bare);
    std::printf("directory of %zu entries, median of %d rounds\n", entries, rounds);
    std::printf("%-35s %9.2f ms\n", "bare opendir/readdir loop", bareMedian);
    std::printf("%-35s %9.2f ms  %5.2fx\n", "scanDirectory (records, strcoll)", median(layer),
                median(layer) / bareMedian);
    std::printf("%-35s %9.2f ms  %5.2fx  (goal: at most 1.5x)\n", "FolderBrowser::scanDir", median(dialogTimes),
                median(dialogTimes) / bareMedian);
    std::printf("%-35s %9.2f ms  %5.2fx\n", "FolderBrowser::scanDir, new browser", median(firstTimes),
                median(firstTimes) / bareMedian);
    char detail[256];
    std::snprintf(detail, sizeof(detail),
                  "scanDir %.1f ms (%s), new dialog %.1f ms, readdir loop %.1f ms (%s), %d rounds", median(dialogTimes),
                  rangeOf(dialogTimes).c_str(), median(firstTimes), bareMedian, rangeOf(bare).c_str(), rounds);
    printGoal("3 scanDir 100k entries vs readdir", median(dialogTimes) / bareMedian, "<=", 1.5, detail,
              ratioSpread(dialogTimes, bare));
    return 0;
}
