// Every committed fuzz input through the same checks the fuzzers run, so the normal
// test suite keeps each input that ever broke something (and the seeds) passing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_checks.h"

namespace {

namespace fs = std::filesystem;

using Check = std::string (*)(const std::uint8_t*, std::size_t);

// Lists the regular files directly inside the target's folder, without descending into subfolders.
// A missing folder throws filesystem_error instead of giving an empty list.
std::vector<fs::path> corpusFiles(const std::string& target) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(EDITOR_FUZZ_CORPUS) / target))
        if (entry.is_regular_file()) files.push_back(entry.path());
    // Directory iteration has no specified order; sorting keeps failures in the same order between
    // runs.
    std::sort(files.begin(), files.end());
    return files;
}

void replay(const std::string& target, Check check) {
    const std::vector<fs::path> files = corpusFiles(target);
    // Without this, an empty folder would pass having checked nothing.
    ASSERT_FALSE(files.empty()) << "no corpus for " << target;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A check returns an empty string when all holds, otherwise what broke. EXPECT rather than
        // ASSERT lets the loop go on, so one run reports each failing file by path.
        EXPECT_EQ(check(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "") << file;
    }
}

TEST(FuzzCorpus, ObjTextKeepsItsInvariants) { replay("obj", checkObjText); }
// Shares the obj folder with the test above, so a new input there runs through both checks.
TEST(FuzzCorpus, ObjTextReadsAsTheReferenceParserReadsIt) { replay("obj", checkObjAgainstReference); }
TEST(FuzzCorpus, PngBytesDecodeOrAreRefusedWithinTheirBudget) { replay("png", checkPngBytes); }
TEST(FuzzCorpus, JpegBytesDecodeOrAreRefusedWithinTheirBudget) { replay("jpeg", checkJpegBytes); }
TEST(FuzzCorpus, MtlTextGivesMaterialsWithinTheirRanges) { replay("mtl", checkMtlText); }
TEST(FuzzCorpus, GltfBytesAreReadWhollyOrRefused) { replay("gltf", checkGltfBytes); }
TEST(FuzzCorpus, DirectoryEntriesAndPathMovesKeepThePathWhole) { replay("directory", checkDirectoryEntries); }
TEST(FuzzCorpus, SceneTextIsRefusedOrSavesBackToItself) { replay("scene", checkSceneText); }

} // namespace
