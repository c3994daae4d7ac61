// Material libraries a model could name that are missing, hostile or merely odd: each
// row reads the libraries in a child process bounded in time and memory, and must give
// the model what could be read and a warning naming each library that could not.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bounded_run.h"
#include "formats/mtl_reader.h"
#include "temp_file.h"

namespace {

// "<materials> materials, <warnings> warnings[: first[ ... last]]".
std::string summary(const MaterialLibraries& libraries) {
    std::ostringstream text;
    text << libraries.materials.size() << " materials, " << libraries.warnings.size() << " warnings";
    if (!libraries.warnings.empty()) text << ": " << libraries.warnings.front();
    // A lone warning is both front and back, so the last is added only from two warnings up. Those
    // in between are counted but not compared.
    if (libraries.warnings.size() > 1) text << " ... " << libraries.warnings.back();
    return text.str();
}

// Here `count` is the number of copies, so the exact final size can be reserved before the loop:
// 100,000 copies of a 50-byte line come to 5,000,000 bytes.
std::string repeated(const std::string& piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

std::string randomText(std::size_t size, bool printable) {
    // The fixed seed gives the same bytes on every run, so a failing row can be repeated.
    std::mt19937 generator(11);
    std::string text(size, ' ');
    // Printable text takes 32 + 0..94, that is the characters from space to '~'. It therefore
    // holds no line end and is one long line. Otherwise any byte value can appear, NUL included.
    for (char& c : text) c = static_cast<char>(printable ? 32 + generator() % 95 : generator() & 0xff);
    return text;
}

// The numbered names (m0, m1, ...) are all different, so no material can be taken for a repeat of
// another and the count expected is that of the limit alone.
std::string manyMaterials(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "newmtl m" + std::to_string(i) + "\n";
    return text;
}

// One case of the table. The callback returns the library names to pass to the reader, which need
// not match any mtllib line in the model.
struct Row {
    const char* name;
    std::function<std::vector<std::string>()> names; // sets up its files, outside the bound
    // Compared with summary() as a whole, so a change in the wording of a warning fails the row
    // too.
    std::string expected;
};

TEST(HostileMtl, EveryLibraryIsReadOrNamedInAWarningWithinTheRowBounds) {
    // The model must exist on disk because two rows lead back to it, one by its name and one
    // through a link. The names to read come from the rows, not from its mtllib line.
    const std::string obj = writeTempFile("hostile-mtl/model.obj", "mtllib whatever.mtl\nv 0 0 0\n");
    // The rows give bare names such as "directory.mtl", which are found beside the model, so the
    // special files below have to be made in this same folder.
    const std::string folder = obj.substr(0, obj.rfind('/'));
    const std::string fifo = folder + "/fifo.mtl";
    ::unlink(fifo.c_str());
    // mkfifo fails if the path exists, so one left by an earlier run is removed first. Opening a
    // FIFO for reading normally waits for a writer, and none ever comes here: a reader that opened
    // it plainly would hang until the bound.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0644));
    ::mkdir((folder + "/directory.mtl").c_str(), 0755);
    const std::string link = folder + "/link-to-model.mtl";
    ::unlink(link.c_str());
    // The link has another name than the model but leads to the same file, so comparing names
    // would not be enough to recognise it.
    ASSERT_EQ(0, ::symlink(obj.c_str(), link.c_str()));
    // Writes the file and hands its name back, so that a row can create a library inside the
    // braces of the list it returns.
    const auto library = [](const std::string& name, const std::string& text) {
        writeTempFile("hostile-mtl/" + name, text);
        return name;
    };
    const std::string red = "newmtl red\nKd 1 0 0\n";

    // The callbacks capture locals by reference and run in the loop below, within the same scope.
    // Some counts show where reading stops: 300,000 missing names give 65 warnings, one for each
    // of the first 64 and one for all the rest.
    const Row rows[] = {
        {"a missing library", [] { return std::vector<std::string>{"missing.mtl"}; },
         "0 materials, 1 warnings: material library 'missing.mtl': missing or unreadable"},
        {"a directory", [] { return std::vector<std::string>{"directory.mtl"}; },
         "0 materials, 1 warnings: material library 'directory.mtl': not a regular file"},
        {"a FIFO", [] { return std::vector<std::string>{"fifo.mtl"}; },
         "0 materials, 1 warnings: material library 'fifo.mtl': not a regular file"},
        {"/dev/zero", [] { return std::vector<std::string>{"/dev/zero"}; },
         "0 materials, 1 warnings: material library '/dev/zero': not a regular file"},
        {"the model itself", [] { return std::vector<std::string>{"model.obj"}; },
         "0 materials, 1 warnings: material library 'model.obj': names the model itself"},
        {"a link to the model", [] { return std::vector<std::string>{"link-to-model.mtl"}; },
         "0 materials, 1 warnings: material library 'link-to-model.mtl': names the model itself"},
        {"one library three times under two names",
         [&] {
             // Both spellings lead to one file. The row expects its material once and no warning,
             // so a repeated library is passed over silently.
             library("red.mtl", red);
             return std::vector<std::string>{"red.mtl", "./red.mtl", "red.mtl"};
         },
         "1 materials, 0 warnings"},
        {"300,000 names of missing libraries", [] { return std::vector<std::string>(300000, "gone.mtl"); },
         "0 materials, 65 warnings: material library 'gone.mtl': missing or unreadable ... material library "
         "'gone.mtl' and any after it: not read, a model may name at most 64"},
        {"a name of 10,000 bytes", [] { return std::vector<std::string>{std::string(10000, 'n')}; },
         "0 materials, 1 warnings: material library '" + std::string(64, 'n') + "...': a name longer than 4096 bytes"},
        {"a library over the byte budget, then a small one",
         [&] {
             // Each padding line is 50 bytes, so the file passes 5,000,000 bytes against a budget
             // of 4,194,304. It opens with a valid material, yet the row expects one material from
             // both files together, not two.
             library("huge.mtl", red + repeated("# padding padding padding padding padding padding\n", 100000));
             library("small.mtl", "newmtl blue\nKd 0 0 1\n");
             return std::vector<std::string>{"huge.mtl", "small.mtl"};
         },
         "1 materials, 1 warnings: material library 'huge.mtl': larger than the 4194304 bytes all libraries of a "
         "model may take together"},
        {"binary garbage", [&] { return std::vector<std::string>{library("binary.mtl", randomText(100000, false))}; },
         "0 materials, 1 warnings: material library 'binary.mtl': not a text file"},
        {"printable garbage",
         [&] { return std::vector<std::string>{library("garbage.mtl", randomText(100000, true))}; },
         "0 materials, 1 warnings: material library 'garbage.mtl': defines no materials"},
        {"UTF-16 text",
         [&] { return std::vector<std::string>{library("wide.mtl", std::string("\xFF\xFE", 2) + "n\1e\1w\1")}; },
         "0 materials, 1 warnings: material library 'wide.mtl': not a text file"},
        {"100,000 materials", [&] { return std::vector<std::string>{library("many.mtl", manyMaterials(100000))}; },
         "65536 materials, 1 warnings: material library 'many.mtl': more materials than the 65536 a model may have; "
         "the rest are not read"},
        {"a map_Kd path of a megabyte",
         [&] {
             // The options before the path must not count towards its length: 1 << 20 is exactly
             // the 1048576 the warning reports. The material itself is still kept.
             return std::vector<std::string>{
                 library("long-path.mtl", "newmtl a\nmap_Kd -s 1 1 1 " + std::string(1 << 20, 'p') + "\n")};
         },
         "1 materials, 1 warnings: material library 'long-path.mtl': the texture path of material 'a' is 1048576 "
         "bytes long, more than 4096: the material is drawn without it"},
        {"a line of 4 MB",
         [&] { return std::vector<std::string>{library("one-line.mtl", red + std::string(4000000, 'K'))}; },
         "1 materials, 0 warnings"},
        {"a map_Kd of nothing but options",
         [&] {
             // A million bytes of options with no path after them. The material stays, without a
             // warning.
             return std::vector<std::string>{library("options.mtl", "newmtl a\nmap_Kd" + repeated(" -s 1", 200000))};
         },
         "1 materials, 0 warnings"},
    };
    for (const Row& row : rows) {
        // Run in the test process, so the time spent writing the row's files is not charged to the
        // reader.
        const std::vector<std::string> names = row.names();
        malloc_trim(0); // the fixture's memory, before the fork
        // Reading and summing up both happen in the child; what comes back is the short text.
        const BoundedRun run = runBounded([&] { return summary(readMaterialLibraries(obj, names)); });
        // Without a finished child there is no result to compare, so this ends the test, while a
        // mere mismatch below lets the remaining rows run.
        ASSERT_TRUE(run.finished) << row.name << ": " << run.failure;
        EXPECT_EQ(row.expected, run.result) << row.name;
        expectWithinRowBounds(run, std::string("mtl ") + row.name);
    }
}

} // namespace
