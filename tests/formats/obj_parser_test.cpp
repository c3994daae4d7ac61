// The OBJ parse without GL: materials, material libraries and files that are not
// regular files. What ends up in the GL buffers is tested through loadObjMesh.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <tuple>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <glm/glm.hpp>

#include "fuzz_checks.h"
#include "wide_text.h"
#include "working_directory.h"
#include "temp_file.h"
#include "formats/obj_parser.h"

// A group in a failure message.
void PrintTo(const ObjMaterialGroup& group, std::ostream* out) {
    *out << "{\"" << group.material << "\", " << group.firstIndex << ", " << group.indexCount << "}";
}

namespace {

namespace fs = std::filesystem;

const char* const kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
const char* const kTwoMaterials = "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n";

// A parse that blocks (on a FIFO, say) ends the test program with SIGALRM instead of
// hanging until the test runner's timeout.
class HangGuard {
public:
    explicit HangGuard(unsigned seconds) { alarm(seconds); }
    ~HangGuard() { alarm(0); }
};

ObjGeometry parseText(const std::string& text, const ObjParseOptions& options = {}) {
    std::istringstream in(text);
    return parseObj(in, options);
}

fs::path scratchDir(const std::string& name) {
    const fs::path dir = fs::path(writeTempFile(name + ".keep", "")).parent_path() / name;
    fs::create_directories(dir);
    return dir;
}

TEST(ObjParser, MaterialChangeInsideTheShapeRestartsVertexReuse) {
    const std::string kRedThenBlue = "usemtl red\nf 1 2 3\nusemtl blue\nf 1 2 3\n";
    struct Case {
        const char* name;
        std::string library; // none when empty
        std::string obj;
        std::vector<std::uint32_t> indices;
    } cases[] = {
        {"one material throughout reuses",
         kTwoMaterials,
         "usemtl red\nf 1 2 3\nusemtl red\nf 1 2 3\n",
         {0, 1, 2, 0, 1, 2}},
        {"a new material starts afresh", kTwoMaterials, kRedThenBlue, {0, 1, 2, 3, 4, 5}},
        // The red triangles come first, grouped by material.
        {"every change starts afresh, numbering goes on",
         kTwoMaterials,
         kRedThenBlue + "usemtl red\nf 1 2 3\n",
         {0, 1, 2, 6, 7, 8, 3, 4, 5}},
        {"reuse within one material run still works",
         kTwoMaterials,
         kRedThenBlue + "f 3 2 1\n",
         {0, 1, 2, 3, 4, 5, 5, 4, 3}},
        {"indented names and CRLF line ends", "  newmtl red\r\n\tnewmtl blue\r\n", kRedThenBlue, {0, 1, 2, 3, 4, 5}},
        // Material ids come only from libraries actually read: unknown names are all the
        // same "no material".
        {"unknown materials change nothing", "", kRedThenBlue, {0, 1, 2, 0, 1, 2}},
        {"names the library does not define change nothing", "newmtl green\n", kRedThenBlue, {0, 1, 2, 0, 1, 2}},
    };
    // Only the reading's reuse is looked at: computed normals would split the vertices of
    // the triangle written backwards.
    ObjParseOptions reading;
    reading.computeNormals = false;
    for (const Case& c : cases) {
        const std::string library = writeTempFile("materials.mtl", c.library);
        const std::string text = (c.library.empty() ? std::string() : "mtllib " + library + "\n") + kTriangle + c.obj;
        const ObjGeometry geometry = parseObjFile(writeTempFile("materials.obj", text), reading);
        EXPECT_EQ(c.indices, geometry.indices) << c.name;
        EXPECT_EQ(3 * (*std::max_element(c.indices.begin(), c.indices.end()) + 1), geometry.positions.size()) << c.name;
    }
}

std::string withoutMaterialLines(const std::string& text) {
    std::istringstream lines(text);
    std::string line, kept;
    while (std::getline(lines, line))
        if (line.rfind("usemtl", 0) != 0) kept += line + "\n";
    return kept;
}

// No library is read here, so vertex reuse goes on across the materials and only the
// order of the triangles shows them.
TEST(ObjParser, TrianglesAreGroupedByMaterialInTheOrderOfFirstUse) {
    const std::string points = std::string(kTriangle) + "v 1 1 0\n";
    using Groups = std::vector<ObjMaterialGroup>;
    const struct {
        const char* name;
        std::string faces;
        Groups groups;
        std::vector<std::uint32_t> indices;
    } cases[] = {
        {"no usemtl: nothing grouped", "f 1 2 3\nf 2 4 3\n", {}, {0, 1, 2, 1, 3, 2}},
        {"faces before the first usemtl have none",
         "f 1 2 3\nusemtl a\nf 2 4 3\n",
         {{"", 0, 3}, {"a", 3, 3}},
         {0, 1, 2, 1, 3, 2}},
        {"a material used again joins its first run",
         "usemtl a\nf 1 2 3\nusemtl b\nf 2 4 3\nusemtl a\nf 1 2 4\n",
         {{"a", 0, 6}, {"b", 6, 3}},
         {0, 1, 2, 0, 1, 3, 1, 3, 2}},
        {"a quad's two triangles stay together",
         "usemtl b\nf 1 2 3\nusemtl a\nf 1 2 4 3\nusemtl b\nf 2 4 3\n",
         {{"b", 0, 6}, {"a", 6, 6}},
         {0, 1, 2, 1, 3, 2, 0, 1, 3, 0, 3, 2}},
        {"a material whose faces are all dropped is not used",
         "usemtl a\nf 1 2\nf 1 2 9\nusemtl b\nf 1 2 3\nusemtl c\n",
         {{"b", 0, 3}},
         {0, 1, 2}},
        {"an empty name is the material before any",
         "f 1 2 3\nusemtl a\nf 2 4 3\nusemtl \nf 1 2 4\n",
         {{"", 0, 6}, {"a", 6, 3}},
         {0, 1, 2, 0, 1, 3, 1, 3, 2}},
        {"names as written, blanks and all", "usemtl  red paint \nf 1 2 3\n", {{" red paint ", 0, 3}}, {0, 1, 2}},
    };
    // A roof of two slopes meeting at a ridge, its triangles in three materials by turns:
    // the computed normals split the ridge's vertices, numbering the copies in the order
    // the triangles come.
    std::string roof;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            roof +=
                "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(2 - std::abs(x - 2)) + "\n";
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int a = 5 * y + x + 1, b = a + 1, c = a + 6, d = a + 5;
            roof += "usemtl " + std::string(x % 2 ? "tile" : "slate") + "\nf " + std::to_string(a) + " " +
                    std::to_string(b) + " " + std::to_string(c) + "\nusemtl moss\nf " + std::to_string(a) + " " +
                    std::to_string(c) + " " + std::to_string(d) + "\n";
        }
    }
    ObjParseOptions reading;
    reading.computeNormals = false;
    for (const auto& c : cases) {
        const std::string text = points + c.faces;
        const ObjGeometry geometry = parseText(text, reading);
        EXPECT_EQ(c.groups, geometry.materialGroups) << c.name;
        EXPECT_EQ(c.indices, geometry.indices) << c.name;
        EXPECT_EQ("", checkObjAgainstReference(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
            << c.name;
    }
    // The normals are made before the grouping: they and the vertices they split are
    // those of the same faces without materials.
    const std::pair<const char*, std::string> smoothed[] = {
        {cases[2].name, points + cases[2].faces}, {cases[3].name, points + cases[3].faces}, {"the roof", roof}};
    for (const auto& [name, text] : smoothed) {
        const ObjGeometry smooth = parseText(text);
        const ObjGeometry plain = parseText(withoutMaterialLines(text));
        ASSERT_FALSE(smooth.materialGroups.empty()) << name;
        EXPECT_EQ(plain.positions, smooth.positions) << name << ": vertices split otherwise than without materials";
        EXPECT_EQ(plain.normals, smooth.normals) << name << ": normals other than without materials";
    }
}

TEST(ObjParser, MaterialLibrariesAreNamedInFileOrderAsWritten) {
    const std::string text =
        std::string("mtllib a.mtl  b\\ c.mtl \nmtllib\tstray.mtl\n") + kTriangle + "mtllib a.mtl\nmtllib \nf 1 2 3\n";
    EXPECT_EQ((std::vector<std::string>{"a.mtl", "b c.mtl", "stray.mtl", "a.mtl"}), parseText(text).materialLibraries);
    EXPECT_EQ("", checkObjAgainstReference(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(ObjParser, MaterialLibrariesResolveAgainstTheModelsFolder) {
    const fs::path dir = scratchDir("mtl-relative");
    const fs::path elsewhere = scratchDir("mtl-elsewhere");
    std::ofstream(dir / "lib.mtl") << kTwoMaterials;
    const std::string obj_text =
        std::string("mtllib lib.mtl\n") + kTriangle + "usemtl red\nf 1 2 3\nusemtl blue\nf 1 2 3\n";
    const std::string beside = (dir / "model.obj").string();
    std::ofstream(beside) << obj_text;
    const std::string apart = (elsewhere / "model.obj").string();
    std::ofstream(apart) << obj_text;
    // The working directory holds the library in both cases: it must not count.
    WorkingDirectory cwd(dir);
    EXPECT_EQ(6u, parseObjFile(beside).vertexCount()) << "library found beside the model";
    EXPECT_EQ(3u, parseObjFile(apart).vertexCount()) << "no library beside the model, so no materials";
}

TEST(ObjParser, OnlyRegularFilesAreRead) {
    HangGuard guard(20);
    const fs::path dir = scratchDir("not-regular");
    const fs::path fifo = dir / "fifo";
    fs::remove(fifo);
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const std::string big_library = writeTempFile("big.mtl", std::string(2 * 1024 * 1024, '#'));

    for (const std::string& path : {fifo.string(), dir.string(), std::string("/dev/zero"), std::string("/dev/null"),
                                    (dir / "missing.obj").string()}) {
        EXPECT_EQ(0u, parseObjFile(path).indices.size()) << path;
    }

    // A hostile mtllib must neither block nor swallow the geometry that follows.
    const std::string obj_itself = writeTempFile("self.obj", "");
    for (const std::string& target : {fifo.string(), dir.string(), std::string("/dev/zero"), big_library, obj_itself,
                                      (dir / "missing.mtl").string()}) {
        const std::string text = "mtllib " + target + "\n" + kTriangle + "usemtl red\nf 1 2 3\n";
        writeTempFile("self.obj", text);
        const ObjGeometry geometry = parseObjFile(obj_itself);
        EXPECT_EQ((std::vector<std::uint32_t>{0, 1, 2}), geometry.indices) << target;
    }
}

glm::vec3 at(const std::vector<float>& values, std::uint32_t vertex) {
    return {values[3 * vertex], values[3 * vertex + 1], values[3 * vertex + 2]};
}

// A file's groups and objects all go into the one mesh: as many triangles as its parts
// give when each is read alone, and corners shared across a group's border one vertex.
TEST(ObjParser, EveryGroupAndObjectJoinsTheOneMesh) {
    const std::string points = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\nv 3 0.5 0\n";
    const std::string parts[] = {"g seat\nf 1 2 3\nf 1 3 4\n", "g back\nf 2 5 6 3\n", "o leg\nf 5 7 6\n",
                                 "g\nf 1 2 3 4\n"};
    std::string whole = points;
    std::size_t sum = 0;
    for (const std::string& part : parts) {
        whole += part;
        sum += parseText(points + part).indices.size();
    }
    const ObjGeometry geometry = parseText(whole);
    EXPECT_EQ(sum, geometry.indices.size());
    EXPECT_EQ(21u, sum) << "2 + 2 + 1 + 2 triangles, three indices each";
    EXPECT_EQ(7u, geometry.vertexCount()) << "one vertex per corner, across groups and objects";
    EXPECT_EQ(ObjFaceCounts({5, 0, 0, 0, 0}), geometry.faces);
}

// Files without normals get them: a cube six flat directions, the built-in sphere with
// its normals taken out smooth ones. A file with normals at every corner keeps its own.
TEST(ObjParser, NormalsAreComputedOnlyWhenTheFileLacksThem) {
    const std::string cube = "v -1 -1 -1\nv 1 -1 -1\nv -1 1 -1\nv 1 1 -1\nv -1 -1 1\nv 1 -1 1\nv -1 1 1\nv 1 1 1\n"
                             "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
    const ObjGeometry box = parseText(cube);
    ASSERT_EQ(24u, box.vertexCount());
    std::set<std::tuple<float, float, float>> directions;
    for (std::uint32_t v = 0; v < 24; ++v) {
        const glm::vec3 n = at(box.normals, v);
        directions.insert({n.x, n.y, n.z});
        EXPECT_EQ(1.0f, glm::dot(n, glm::sign(at(box.positions, v)) * glm::abs(n))) << "facing out, vertex " << v;
    }
    EXPECT_EQ(6u, directions.size());

    // The built-in sphere without its vn lines and with v/vt corners.
    std::ifstream file(std::string(EDITOR_SOURCE_DIR) + "/resource/sphere.obj");
    std::string line, bare;
    while (std::getline(file, line)) {
        if (line.rfind("vn ", 0) == 0) continue;
        if (line.rfind("f ", 0) == 0) {
            std::istringstream corners(line.substr(2));
            std::string corner;
            line = "f";
            while (corners >> corner) line += " " + corner.substr(0, corner.rfind('/'));
        }
        bare += line + "\n";
    }
    const ObjGeometry sphere = parseText(bare);
    ASSERT_GT(sphere.vertexCount(), 100u);
    ASSERT_EQ(3 * sphere.vertexCount(), sphere.normals.size());
    for (std::uint32_t v = 0; v < sphere.vertexCount(); ++v)
        ASSERT_GT(glm::dot(at(sphere.normals, v), at(sphere.positions, v)), 0.99f) << "vertex " << v;

    const ObjGeometry given = parseObjFile(std::string(EDITOR_SOURCE_DIR) + "/resource/sphere.obj");
    ObjParseOptions plain_options;
    plain_options.trueShapes = false;
    plain_options.computeNormals = false;
    const ObjGeometry plain = parseObjFile(std::string(EDITOR_SOURCE_DIR) + "/resource/sphere.obj", plain_options);
    EXPECT_EQ(plain.normals, given.normals) << "the file's own normals, untouched";
    EXPECT_EQ(plain.positions, given.positions);
}

// A reader that stopped the stream throws the result away: the normals are not made, the
// rest of the parse is, on one thread and on several.
TEST(ObjParser, AStoppedParseMakesNoNormals) {
    const std::string text = std::string(kTriangle) + "v 1 1 0\nf 1 2 3\nf 2 4 3\n";
    for (const unsigned threads : {1u, 2u}) {
        ObjParseOptions going_on;
        going_on.threads = threads;
        going_on.batchBytes = 8;
        ObjParseOptions stopped = going_on;
        stopped.stopRequested = [] { return true; };
        std::istringstream first(text), second(text);
        const ObjGeometry finished = parseObj(first, going_on);
        const ObjGeometry cut_short = parseObj(second, stopped);
        EXPECT_EQ(finished.positions.size(), finished.normals.size()) << threads << " threads";
        EXPECT_TRUE(cut_short.normals.empty()) << threads << " threads";
        EXPECT_EQ(finished.indices, cut_short.indices) << threads << " threads";
        EXPECT_EQ(finished.positions, cut_short.positions) << threads << " threads";
    }
}

TEST(ObjParser, ByteOrderMarksAreSkippedOrRefusedWhateverTheChunks) {
    const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const struct {
        const char* name;
        std::string bytes;
        ObjStatus status;
    } cases[] = {
        {"UTF-8 mark", "\xef\xbb\xbf" + text, ObjStatus::Parsed},
        {"UTF-16 little-endian", "\xff\xfe" + wide(text, false, 2), ObjStatus::Utf16Text},
        {"UTF-16 big-endian", "\xfe\xff" + wide(text, true, 2), ObjStatus::Utf16Text},
        {"UTF-32 little-endian", std::string("\xff\xfe\0\0", 4) + wide(text, false, 4), ObjStatus::Utf32Text},
        {"UTF-32 big-endian", std::string("\0\0\xfe\xff", 4) + wide(text, true, 4), ObjStatus::Utf32Text},
        {"half a mark", "\xef\xbb", ObjStatus::Parsed},
    };
    for (const auto& c : cases) {
        for (const std::size_t chunk : {1, 2, 3, 5, 65536}) {
            std::istringstream in(c.bytes);
            const ObjGeometry geometry = parseObjInChunks(in, chunk);
            EXPECT_EQ(c.status, geometry.status) << c.name << ", chunks of " << chunk;
            if (c.status == ObjStatus::Parsed && c.bytes.size() > 3) {
                EXPECT_EQ(parseText(text).positions, geometry.positions) << c.name << ", chunks of " << chunk;
            }
            if (c.status != ObjStatus::Parsed) {
                EXPECT_TRUE(geometry.indices.empty());
            }
        }
    }
    EXPECT_NE(std::string::npos, describeEmptyObj(parseText("\xff\xfe" + wide(text, false, 2))).find("UTF-16"));
    EXPECT_NE(std::string::npos, describeEmptyObj(parseText(std::string("\0\0\xfe\xff", 4))).find("UTF-32"));
}

TEST(ObjParser, DroppedFacesAreCountedByTheirFirstFault) {
    const std::string points = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1e999 0 0\n";
    const ObjGeometry geometry =
        parseText(points + "f 1 2 3\nf 1\nf 1 2\nf 1 2 9\nf 0 1 2\nf 1 2 4\nf 4 2 9\nf 1 2 -9\nf 3 2 1\n");
    EXPECT_EQ(ObjFaceCounts({9, 2, 3, 2, 0}), geometry.faces) << "f 4 2 9 is at infinity first";
    EXPECT_EQ(6u, geometry.indices.size());
    EXPECT_EQ("7 of 9 faces skipped (2 with fewer than three corners, 3 naming a vertex the file does not declare "
              "before them, 2 at an infinite or undefined position)",
              describeSkippedFaces(geometry));
    EXPECT_EQ("", describeSkippedFaces(parseText(points + "f 1 2 3\n")));
    EXPECT_EQ("no drawable triangles in it: 1 of 1 faces skipped (1 with fewer than three corners)",
              describeEmptyObj(parseText(points + "f 1 2\n")));
}

TEST(ObjParser, ReadsFromAnyStream) {
    std::istringstream text(std::string(kTriangle) + "vn 0 0 1\nf 1//1 2//1 3//1\n");
    const ObjGeometry geometry = parseObj(text);
    EXPECT_EQ((std::vector<std::uint32_t>{0, 1, 2}), geometry.indices);
    EXPECT_EQ((std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}), geometry.normals);
    EXPECT_TRUE(geometry.texcoords.empty());
}

} // namespace

// Long face lines are scanned many bytes at a time: a number of ten digits that the parser
// would wrap to a valid index (4294967298 to 2) must be caught at every offset, cut by a
// chunk at any digit, and a long run of leading zeros must not count as one.
TEST(ObjParser, AnIndexThatWouldWrapIsCaughtAnywhereInALongFaceLine) {
    const std::size_t chunkSizes[] = {3, 16, 1 << 20};
    for (const char* gap : {" ", "  "}) {
        for (int corners_before = 0; corners_before < 20; ++corners_before) {
            std::string corners;
            for (int k = 0; k < corners_before; ++k) corners += std::to_string(1 + k % 3) + gap;
            const std::string after = std::string(gap) + "1 2 3 1 2 3 1 2 3 1 2 3\n";
            const std::string wraps = "f" + std::string(gap) + corners + "4294967298" + after;
            const std::string fits = "f" + std::string(gap) + corners + "0000000000003" + after;
            for (const std::size_t chunk : chunkSizes) {
                const std::string where = "after " + std::to_string(corners_before) + " corners, gap " +
                                          std::to_string(std::strlen(gap)) + ", chunk " + std::to_string(chunk);
                std::istringstream wrapping(kTriangle + wraps + fits);
                const ObjGeometry geometry = parseObjInChunks(wrapping, chunk);
                EXPECT_EQ(2u, geometry.faces.read) << where;
                EXPECT_EQ(1u, geometry.faces.missingPosition) << where;
            }
        }
    }
}

// An index past the int range, a long index that still fits and a line at the length
// limit are judged the same wherever they fall in the chunks the text comes in.
TEST(ObjParser, TheTextGuardJudgesLongIndicesAndLinesWhereverTheyFall) {
    const std::size_t kLimit = 2 * 1024 * 1024;
    const std::size_t chunkSizes[] = {1, 5, 8, 64, 1 << 20};
    for (std::size_t shift = 0; shift < 17; ++shift) {
        const std::string before = std::string(kTriangle) + "#" + std::string(shift, 'x') + "\nf 1 2 3\nf 1 2 3\n";
        const std::string text = before + "f 1 2 4294967297\nf 1 2 3\nf 1 2 0000000003\n";
        for (const std::size_t chunk : chunkSizes) {
            std::istringstream in(text);
            const ObjGeometry geometry = parseObjInChunks(in, chunk);
            EXPECT_EQ(1u, geometry.faces.missingPosition) << "shift " << shift << ", chunk " << chunk;
            EXPECT_EQ(12u, geometry.indices.size()) << "shift " << shift << ", chunk " << chunk;
        }
        if (shift % 4 != 0) continue; // a 2 MiB line at a few offsets is enough
        for (const std::size_t length : {kLimit, kLimit + 1}) {
            std::istringstream in(before + "#" + std::string(length - 1, 'x') + "\nf 1 2 3\n");
            const ObjGeometry geometry = parseObj(in);
            EXPECT_EQ(length > kLimit ? ObjStatus::LineTooLong : ObjStatus::Parsed, geometry.status)
                << "a line of " << length << " bytes after shift " << shift;
        }
    }
}
