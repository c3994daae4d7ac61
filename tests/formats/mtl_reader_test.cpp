// Material libraries: what each statement gives a material, and where a model's
// libraries and their textures are looked for.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "formats/mtl_reader.h"
#include "formats/texture_file.h"
#include "jpeg_fixtures.h"
#include "png_fixtures.h"
#include "temp_file.h"
#include "working_directory.h"

namespace {

// Checks the reading of material libraries at two levels. The table test hands library text
// straight to the reader and compares a one-line summary of the result, warnings included, with
// the line each row expects. The other test writes a model, its libraries and a texture to disk,
// moves into a folder holding a decoy library, and then follows the names through to a decoded
// image. No state is shared between the tests; within the second, the files and the change of
// folder must come before the read.
std::string number(float value) {
    char text[32];
    // %g drops trailing zeros and keeps six significant digits, so 1.0f prints as "1" and 0.2f as
    // "0.2" rather than the float's longer expansion; the expected lines rely on that.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// A material in one line: "name kd(r g b) d(o) map(path) s(u v) o(u v) clamp".
std::string summary(const MtlMaterial& material) {
    std::ostringstream text;
    text << material.name << " kd(" << number(material.diffuse.r) << " " << number(material.diffuse.g) << " "
         << number(material.diffuse.b) << ") d(" << number(material.opacity) << ")";
    // Scale, offset and clamp appear only beside a texture path, so a refused texture leaves just
    // colour and opacity in the line.
    if (!material.diffuseTexture.empty()) {
        const MtlTextureOptions& options = material.diffuseTextureOptions;
        text << " map(" << material.diffuseTexture << ") s(" << number(options.scale.x) << " "
             << number(options.scale.y) << ") o(" << number(options.offset.x) << " " << number(options.offset.y) << ")"
             << (options.clamp ? " clamp" : "");
    }
    return text.str();
}

// Materials are joined by "; " and each warning follows after " | ". With neither the result is
// empty, which is what the rows for a nameless newmtl expect.
std::string summary(const MaterialLibraries& libraries) {
    std::string text;
    for (const MtlMaterial& material : libraries.materials) text += (text.empty() ? "" : "; ") + summary(material);
    for (const std::string& warning : libraries.warnings) text += " | " + warning;
    return text;
}

TEST(MtlReader, EachStatementGivesTheMaterialWhatItSays) {
    // Longer than the 4096 bytes the reader accepts. The warning counts 5000, the name as written,
    // without the "/m/" a relative path gets in front.
    const std::string long_path(5000, 'x');
    // Each row is a whole library. Tr is turned into opacity, so Tr 0.25 gives 1 - 0.25 = 0.75,
    // but a d in the same material decides whichever comes first. A lone number after -s sets u
    // and leaves v at 1.
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"Kd", "newmtl a\nKd 0.2 0.4 0.6\n", "a kd(0.2 0.4 0.6) d(1)"},
        {"no Kd is white", "newmtl a\nNs 10\n", "a kd(1 1 1) d(1)"},
        {"no Kd beside a texture is white, not grey", "newmtl a\nmap_Kd t.png\n",
         "a kd(1 1 1) d(1) map(/m/t.png) s(1 1) o(0 0)"},
        {"Kd out of range is clamped", "newmtl a\nKd 2 -1 0.5\n", "a kd(1 0 0.5) d(1)"},
        {"an infinite Kd is clamped", "newmtl a\nKd 1e999 -1e999 0\n", "a kd(1 0 0) d(1)"},
        {"d", "newmtl a\nd 0.25\n", "a kd(1 1 1) d(0.25)"},
        {"Tr is one less d", "newmtl a\nTr 0.25\n", "a kd(1 1 1) d(0.75)"},
        {"d wins over a later Tr", "newmtl a\nd 0.3\nTr 0.9\n", "a kd(1 1 1) d(0.3)"},
        {"d wins over an earlier Tr", "newmtl a\nTr 0.9\nd 0.3\n", "a kd(1 1 1) d(0.3)"},
        {"d out of range is clamped", "newmtl a\nd 5\nnewmtl b\nd -1\n", "a kd(1 1 1) d(1); b kd(1 1 1) d(0)"},
        {"map_Kd against the library's folder", "newmtl a\nmap_Kd wood.jpg\n",
         "a kd(1 1 1) d(1) map(/m/wood.jpg) s(1 1) o(0 0)"},
        {"map_Kd with -s, -o and -clamp", "newmtl a\nmap_Kd -s 2 3 1 -o 0.5 0.25 -clamp on tex.png\n",
         "a kd(1 1 1) d(1) map(/m/tex.png) s(2 3) o(0.5 0.25) clamp"},
        {"map_Kd with -s u and -o u v, the rest left out", "newmtl a\nmap_Kd -s 2 -o 0.5 0.25 -clamp off t.png\n",
         "a kd(1 1 1) d(1) map(/m/t.png) s(2 1) o(0.5 0.25)"},
        {"map_Kd options that have no effect", "newmtl a\nmap_Kd -bm 0.5 -blendu off -mm 0 1 -imfchan r tex.png\n",
         "a kd(1 1 1) d(1) map(/m/tex.png) s(1 1) o(0 0)"},
        {"map_Kd with backslashes", "newmtl a\nmap_Kd textures\\wood.png\n",
         "a kd(1 1 1) d(1) map(/m/textures/wood.png) s(1 1) o(0 0)"},
        {"map_Kd absolute", "newmtl a\nmap_Kd /srv/t.png\n", "a kd(1 1 1) d(1) map(/srv/t.png) s(1 1) o(0 0)"},
        {"map_Kd with blanks in the name", "newmtl a\nmap_Kd my wood.png  \n",
         "a kd(1 1 1) d(1) map(/m/my wood.png) s(1 1) o(0 0)"},
        {"a huge map_Kd path is refused", "newmtl a\nKd 0 1 0\nmap_Kd " + long_path + "\n",
         "a kd(0 1 0) d(1) | material library 'lib.mtl': the texture path of material 'a' is 5000 bytes long, more "
         "than 4096: the material is drawn without it"},
        {"statements before any newmtl belong to none", "Kd 1 0 0\nnewmtl a\n", "a kd(1 1 1) d(1)"},
        {"the first of two same names wins", "newmtl a\nKd 1 0 0\nnewmtl a\nKd 0 0 1\n", "a kd(1 0 0) d(1)"},
        {"names lose the blanks at either end", "newmtl  a b \t\nKd 0 0 1\n", "a b kd(0 0 1) d(1)"},
        {"CR LF and CR line ends", "newmtl a\r\nKd 1 0 0\r\nnewmtl b\rKd 0 1 0\r",
         "a kd(1 0 0) d(1); b kd(0 1 0) d(1)"},
        {"a UTF-8 byte-order mark", "\xEF\xBB\xBFnewmtl a\nKd 0 0 1\n", "a kd(0 0 1) d(1)"},
        {"Kd in another material's block is not this one's", "newmtl a\nnewmtl b\nKd 0 0 1\n",
         "a kd(1 1 1) d(1); b kd(0 0 1) d(1)"},
        {"newmtl without a name", "newmtl\nKd 0 0 1\nnewmtl \nKd 0 1 0\n", ""},
    };
    for (const auto& c : cases) {
        // Fresh for each row, so that no material or warning of one row can show up in the next.
        MaterialLibraries libraries;
        // "/m" is the folder relative texture names are joined to, and "lib.mtl" is the name the
        // warnings quote; neither has to exist on disk.
        readMaterialLibraryText(c.text, "/m", "lib.mtl", libraries);
        // As the summary carries the warnings too, a row without " | " also demands that the
        // reader gave none.
        EXPECT_EQ(c.expected, summary(libraries)) << c.name;
    }
}

std::string writeText(const std::string& path, const std::string& text) { return writeTempFile(path, text); }

// A model with two libraries, one beside it and one in a subfolder whose texture lies
// beside that library; the working directory holds a decoy of the same name.
TEST(MtlReader, LibrariesAndTheirTexturesAreFoundBesideTheModelNotInTheWorkingDirectory) {
    // The path is kept because its folder is the base for both library names and for the texture
    // path expected below.
    const std::string obj =
        writeText("mtl-model/models/chair.obj", "mtllib two.mtl\nmtllib parts/more.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                                "usemtl red\nf 1 2 3\nusemtl wood\nf 1 2 3\n");
    writeText("mtl-model/models/two.mtl", "newmtl red\nKd 1 0 0\nnewmtl glass\nKd 0 0 1\nd 0.5\n");
    writeText("mtl-model/models/parts/more.mtl", "newmtl wood\nmap_Kd textures\\wood.jpg\n");
    // A real image, 16 by 16 pixels of three bytes each, so that the path found can be decoded and
    // not only compared as text.
    writeTempBytes("mtl-model/models/parts/textures/wood.jpg", encodeJpeg(TestJpeg{16, 16, Bytes(16 * 16 * 3, 0x80)}));
    // The decoy's red is green (0 1 0) where the model's own is (1 0 0), so the colour tells which
    // library was read.
    const std::string decoy_folder = writeText("mtl-model/elsewhere/two.mtl", "newmtl red\nKd 0 1 0\n");
    // Entered before the libraries are read; the part before the last '/' is the decoy's folder.
    WorkingDirectory elsewhere(decoy_folder.substr(0, decoy_folder.rfind('/')));

    const MaterialLibraries libraries = readMaterialLibraries(obj, {"two.mtl", "parts/more.mtl"});
    // front() on an empty list would be undefined, but the message is built only when the check
    // fails, and then there is a warning to show.
    EXPECT_TRUE(libraries.warnings.empty()) << libraries.warnings.front();
    ASSERT_EQ(3u, libraries.materials.size());
    const MtlMaterial* red = libraries.find("red");
    ASSERT_NE(nullptr, red);
    EXPECT_EQ(glm::vec3(1, 0, 0), red->diffuse) << "the library in the working directory was read";
    ASSERT_NE(nullptr, libraries.find("glass"));
    EXPECT_EQ(0.5f, libraries.find("glass")->opacity);
    // The blanks are deliberate: a lookup ignores them at either end, as the reading of newmtl
    // names does.
    const MtlMaterial* wood = libraries.find(" wood ");
    ASSERT_NE(nullptr, wood);
    const std::string folder = obj.substr(0, obj.rfind('/'));
    // The texture counts from its library's folder, not the model's: "parts/more.mtl" adds
    // "/parts", and the backslash in "textures\wood.jpg" becomes '/'.
    EXPECT_EQ(folder + "/parts/textures/wood.jpg", wood->diffuseTexture);
    const DecodedTexture texture = decodeTextureFile(wood->diffuseTexture, ImageLimits{4096, kMaxImagePixels});
    EXPECT_EQ(TextureStatus::Decoded, texture.status);
    // One entry for each library, in the order named: two.mtl gave red and glass, parts/more.mtl
    // only wood. The size is asserted first because the next lines index into the list.
    ASSERT_EQ(2u, libraries.libraries.size());
    EXPECT_EQ(2u, libraries.libraries[0].materials);
    EXPECT_EQ(1u, libraries.libraries[1].materials);
}

} // namespace
