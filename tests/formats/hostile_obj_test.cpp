// OBJ files a user could pick that are broken or hostile: each is parsed in a child
// process bounded in time and memory, and must give a definite, safe result.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "wide_text.h"
#include "bounded_run.h"
#include "fuzz_checks.h"
#include "temp_file.h"
#include "formats/obj_parser.h"

namespace {

// Vertices only, without a face: rows append their own, in which 1 to 3 are the valid indices and
// 4 is the next vertex a row adds.
const std::string kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// x is the vertex's place counted from 0, so the corners in a summary show which vertices were
// used: number 70000 is (69999 6 0), since 69999 % 7 is 6. The sawtooth in y makes a face through
// many of them cross itself.
std::string vertices(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "v " + std::to_string(i) + " " + std::to_string(i % 7) + " 0\n";
    return text;
}

// OBJ indices count from 1, so the text must already hold at least `count` vertices.
// faceOfCorners(3) gives "f 1 2 3".
std::string faceOfCorners(int count) {
    std::string text = "f";
    for (int i = 1; i <= count; ++i) text += " " + std::to_string(i);
    return text + "\n";
}

// Here the second argument is a size in bytes, not a number of copies. Whole pieces are added
// until it is reached, so the text can run over by less than one piece, which the reserve allows
// for: 50 MB of the 6-byte "1 2 3 " ends 4 bytes over. An empty piece would never end the loop.
std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) text += piece;
    return text;
}

// Adds no line end of its own. Rows that want many lines put one in `line`; those that want one
// long line, such as a million group names, leave it out.
std::string lines(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line;
    return text;
}

// A comb of teeth lying along x on a spine at x = 0: a simple face whose edges nearly all
// overlap in x, with two reflex corners at every tooth's root.
std::string combVertices(int teeth) {
    // One tooth gives (0,0) (100,0) (100,1) (1,1) (1,2) (0,2): the starting corner, four corners a
    // tooth, and a closing corner back on the spine.
    std::string text = "v 0 0 0\n";
    for (int t = 0; t < teeth; ++t) {
        // A tooth fills y from 2t to 2t + 1, and the gap above it runs to 2t + 2, where the next
        // tooth begins.
        const std::string y0 = std::to_string(2 * t), y1 = std::to_string(2 * t + 1), y2 = std::to_string(2 * t + 2);
        text += "v 100 " + y0 + " 0\nv 100 " + y1 + " 0\nv 1 " + y1 + " 0\nv 1 " + y2 + " 0\n";
    }
    return text + "v 0 " + std::to_string(2 * teeth) + " 0\n";
}

// The corner count has to match what combVertices() writes, 4 a tooth and 2 more: 255 teeth make
// 1,022 corners, which triangulate into 1,020 triangles.
std::string combFace(int teeth) { return faceOfCorners(4 * teeth + 2); }

std::string randomBytes(std::size_t size) {
    // A fixed seed, so that every run parses the same bytes and the expected result can be exact.
    std::mt19937 generator(6);
    std::string text(size, '\0');
    for (char& c : text) c = static_cast<char>(generator() & 0xff);
    return text;
}

const char* statusName(ObjStatus status) {
    switch (status) {
    case ObjStatus::Parsed:
        return "parsed";
    case ObjStatus::CannotOpen:
        return "cannot open";
    case ObjStatus::NotRegularFile:
        return "not a regular file";
    case ObjStatus::LineTooLong:
        return "line too long";
    case ObjStatus::Utf16Text:
        return "UTF-16";
    case ObjStatus::Utf32Text:
        return "UTF-32";
    case ObjStatus::OutOfMemory:
        return "out of memory";
    }
    // Reached only by a value outside the cases above. With no default in the switch, compilers
    // can warn when a new status is left out.
    return "?";
}

// What the test compares: the outcome in a few words, the attributes kept, and the
// corners of the last triangle.
std::string summary(const ObjGeometry& geometry) {
    std::ostringstream text;
    // Three indices make a triangle. The vertex count is that of the finished geometry, which can
    // differ from the number of v lines: unused vertices are not in it, and a point may appear
    // more than once.
    text << statusName(geometry.status) << ", " << geometry.indices.size() / 3 << " triangles, "
         << geometry.vertexCount() << " vertices";
    // Left out when nothing was skipped, so an expected text without this part also asserts that
    // no face was dropped.
    if (geometry.faces.skipped() != 0)
        text << ", " << geometry.faces.skipped() << " of " << geometry.faces.read << " faces skipped";
    // Only the presence of texcoords and normals is shown, not their values; a row cannot notice a
    // wrong normal through this text.
    if (!geometry.texcoords.empty()) text << ", texcoords";
    if (!geometry.normals.empty()) text << ", normals";
    if (!geometry.indices.empty()) {
        text << ", last at";
        // The subtraction relies on the indices coming in whole triangles: a list that is not
        // empty then has at least three.
        for (std::size_t i = geometry.indices.size() - 3; i < geometry.indices.size(); ++i) {
            // Positions are packed as x, y, z, so vertex 2 starts at float 6. The index is widened
            // before it is multiplied.
            const float* p = &geometry.positions[3 * std::size_t{geometry.indices[i]}];
            text << " (" << p[0] << " " << p[1] << " " << p[2] << ")";
        }
    }
    return text.str();
}

// Creates an empty file to learn the path a name will get. Callers that need something else there
// must remove the file first.
std::string scratchPath(const std::string& name) { return writeTempFile(name, ""); }

// One case of the table. The contents come from a callback so that large texts are built one at a
// time, when their row runs, and not all held together.
struct Row {
    // More than a label: the loop compares it with the name of the row about the OBJ naming itself
    // to decide which file to write. Renaming that row means changing the comparison too.
    const char* name;
    std::function<std::string()> contents; // made in the test, outside the bound
    std::string expected;
};

TEST(HostileObj, EveryFileGivesASafeResultWithinTheRowBounds) {
    const std::string fifo = scratchPath("hostile-fifo.mtl");
    ::unlink(fifo.c_str());
    // scratchPath() has just made a regular file here, and mkfifo refuses a path that exists,
    // hence the unlink before it. With no writer, a plain open for reading would block.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0644));
    const std::string directory = scratchPath("hostile-dir.mtl");
    ::unlink(directory.c_str());
    // The regular file from scratchPath() had to go first here too, as mkdir also fails on an
    // existing path.
    ASSERT_EQ(0, ::mkdir(directory.c_str(), 0755));
    // The path is needed before the file has its contents, because the contents name it. The loop
    // later writes the row's text under this same name.
    const std::string self = scratchPath("hostile-self.obj");
    // Rows put an mtllib line in front of this. They all expect the plain triangle, so a library
    // that cannot be used must neither stop the parse nor cost the face.
    const std::string withLibrary = kTriangle + "usemtl m\nf 1 2 3\n";
    // The outcome for one good face on kTriangle. Normals are expected even where the file has no
    // vn line, so the parser supplies them.
    const std::string one = "parsed, 1 triangles, 3 vertices, normals, last at (0 0 0) (1 0 0) (0 1 0)";
    const std::string nothing = "parsed, 0 triangles, 0 vertices";

    // Negative indices count back from the latest vertex: after three vertices -3 is the first, so
    // -5 lies before the start. A bare "f" is not counted as a face, which is why three such lines
    // give "2 of 2". A face of n corners gives n - 2 triangles: 298 for 300.
    const Row rows[] = {
        {"negative indices past the start", [&] { return kTriangle + "f -5 -6 -7\n"; },
         nothing + ", 1 of 1 faces skipped"},
        {"a position index far past the end", [&] { return kTriangle + "f 1 2 99999999\n"; },
         nothing + ", 1 of 1 faces skipped"},
        // atoi would wrap these to 1 and to 1: a valid-looking corner out of nowhere.
        {"indices past the int range",
         [&] { return kTriangle + "f 1 2 4294967297\nf 1 2 -4294967295\nf 2 3 18446744073709551617\n"; },
         nothing + ", 3 of 3 faces skipped"},
        {"leading zeros are no overflow", [&] { return kTriangle + "f 0000000000001 2 000000000000000000003\n"; }, one},
        {"out-of-range vt and vn count as none", [&] { return kTriangle + "vt 0 0\nvn 0 0 1\nf 1/5/9 2/1/1 3/1/1\n"; },
         one},
        {"a texcoord index past the int range counts as none",
         [&] { return kTriangle + "vt 0 0\nf 1/4294967297 2/1 3/1\n"; }, one},
        {"f before any v", [&] { return "f 1 2 3\n" + kTriangle; }, nothing + ", 1 of 1 faces skipped"},
        {"a zero index", [&] { return kTriangle + "f 1 2 0\n"; }, nothing + ", 1 of 1 faces skipped"},
        {"one- and two-corner faces", [&] { return kTriangle + "f 1\nf 1 2\nf\n"; },
         nothing + ", 2 of 2 faces skipped"},
        {"a 300-corner face", [&] { return vertices(300) + faceOfCorners(300); },
         // Self-intersecting: fanned, the fan's triangles facing both ways.
         "parsed, 298 triangles, 384 vertices, normals, last at (0 0 0) (298 4 0) (299 5 0)"},
        {"a 60,000-corner face", [&] { return vertices(60000) + faceOfCorners(60000); },
         "parsed, 59998 triangles, 77142 vertices, normals, last at (0 0 0) (59998 1 0) (59999 2 0)"},
        {"2,000 tag lines with huge counts",
         [&] {
             // Each tag claims 2147483647 values of three kinds, the largest 32-bit int, and nine
             // follow. Storage sized by the claim instead of by the line would break the memory
             // bound.
             return lines("t crease 2147483647/2147483647/2147483647 1 2 3 4 5 6 7 8 9\n", 2000) + kTriangle +
                    "f 1 2 3\n";
         },
         one},
        // nan does not read as a number and becomes 0; 1e999 is infinite; 0e999 is 0, as
        // strtod reads it (tinyobjloader made it NaN and dropped the face).
        {"v nan, v 1e999 and v 0e999",
         [&] {
             // Faces use vertices 1, 3, 4 and 5 once the face on the infinite vertex 2 is skipped.
             // Vertices 1 and 3 both end at the origin but stay separate, hence four vertices.
             return "v nan nan nan\nv 1e999 0 0\nv 0e999 0 0\nv 1 0 0\nv 0 1 0\nf 1 4 5\nf 2 4 5\nf 3 4 5\nf 4 5 1\n";
         },
         "parsed, 3 triangles, 4 vertices, 1 of 4 faces skipped, normals, last at (1 0 0) (0 1 0) (0 0 0)"},
        {"an infinite normal counts as none", [&] { return kTriangle + "vn 1e999 0 0\nf 1//1 2//1 3//1\n"; }, one},
        // The first corner's texcoord is none, so no vertex keeps one.
        {"an infinite texcoord counts as none", [&] { return kTriangle + "vt 1e999 0\nvt 0 0\nf 1/1 2/2 3/2\n"; }, one},
        {"a position made infinite after faces that used finite ones",
         [&] { return kTriangle + "f 1 2 3\nv 1e999 0 0\nf 1 2 4\n"; },
         "parsed, 1 triangles, 3 vertices, 1 of 2 faces skipped, normals, last at (0 0 0) (1 0 0) (0 1 0)"},
        {"NUL bytes end what a line says",
         [&] {
             // The length is passed explicitly because a string built from the pointer alone would
             // stop at the first NUL; the minus 1 drops only the literal's own terminator. If the
             // 7 after the NUL were read as a corner, it would be out of range and the face lost.
             static const char kText[] = "v 0 0 0\nv 1 0 0\0 9\nv 0 1 0\nf 1 2 3\0 7\n\0\0";
             return std::string(kText, sizeof kText - 1);
         },
         one},
        {"CR-only line ends", [&] { return std::string("v 0 0 0\rv 1 0 0\rv 0 1 0\rf 1 2 3\r"); }, one},
        {"a 50 MB face line", [&] { return kTriangle + "f " + repeated("1 2 3 ", 50u << 20) + "\n"; },
         "line too long, 0 triangles, 0 vertices"},
        {"a 50 MB comment line", [&] { return kTriangle + "f 1 2 3\n#" + repeated("x", 50u << 20) + "\n"; },
         "line too long, 0 triangles, 0 vertices"},
        {"a 2 MB group line of a million names",
         [&] { return kTriangle + "g " + lines("a ", 1000000) + "\nf 1 2 3\n"; }, one},
        {"random bytes", [&] { return randomBytes(1u << 20); }, nothing},
        {"an empty file", [&] { return std::string(); }, nothing},
        {"70,000 vertices with a face on the last one", [&] { return vertices(70000) + "f 1 2 70000\n"; },
         "parsed, 1 triangles, 3 vertices, normals, last at (0 0 0) (1 1 0) (69999 6 0)"},
        {"mtllib naming a FIFO", [&] { return "mtllib " + fifo + "\n" + withLibrary; }, one},
        {"mtllib naming /dev/zero", [&] { return "mtllib /dev/zero\n" + withLibrary; }, one},
        {"mtllib naming a directory", [&] { return "mtllib " + directory + "\n" + withLibrary; }, one},
        {"mtllib naming a missing file", [&] { return "mtllib no-such-library.mtl\n" + withLibrary; }, one},
        {"mtllib naming the OBJ itself", [&] { return "mtllib " + self + "\n" + withLibrary; }, one},
        {"mtllib naming 300,000 files", [&] { return "mtllib" + lines(" m.mtl", 300000) + "\n" + withLibrary; }, one},
        {"usemtl of an unknown material", [&] { return kTriangle + "usemtl nowhere\nf 1 2 3\n"; }, one},
        {"UTF-16 little-endian", [&] { return "\xff\xfe" + wide(kTriangle + "f 1 2 3\n", false, 2); },
         "UTF-16, 0 triangles, 0 vertices"},
        {"UTF-16 big-endian", [&] { return "\xfe\xff" + wide(kTriangle + "f 1 2 3\n", true, 2); },
         "UTF-16, 0 triangles, 0 vertices"},
        {"UTF-32 little-endian",
         [&] { return std::string("\xff\xfe\0\0", 4) + wide(kTriangle + "f 1 2 3\n", false, 4); },
         "UTF-32, 0 triangles, 0 vertices"},
        {"UTF-32 big-endian", [&] { return std::string("\0\0\xfe\xff", 4) + wide(kTriangle + "f 1 2 3\n", true, 4); },
         "UTF-32, 0 triangles, 0 vertices"},
        {"a UTF-8 byte-order mark", [&] { return "\xef\xbb\xbf" + kTriangle + "f 1 2 3\n"; }, one},
        {"a byte-order mark alone", [&] { return std::string("\xff\xfe"); }, "UTF-16, 0 triangles, 0 vertices"},
        {"every face dropped, counted", [&] { return kTriangle + "f 1 2\nf 1 2 9\nf 1 2 -9\n"; },
         "parsed, 0 triangles, 0 vertices, 3 of 3 faces skipped"},
        // Shaping costs up to the square of a face's corners: these are the dearest faces
        // within the limit, simple and tangled.
        {"100 simple 1,022-corner combs", [&] { return combVertices(255) + lines(combFace(255), 100); },
         "parsed, 102000 triangles, 1022 vertices, normals, last at (1 508 0) (0 0 0) (1 506 0)"},
        {"100 self-intersecting 1,024-corner faces", [&] { return vertices(1024) + lines(faceOfCorners(1024), 100); },
         "parsed, 102200 triangles, 1316 vertices, normals, last at (0 0 0) (1022 0 0) (1023 1 0)"},
        // Normals look at the faces around each point: here 200,000 at each.
        {"100,000 faces both ways round on one triangle",
         [&] { return kTriangle + lines("f 1 2 3\nf 1 3 2\n", 100000); },
         "parsed, 200000 triangles, 6 vertices, normals, last at (0 0 0) (0 1 0) (1 0 0)"},
    };

    for (const Row& row : rows) {
        // Built in the test process and kept for the whole turn of the loop, since the checks
        // after the bounded run read the same bytes again.
        const std::string contents = row.contents();
        // The row about the OBJ naming itself reads this very file.
        const std::string path = std::string(row.name) == "mtllib naming the OBJ itself"
                                     ? writeTempFile("hostile-self.obj", contents)
                                     : writeTempFile("hostile.obj", contents);
        // The geometry lives and dies in the child; only its summary comes back for comparison.
        const BoundedRun run = runBounded([&] {
            const ObjGeometry geometry = parseObjFile(path);
            return summary(geometry);
        });
        // An unfinished child has no result, so the test stops here. The comparisons below only
        // record a failure and go on.
        ASSERT_TRUE(run.finished) << row.name << ": " << run.failure;
        EXPECT_EQ(row.expected, run.result) << row.name;
        // The prefix tells these rows from those of the other formats.
        expectWithinRowBounds(run, std::string("obj ") + row.name);
        // Whatever the rows hold, the text keeps the parse's invariants and reads as the
        // reference parser reads it.
        if (contents.size() < (8u << 20)) {
            // These checks run in the test process, outside the time and memory bounds. The size
            // limit of 8 MB keeps the two 50 MB rows out of them.
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(contents.data());
            // Both checks return text that is empty when they have nothing to report, so comparing
            // with "" prints what they found when the row fails.
            EXPECT_EQ("", checkObjText(bytes, contents.size())) << row.name;
            EXPECT_EQ("", checkObjAgainstReference(bytes, contents.size())) << row.name;
        }
    }
    ::unlink(fifo.c_str());
    ::rmdir(directory.c_str());
}

} // namespace
