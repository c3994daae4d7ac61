// The OBJ line scanner: lines written oddly read as tinyobjloader's parser read them
// (which the fuzz checks hold for any text), and numbers read as strtod reads them, to
// the bit, where that parser was off.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "fuzz_checks.h"
#include "formats/obj_batch_records.h"
#include "formats/obj_reference_parse.h"

namespace {

namespace fs = std::filesystem;
using obj_reader::BatchRecords;
using obj_reader::floatOf;
using obj_reader::RecordOp;

// The statements as text: "v 1 2 3", "f 1/2/0 3/0/0", "usemtl [name]", "mtllib [a] [b]".
std::string describe(const BatchRecords& records) {
    std::ostringstream text;
    const obj_reader::RecordWords& words = records.words;
    for (std::size_t i = 0; i < words.size();) {
        if (i != 0) text << "; ";
        switch (BatchRecords::opOf(words[i])) {
        case RecordOp::Position:
        case RecordOp::Normal:
            text << (BatchRecords::opOf(words[i]) == RecordOp::Position ? "v" : "vn");
            for (int k = 1; k <= 3; ++k) text << " " << floatOf(words[i + k]);
            i += 4;
            break;
        case RecordOp::Texcoord:
            text << "vt " << floatOf(words[i + 1]) << " " << floatOf(words[i + 2]);
            i += 3;
            break;
        case RecordOp::Face: {
            const bool texcoords = (words[i] & BatchRecords::kFaceHasTexcoords) != 0;
            const bool normals = (words[i] & BatchRecords::kFaceHasNormals) != 0;
            const std::uint32_t corners = words[i + 1];
            i += 2;
            text << "f";
            for (std::uint32_t c = 0; c < corners; ++c) {
                text << " " << static_cast<int>(words[i++]);
                const int texcoord = texcoords ? static_cast<int>(words[i++]) : 0;
                const int normal = normals ? static_cast<int>(words[i++]) : 0;
                if (texcoord != 0 || normal != 0) text << "/" << texcoord << "/" << normal;
            }
            break;
        }
        case RecordOp::UseMaterial:
            text << "usemtl [" << records.names[words[i + 1]] << "]";
            i += 2;
            break;
        case RecordOp::MaterialLibrary: {
            text << "mtllib";
            const std::uint32_t line = words[i + 1];
            for (;
                 i < words.size() && BatchRecords::opOf(words[i]) == RecordOp::MaterialLibrary && words[i + 1] == line;
                 i += 3)
                text << " [" << records.names[words[i + 2]] << "]";
            break;
        }
        }
    }
    return text.str();
}

std::string againstReference(const std::string& text) {
    return checkObjAgainstReference(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

const char kNulBytes[] = "f 1 2 3\0 4\nv 1 2\0 3";
const std::string kNulLines(kNulBytes, sizeof kNulBytes - 1);

TEST(ObjLineScanner, LinesWrittenOddlyReadAsTheOldParserReadThem) {
    const struct {
        std::string text;
        const char* statements;
    } rows[] = {
        // Numbers: the longest start of a piece that is one; an 'e' with no digits after
        // it spoils the piece; a point alone or "nan" is no number, and no number is 0.
        {"v 1e 2e+ 3e-5", "v 0 0 3e-05"},
        {"v 1.5x .5 -.25e+1", "v 1.5 0.5 -2.5"},
        {"v +1 -0 +.", "v 1 -0 0"},
        {"v 1e5e3 1.5.3 7", "v 100000 1.5 7"},
        {"v nan inf 0x10", "v 0 0 0"},
        {"v 0e999 1e999 1e-999", "v 0 inf 0"},
        {"v +-1 --1 -", "v 0 0 0"},
        {"vt 0.5", "vt 0.5 0"},
        {"v\t1\t\t2 3 4 5", "v 1 2 3"},
        // Corners: atoi's reading of each index, and a corner's parts end at '/' or a blank.
        {"f 1//2 3/4 5/6/7 8", "f 1/0/2 3/4/0 5/6/7 8"},
        {"f 1/ 2", "f 1/2/0 2"},
        {"f 1 5 \v 3", "f 1 5 3 3"},
        {"f \v1 2\f 3", "f 1 2 3"},
        {"f - 5 +6 x", "f 0 5 6 0"},
        {"f 1/2/3/4", "f 1/2/3 0/4/0"},
        {"f 2147483647 2147483648 -2147483648 00000000000000000000007", "f 2147483647 0 0 7"},
        {"f", ""},
        {"f   ", ""},
        // A NUL byte ends what a line says; '\r', '\n' and "\r\n" end lines.
        {kNulLines, "f 1 2 3; v 1 2 0"},
        {"  v 1 2 3\r\nvn 0 0 1\rvt 1 1", "v 1 2 3; vn 0 0 1; vt 1 1"},
        // Names: the rest of a usemtl line as it is; mtllib names split at spaces only, a
        // backslash keeping the byte after it, the last piece a name even when empty.
        {"usemtl  two words \t", "usemtl [ two words \t]"},
        {"usemtl\tred", "usemtl [red]"},
        {"mtllib a.mtl  b\\ c.mtl ", "mtllib [a.mtl] [b c.mtl] []"},
        {"mtllib\ta.mtl\tb.mtl", "mtllib [a.mtl\tb.mtl]"},
        // Not statements the mesh takes.
        {"vx 1 2 3\nfo 1 2 3\nusemtlx\nmtllib\n#v 1 2 3\ng f 1 2 3\no v 1 2 3\ns 1\nl 1 2", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.statements, describe(recordObjText(row.text, ObjLineReader::Scanner))) << row.text;
        EXPECT_EQ("", againstReference(row.text)) << row.text;
    }
}

// Each of these lies just beside the middle of two floats; tinyobjloader summed the
// digits in double and landed on the wrong side.
const char* const kOffByOneForTheOldParser[] = {"417.02259826660162", "128.12532806396482", "92.339504241943345"};

float strtodReading(const std::string& number) { return static_cast<float>(std::strtod(number.c_str(), nullptr)); }

float scannedPosition(const std::string& number) {
    return floatOf(recordObjText("v " + number + " 0 0", ObjLineReader::Scanner).words[1]);
}

TEST(ObjLineScanner, NumbersAreStrtodsReadingToTheBit) {
    for (const std::string number : kOffByOneForTheOldParser) {
        const float old = floatOf(recordObjText("v " + number + " 0 0", ObjLineReader::TinyObj).words[1]);
        EXPECT_NE(strtodReading(number), old) << number << ": the fixture no longer shows the old parser's error";
        EXPECT_EQ(strtodReading(number), scannedPosition(number)) << number;
        EXPECT_EQ("", againstReference("v " + number + " 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")) << number;
    }
    // Decimals of every length and scale, and numbers just beside the middle of two floats
    // or just past it.
    std::mt19937 generator(31);
    for (int i = 0; i < 20000; ++i) {
        char number[64];
        if (i % 2 == 0) {
            const double value = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(generator),
                                            static_cast<int>(generator() % 120) - 60);
            std::snprintf(number, sizeof number, "%.*g", 1 + static_cast<int>(generator() % 20), value);
        } else {
            const float low = std::uniform_real_distribution<float>(-1e4f, 1e4f)(generator);
            const double middle = (double{low} + double{std::nextafter(low, 2e4f)}) / 2;
            if (i % 4 == 1) {
                std::snprintf(number, sizeof number, "%.17g", std::nextafter(middle, i % 8 == 1 ? -1e9 : 1e9));
            } else {
                // The middle itself, written out in full, and a little more: strtod's
                // double is the middle, which goes to the even float (a float read
                // straight from the digits would go the other way).
                std::snprintf(number, sizeof number, "%.40f", middle);
                std::string digits(number);
                digits.erase(digits.find_last_not_of('0') + 1);
                std::snprintf(number, sizeof number, "%s00000001", digits.c_str());
            }
        }
        ASSERT_EQ(strtodReading(number), scannedPosition(number))
            << number << " is read otherwise than strtod reads it";
    }
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fuzz seeds and the hostile rows are held to the reference elsewhere (the corpus
// replay, the hostile table); the built-in shapes are what every scene reads.
TEST(ObjLineScanner, TheBuiltInShapesReadAsTheReferenceReadsThem) {
    std::size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(EDITOR_SOURCE_DIR) / "resource")) {
        if (entry.path().extension() != ".obj") continue;
        EXPECT_EQ("", againstReference(readFile(entry.path()))) << entry.path();
        ++files;
    }
    EXPECT_EQ(5u, files) << "the built-in shapes went missing";
}

} // namespace
