// The OBJ parse on several threads against the parse on one: the same arrays bit for
// bit and the same face counts, whatever the batches of lines and wherever they end.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "working_directory.h"
#include "temp_file.h"
#include "formats/obj_parser.h"

// A group in a failure message.
void PrintTo(const ObjMaterialGroup& group, std::ostream* out) {
    *out << "{\"" << group.material << "\", " << group.firstIndex << ", " << group.indexCount << "}";
}

namespace {

namespace fs = std::filesystem;

ObjParseOptions onOneThread() {
    ObjParseOptions options;
    options.threads = 1;
    return options;
}

ObjParseOptions threaded(unsigned threads, std::size_t batch_bytes) {
    ObjParseOptions options;
    options.threads = threads;
    options.batchBytes = batch_bytes;
    return options;
}

ObjGeometry parseText(const std::string& text, const ObjParseOptions& options, std::size_t chunk_bytes = 64 * 1024) {
    std::istringstream in(text);
    return parseObjInChunks(in, chunk_bytes, options);
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Every array and count, reported one by one so a failure says which part differs.
void expectSameGeometry(const ObjGeometry& expected, const ObjGeometry& actual, const std::string& what) {
    EXPECT_EQ(expected.status, actual.status) << what;
    EXPECT_TRUE(expected.faces == actual.faces) << what << ": face counts";
    EXPECT_EQ(expected.faces.read, actual.faces.read) << what;
    EXPECT_TRUE(expected.indices == actual.indices) << what << ": indices";
    EXPECT_TRUE(sameBits(expected.positions, actual.positions)) << what << ": positions";
    EXPECT_TRUE(sameBits(expected.texcoords, actual.texcoords)) << what << ": texcoords";
    EXPECT_TRUE(sameBits(expected.normals, actual.normals)) << what << ": normals";
    EXPECT_EQ(expected.materialLibraries, actual.materialLibraries) << what;
    EXPECT_EQ(expected.materialGroups, actual.materialGroups) << what;
}

// The one-thread result against the threaded one for batches of several sizes: one
// byte (a batch per line), sizes that end batches inside numbers, and the default.
void expectThreadsChangeNothing(const std::string& text, const std::string& name) {
    const ObjGeometry expected = parseText(text, onOneThread());
    for (const unsigned threads : {2u, 3u}) {
        for (const std::size_t batch :
             {std::size_t{1}, std::size_t{7}, std::size_t{100}, std::size_t{4093}, std::size_t{0}}) {
            // Reads of 5 bytes put read boundaries inside numbers as well.
            for (const std::size_t chunk : {std::size_t{5}, std::size_t{64 * 1024}}) {
                const ObjGeometry actual = parseText(text, threaded(threads, batch), chunk);
                expectSameGeometry(expected, actual,
                                   name + " on " + std::to_string(threads) + " threads, batches of " +
                                       std::to_string(batch) + ", reads of " + std::to_string(chunk));
            }
        }
    }
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A grid of quads with every attribute, faces in relative (negative) indices, so each
// face names what the lines just before it declared, batches earlier included.
std::string relativeGrid(int size) {
    std::ostringstream text;
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            text << "v " << column * 0.125 << " " << row * 0.25 << " " << (row * column % 7) * 0.001 << "\n";
            text << "vt " << column / 64.0 << " " << row / 64.0 << "\n";
            text << "vn 0 0 1\n";
            if (row > 0 && column > 0) {
                // The corners at (column-1, row), (column, row), (column, row-1), (column-1, row-1).
                const int back = size; // lines of one row
                text << "f -2/-2/-2 -1/-1/-1 " << -1 - back << "/" << -1 - back << "/" << -1 - back << " " << -2 - back
                     << "/" << -2 - back << "/" << -2 - back << "\n";
            }
        }
    }
    return text.str();
}

// L-shaped hexagons without normals in CRLF lines: concave faces triangulated into their
// shape, normals computed, and batches that may end between '\r' and '\n'.
std::string concaveCrlf(int count) {
    std::ostringstream text;
    for (int i = 0; i < count; ++i) {
        const double x = i * 3.0;
        text << "v " << x << " 0 0\r\nv " << x + 2 << " 0 0\r\nv " << x + 2 << " 1 0\r\nv " << x + 1 << " 1 0\r\nv "
             << x + 1 << " 2 0\r\nv " << x << " 2 0\r\n";
        text << "f -6 -5 -4 -3 -2 -1\r\n";
    }
    return text.str();
}

// Groups and objects, materials switching, faces that are dropped for each reason, and
// indices past the int range that the text guard rewrites: long numbers end batches
// mid-number.
std::string groupsAndFaults(int count) {
    std::ostringstream text;
    text << "\xEF\xBB\xBF# with a UTF-8 mark\n";
    for (int i = 0; i < count; ++i) {
        text << "o part" << i << "\ng group" << i % 5 << "\n";
        text << "v " << i << " 0 0\nv " << i + 1 << " 0 0\nv " << i << " 1 0\nv 1e999 0 0\n";
        text << "usemtl " << (i % 3 == 0 ? "red" : "blue") << "\n";
        text << "f -4 -3 -2\nf -3 -2\nf -4 -3 -1\nf -4 -3 " << 4 + 4 * i + 100 << "\n";
        text << "f -4 -3 000000000000000000000000" << 4 * i + 3 << "\nf -4 -3 4294967297\n";
    }
    return text.str();
}

TEST(ObjThreads, CorpusFilesComeOutTheSame) {
    const fs::path corpus = fs::path(EDITOR_SOURCE_DIR) / "tests/fuzz/corpus/obj";
    std::size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
        expectThreadsChangeNothing(readFile(entry.path()), entry.path().filename().string());
        ++files;
    }
    EXPECT_GT(files, 10u) << "the corpus went missing";
}

TEST(ObjThreads, GeneratedFilesComeOutTheSame) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        // A few kilobytes each: several batches of the larger sizes, and a batch per
        // line of the smallest, kept small for the thread sanitizer's pass.
        {"relative grid", relativeGrid(12)},
        {"concave CRLF", concaveCrlf(60)},
        {"groups and faults", groupsAndFaults(40)},
    };
    for (const auto& fixture : cases) {
        const ObjGeometry one = parseText(fixture.text, onOneThread());
        ASSERT_FALSE(one.indices.empty()) << fixture.name << " draws nothing: the fixture is broken";
        expectThreadsChangeNothing(fixture.text, fixture.name);
    }
}

TEST(ObjThreads, LargeFilesOnTheDefaultBatchesComeOutTheSame) {
    // Several default batches each, so the workers start and run ahead.
    const std::string grid = relativeGrid(400);
    const std::string concave = concaveCrlf(20000);
    ASSERT_GT(grid.size(), 4u << 20);
    for (const std::string* text : {&grid, &concave}) {
        const ObjGeometry one = parseText(*text, onOneThread());
        expectSameGeometry(one, parseText(*text, threaded(2, 0)), "two threads");
        expectSameGeometry(one, parseText(*text, threaded(4, 0)), "four threads");
    }
}

TEST(ObjThreads, MaterialsOfLibrariesNamedInEarlierBatches) {
    const fs::path dir = fs::path(writeTempFile("threads-mtl.keep", "")).parent_path() / "threads-mtl";
    fs::create_directories(dir);
    std::ofstream(dir / "a.mtl") << "newmtl red\nnewmtl blue\n";
    std::ofstream(dir / "b.mtl") << "newmtl green\nnewmtl red\n";
    std::ostringstream text;
    // A line naming a missing library then one that loads; a line naming one loaded
    // before (passed over) and one more; usemtl lines many batches later.
    text << "mtllib missing.mtl a.mtl never-tried.mtl\nmtllib a.mtl b.mtl\n";
    text << "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n";
    for (int i = 0; i < 50; ++i) {
        text << "usemtl " << (i % 4 == 0 ? "red" : i % 4 == 1 ? "green" : i % 4 == 2 ? "unknown" : "blue") << "\n";
        text << "f 1 2 3\nf 2 4 3\n";
    }
    WorkingDirectory cwd(dir);
    const ObjGeometry one = parseText(text.str(), onOneThread());
    // Each material change restarts vertex reuse; the fixture must show that.
    EXPECT_GT(one.vertexCount(), 4u);
    expectThreadsChangeNothing(text.str(), "materials");
}

TEST(ObjThreads, RefusalsAreTheSame) {
    const std::string long_line = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n# " + std::string(3 << 20, 'x') + "\nf 1 2 3\n";
    const std::string cases[] = {
        std::string("\xFF\xFE\x00\x00v 0 0 0\n", 12), std::string("\xFE\xFFv 0 0 0\n", 10), long_line, "", "v 0 0 0\n",
    };
    for (const std::string& text : cases) {
        const ObjGeometry one = parseText(text, onOneThread());
        for (const std::size_t batch : {std::size_t{3}, std::size_t{0}})
            expectSameGeometry(one, parseText(text, threaded(2, batch)),
                               "refusal case of " + std::to_string(text.size()));
    }
    EXPECT_EQ(ObjStatus::LineTooLong, parseText(long_line, threaded(2, 0)).status);
}

// Serves text up to a point, then fails there (a read that throws, once the workers are
// under way) or stops there (the stream ends, as the editor's cancel ends it).
class CutShortBuf : public std::streambuf {
public:
    enum class Cut { Throw, End };
    CutShortBuf(const std::string& text, std::size_t cut_at, Cut cut) : text_(text), cutAt_(cut_at), cut_(cut) {}
    std::size_t served() const { return served_; }

protected:
    std::streamsize xsgetn(char* destination, std::streamsize count) override {
        if (served_ >= cutAt_) {
            if (cut_ == Cut::Throw) throw std::bad_alloc();
            return 0;
        }
        // A failing read comes after whole reads (a short one would look like the end);
        // a stop ends the text exactly at its point.
        const std::size_t left = (cut_ == Cut::End ? cutAt_ : text_.size()) - served_;
        const std::size_t n = std::min(static_cast<std::size_t>(count), left);
        std::memcpy(destination, text_.data() + served_, n);
        served_ += n;
        return static_cast<std::streamsize>(n);
    }
    int_type underflow() override { return traits_type::eof(); }

private:
    const std::string& text_;
    const std::size_t cutAt_;
    const Cut cut_;
    std::size_t served_ = 0;
};

TEST(ObjThreads, AFailureMidLoadStopsTheWorkersAndGivesNoGeometry) {
    const std::string text = relativeGrid(200);
    CutShortBuf buffer(text, text.size() / 2, CutShortBuf::Cut::Throw);
    std::istream in(&buffer);
    in.exceptions(std::ios::badbit); // the stream passes the failure on
    const ObjGeometry geometry = parseObjInChunks(in, 4096, threaded(3, 8192));
    EXPECT_EQ(ObjStatus::OutOfMemory, geometry.status);
    EXPECT_TRUE(geometry.positions.empty() && geometry.indices.empty());
}

// A read that stops partway, as the editor's cancel does: the parse ends there and gives
// what the lines read so far make, threads or not.
TEST(ObjThreads, AStoppedReadEndsTheLoadWithTheSameGeometry) {
    const std::string text = relativeGrid(300);
    const std::size_t stop_at = text.size() / 3 + 11; // inside a line
    ObjGeometry results[2];
    const ObjParseOptions options[2] = {onOneThread(), threaded(2, 64 * 1024)};
    for (int i = 0; i < 2; ++i) {
        CutShortBuf buffer(text, stop_at, CutShortBuf::Cut::End);
        std::istream in(&buffer);
        results[i] = parseObj(in, options[i]);
        EXPECT_EQ(stop_at, buffer.served());
    }
    ASSERT_FALSE(results[0].indices.empty());
    EXPECT_LT(results[0].faces.read, parseText(text, onOneThread()).faces.read);
    expectSameGeometry(results[0], results[1], "stopped");
}

} // namespace
