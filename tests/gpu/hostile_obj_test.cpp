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

#include "bounded_run.h"
#include "fuzz_checks.h"
#include "gl_test_context.h"
#include "gpu/obj_parser.h"

namespace {

// Three vertices and no face, so the rows add the face that they are about.
const std::string kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// x is the vertex's index counted from 0 and y is that index modulo 7, so a summary shows which
// vertices were used: the 300th is (299 5 0).
std::string vertices(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "v " + std::to_string(i) + " " + std::to_string(i % 7) + " 0\n";
    return text;
}

// OBJ indices start at 1, so a count of 3 gives "f 1 2 3".
std::string faceOfCorners(int count) {
    std::string text = "f";
    for (int i = 1; i <= count; ++i) text += " " + std::to_string(i);
    return text + "\n";
}

// Adds whole pieces until the size is reached, so the result may run over by less than one piece,
// which the reserve allows for. Asking for 10 bytes of "1 2 3 " gives 12.
std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) text += piece;
    return text;
}

// Adds no line end of its own: a caller includes one in the piece, or leaves it out to make a
// single long line, as for " m.mtl".
std::string lines(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line;
    return text;
}

std::string randomBytes(std::size_t size) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 generator(6);
    std::string text(size, '\0');
    for (char& c : text) c = static_cast<char>(generator() & 0xff);
    return text;
}

const char* statusName(ObjStatus status) {
    // With no default label, a compiler can warn when a status is added but not named here. A
    // value outside the list falls through to "?".
    switch (status) {
    case ObjStatus::Parsed: return "parsed";
    case ObjStatus::CannotOpen: return "cannot open";
    case ObjStatus::NotRegularFile: return "not a regular file";
    case ObjStatus::LineTooLong: return "line too long";
    case ObjStatus::OutOfMemory: return "out of memory";
    }
    return "?";
}

// What the test compares: the outcome in a few words, the attributes kept, and the
// corners of the last triangle.
std::string summary(const ObjGeometry& geometry) {
    // The parse runs in a child process, so its outcome has to come back as text. The counts also
    // show what was dropped: three vertices in the file but 0 in the summary means that no face
    // used them.
    std::ostringstream text;
    text << statusName(geometry.status) << ", " << geometry.indices.size() / 3 << " triangles, "
         << geometry.vertexCount() << " vertices";
    if (!geometry.texcoords.empty()) text << ", texcoords";
    if (!geometry.normals.empty()) text << ", normals";
    if (!geometry.indices.empty()) {
        text << ", last at";
        // The indices come in threes, so the last three are the final triangle; the check for an
        // empty list keeps the subtraction from wrapping below zero.
        for (std::size_t i = geometry.indices.size() - 3; i < geometry.indices.size(); ++i) {
            // Indices count from 0 and a vertex takes three floats, so index 2 starts at float 6.
            // The widening keeps the multiplication in size_t.
            const float* p = &geometry.positions[3 * std::size_t{geometry.indices[i]}];
            text << " (" << p[0] << " " << p[1] << " " << p[2] << ")";
        }
    }
    return text.str();
}

// Used to get a path: the file it leaves is removed again where a FIFO or a directory has to
// stand.
std::string scratchPath(const std::string& name) {
    return writeTempFile(name, "");
}

struct Row {
    const char* name;
    std::function<std::string()> contents; // made in the test, outside the bound
    std::string expected;
};

TEST(HostileObj, EveryFileGivesASafeResultWithinTheRowBounds) {
    const std::string fifo = scratchPath("hostile-fifo.mtl");
    ::unlink(fifo.c_str());
    // mkfifo fails if the path exists, so the empty file was unlinked first. Opening a FIFO for
    // reading normally blocks until a writer comes, and none does here, so a parser that simply
    // opened it would hang.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0644));
    const std::string directory = scratchPath("hostile-dir.mtl");
    ::unlink(directory.c_str());
    ASSERT_EQ(0, ::mkdir(directory.c_str(), 0755));
    // The row's text must name its own file before that file is written, so the path is fetched
    // now and the same name is used again in the loop.
    const std::string self = scratchPath("hostile-self.obj");
    const std::string withLibrary = kTriangle + "usemtl m\nf 1 2 3\n";
    // The result of one good triangle. Rows about things to be ignored expect exactly this,
    // showing that the junk changed nothing.
    const std::string one = "parsed, 1 triangles, 3 vertices, last at (0 0 0) (1 0 0) (0 1 0)";
    const std::string nothing = "parsed, 0 triangles, 0 vertices";

    // A face of n corners becomes n - 2 triangles, fanned around its first corner: 300 corners
    // give 298, the last made of corners 1, 299 and 300. A face with a bad position index is
    // dropped whole, and vertices that no kept face uses are not counted, so 70,000 vertices with
    // one triangle leave 3.
    const Row rows[] = {
        {"negative indices past the start", [&] { return kTriangle + "f -5 -6 -7\n"; }, nothing},
        {"a position index far past the end", [&] { return kTriangle + "f 1 2 99999999\n"; }, nothing},
        // atoi would wrap these to 1 and to 1: a valid-looking corner out of nowhere.
        {"indices past the int range", [&] { return kTriangle + "f 1 2 4294967297\nf 1 2 -4294967295\nf 2 3 18446744073709551617\n"; },
         nothing},
        {"leading zeros are no overflow", [&] { return kTriangle + "f 0000000000001 2 000000000000000000003\n"; }, one},
        {"out-of-range vt and vn count as none", [&] { return kTriangle + "vt 0 0\nvn 0 0 1\nf 1/5/9 2/1/1 3/1/1\n"; }, one},
        {"a texcoord index past the int range counts as none",
         [&] { return kTriangle + "vt 0 0\nf 1/4294967297 2/1 3/1\n"; }, one},
        {"f before any v", [&] { return "f 1 2 3\n" + kTriangle; }, nothing},
        {"a zero index", [&] { return kTriangle + "f 1 2 0\n"; }, nothing},
        {"one- and two-corner faces", [&] { return kTriangle + "f 1\nf 1 2\nf\n"; }, nothing},
        {"a 300-corner face", [&] { return vertices(300) + faceOfCorners(300); },
         "parsed, 298 triangles, 300 vertices, last at (0 0 0) (298 4 0) (299 5 0)"},
        {"a 60,000-corner face", [&] { return vertices(60000) + faceOfCorners(60000); },
         "parsed, 59998 triangles, 60000 vertices, last at (0 0 0) (59998 1 0) (59999 2 0)"},
        {"2,000 tag lines with huge counts",
         [&] { return lines("t crease 2147483647/2147483647/2147483647 1 2 3 4 5 6 7 8 9\n", 2000) + kTriangle + "f 1 2 3\n"; },
         one},
        // nan does not read as a number and becomes 0; 1e999 is infinite and 0e999 NaN.
        {"v nan, v 1e999 and v 0e999",
         [&] { return "v nan nan nan\nv 1e999 0 0\nv 0e999 0 0\nv 1 0 0\nv 0 1 0\nf 1 4 5\nf 2 4 5\nf 3 4 5\nf 4 5 1\n"; },
         "parsed, 2 triangles, 3 vertices, last at (1 0 0) (0 1 0) (0 0 0)"},
        {"an infinite normal counts as none", [&] { return kTriangle + "vn 1e999 0 0\nf 1//1 2//1 3//1\n"; }, one},
        {"NUL bytes end what a line says", [&] {
             // An array with its size, because a string built from the pointer alone would end at
             // the first NUL. The - 1 removes only the terminator that the compiler adds, keeping
             // the two written at the end.
             static const char kText[] = "v 0 0 0\nv 1 0 0\0 9\nv 0 1 0\nf 1 2 3\0 7\n\0\0";
             return std::string(kText, sizeof kText - 1);
         }, one},
        {"CR-only line ends", [&] { return std::string("v 0 0 0\rv 1 0 0\rv 0 1 0\rf 1 2 3\r"); }, one},
        {"a 50 MB face line", [&] { return kTriangle + "f " + repeated("1 2 3 ", 50u << 20) + "\n"; },
         "line too long, 0 triangles, 0 vertices"},
        {"a 50 MB comment line", [&] { return kTriangle + "f 1 2 3\n#" + repeated("x", 50u << 20) + "\n"; },
         "line too long, 0 triangles, 0 vertices"},
        {"a 2 MB group line of a million names", [&] { return kTriangle + "g " + lines("a ", 1000000) + "\nf 1 2 3\n"; }, one},
        {"random bytes", [&] { return randomBytes(1u << 20); }, nothing},
        {"an empty file", [&] { return std::string(); }, nothing},
        {"70,000 vertices with a face on the last one", [&] { return vertices(70000) + "f 1 2 70000\n"; },
         "parsed, 1 triangles, 3 vertices, last at (0 0 0) (1 1 0) (69999 6 0)"},
        {"mtllib naming a FIFO", [&] { return "mtllib " + fifo + "\n" + withLibrary; }, one},
        {"mtllib naming /dev/zero", [&] { return "mtllib /dev/zero\n" + withLibrary; }, one},
        {"mtllib naming a directory", [&] { return "mtllib " + directory + "\n" + withLibrary; }, one},
        {"mtllib naming a missing file", [&] { return "mtllib no-such-library.mtl\n" + withLibrary; }, one},
        {"mtllib naming the OBJ itself", [&] { return "mtllib " + self + "\n" + withLibrary; }, one},
        {"mtllib naming 300,000 files", [&] { return "mtllib" + lines(" m.mtl", 300000) + "\n" + withLibrary; },
         one},
        {"usemtl of an unknown material", [&] { return kTriangle + "usemtl nowhere\nf 1 2 3\n"; }, one},
    };

    for (const Row& row : rows) {
        // Made one row at a time and freed at the end of the turn, so the two 50 MB texts are
        // never held together.
        const std::string contents = row.contents();
        // The row about the OBJ naming itself reads this very file.
        const std::string path = std::string(row.name) == "mtllib naming the OBJ itself"
                                     ? writeTempFile("hostile-self.obj", contents)
                                     : writeTempFile("hostile.obj", contents);
        const BoundedRun run = runBounded(
            [&] {
                // Only the parse and its summary run inside the bound; writing the file is already
                // done.
                const ObjGeometry geometry = parseObjFile(path);
                return summary(geometry);
            });
        // When the child was stopped or crashed there is no result to compare, so the test ends
        // here with the row's name and the reason.
        ASSERT_TRUE(run.finished) << row.name << ": " << run.failure;
        EXPECT_EQ(row.expected, run.result) << row.name;
        expectWithinRowBounds(run, std::string("obj ") + row.name);
        // Whatever the rows hold, the text keeps the parse's invariants.
        if (contents.size() < (8u << 20)) {
            // Runs on the text in memory, in the test process itself and without the bound, which
            // is why the 50 MB rows are left out by the 8 MiB limit. An empty string means that no
            // invariant was broken.
            EXPECT_EQ("", checkObjText(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()))
                << row.name;
        }
    }
    ::unlink(fifo.c_str());
    ::rmdir(directory.c_str());
}

} // namespace
