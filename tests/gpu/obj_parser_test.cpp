// The OBJ parse without GL: materials, material libraries and files that are not
// regular files. What ends up in the GL buffers is tested through loadObjMesh.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "gl_test_context.h"
#include "gpu/obj_parser.h"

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

// Runs a test body in another working directory.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
    ~WorkingDirectory() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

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
        {"one material throughout reuses", kTwoMaterials, "usemtl red\nf 1 2 3\nusemtl red\nf 1 2 3\n",
         {0, 1, 2, 0, 1, 2}},
        {"a new material starts afresh", kTwoMaterials, kRedThenBlue, {0, 1, 2, 3, 4, 5}},
        {"every change starts afresh, numbering goes on", kTwoMaterials, kRedThenBlue + "usemtl red\nf 1 2 3\n",
         {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"reuse within one material run still works", kTwoMaterials, kRedThenBlue + "f 3 2 1\n",
         {0, 1, 2, 3, 4, 5, 5, 4, 3}},
        {"indented names and CRLF line ends", "  newmtl red\r\n\tnewmtl blue\r\n", kRedThenBlue,
         {0, 1, 2, 3, 4, 5}},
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

TEST(ObjParser, MaterialLibrariesResolveAgainstTheWorkingDirectory) {
    const fs::path dir = scratchDir("mtl-relative");
    const fs::path elsewhere = scratchDir("mtl-elsewhere");
    std::ofstream(dir / "lib.mtl") << kTwoMaterials;
    const std::string obj = writeTempFile("relative.obj", std::string("mtllib lib.mtl\n") + kTriangle +
                                                              "usemtl red\nf 1 2 3\nusemtl blue\nf 1 2 3\n");
    {
        WorkingDirectory cwd(dir);
        EXPECT_EQ(6u, parseObjFile(obj).vertexCount()) << "library found in the working directory";
    }
    {
        WorkingDirectory cwd(elsewhere);
        EXPECT_EQ(3u, parseObjFile(obj).vertexCount()) << "no library there, so no materials";
    }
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

TEST(ObjParser, ReadsFromAnyStream) {
    std::istringstream text(std::string(kTriangle) + "vn 0 0 1\nf 1//1 2//1 3//1\n");
    const ObjGeometry geometry = parseObj(text);
    EXPECT_EQ((std::vector<std::uint32_t>{0, 1, 2}), geometry.indices);
    EXPECT_EQ((std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}), geometry.normals);
    EXPECT_TRUE(geometry.texcoords.empty());
}

} // namespace
