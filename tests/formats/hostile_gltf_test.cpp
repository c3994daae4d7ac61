// glTF files a user could pick that are broken or hostile: each is read in a child
// process bounded in time and memory, and must be read or refused with a reason that
// names what is wrong.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bounded_run.h"
#include "formats/gltf_reader.h"
#include "gltf_fixtures.h"
#include "png_fixtures.h"
#include "temp_file.h"
#include "working_directory.h"

namespace {

// Reads a sound triangle and a table of damaged, oversized or misleading glTF files, and compares
// a one-line account of each outcome with the exact text expected. A row's function writes its
// file in the test process, often by changing the JSON of the triangle fixture; a forked child
// then reads it and hands back the summary. Rows reuse names such as model.glb, so a file has to
// be read before the next row makes its own. Rows that name a .bin beside the model depend on the
// FIFO, directory, link and working directory the test sets up before its table.
constexpr int kUnsignedInt = 5125;
constexpr int kFloat = 5126;

// Runs inside the child, so only this text has to come back and not the scene. A file that was
// read but gave no objects is described like a failure, which is how a row can expect "no drawable
// triangles in its scene".
std::string summary(const GltfScene& scene) {
    if (scene.status != GltfStatus::Read || scene.objects.empty()) return describeGltfFailure(scene);
    std::size_t triangles = 0;
    // Counts by object, not by mesh: a mesh of 1 triangle placed by two objects adds 2.
    for (const GltfObject& object : scene.objects)
        triangles += scene.meshes[static_cast<std::size_t>(object.mesh)].geometry.indices.size() / 3;
    return "read: " + std::to_string(scene.objects.size()) + " objects, " + std::to_string(triangles) + " triangles";
}

// One triangle, one node, one scene.
GltfFixture triangle() {
    GltfFixture gltf;
    // Nine floats make 36 bytes, in buffer view 0 and accessor 0. The rows reach for them by these
    // numbers, so the order of these two accessors must not change.
    const int positions = gltf.addAccessor(gltf.addFloats({0, 0, 0, 1, 0, 0, 0, 1, 0}), kFloat, 3, "VEC3");
    // Three 32-bit indices add 12 bytes as buffer view 1 and accessor 1, bringing the buffer to
    // the 48 bytes that other rows count on.
    const int indices = gltf.addAccessor(gltf.addView(u32Bytes({0, 1, 2})), kUnsignedInt, 3, "SCALAR");
    gltf.addMesh(positions, indices);
    gltf.setScene({gltf.addNode({{"mesh", 0}})});
    return gltf;
}

// Writes an empty marker file to learn where the fixtures go, then cuts its path at the last
// slash. The FIFO, link and directory must lie in this folder for a model.gltf written there to
// find them by bare name.
std::string folder() {
    const std::string marker = writeTempFile("hostile-gltf/marker", "");
    return marker.substr(0, marker.rfind('/'));
}

std::string glbFile(const GltfFixture& gltf) { return writeTempBytes("hostile-gltf/model.glb", gltf.glb()); }

// The triangle as a .gltf naming its buffer by uri.
std::string gltfNaming(const std::string& uri) {
    // Writes only the JSON. Whatever the uri is to find must be put in place by the row or by the
    // start of the test.
    return writeTempFile("hostile-gltf/model.gltf", triangle().text(uri));
}

// Applies the change to the JSON before the file is assembled and leaves the binary buffer as it
// was, so a row breaks just the fields it sets. A fault in the buffer's own bytes needs a fixture
// built by hand.
template <typename Change>
std::string changedGlb(Change change) {
    GltfFixture gltf = triangle();
    change(gltf.json);
    return glbFile(gltf);
}

// A file of size bytes that starts with head and is zeros after: the zeros are a hole,
// taking no disk.
std::string sparseFile(const std::string& name, const std::string& head, std::uint64_t size) {
    const std::string path = writeTempFile(name, head);
    // An empty path stands for failure; the loop over the rows stops on it before any child is
    // started.
    if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0) return std::string();
    return path;
}

// Shifts give the same byte order on any host: 209715200, which is 0x0C800000, becomes 00 00 80
// 0C.
Bytes littleEndian32(std::uint32_t value) {
    return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

std::string repeated(const std::string& piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

struct Row {
    const char* name;
    // A function rather than a ready path, so that a file is built only when its row's turn comes
    // and rows can share a file name.
    std::function<std::string()> file; // made in the test, outside the bound: the path
    // Compared whole with the summary, so a reworded message in the reader or in tinygltf fails
    // the row. It is a std::string because one row builds its text from the fixture folder.
    std::string expected;
};

TEST(HostileGltf, EveryFileIsReadOrRefusedWithItsReasonWithinTheRowBounds) {
    const std::string dir = folder();
    const std::string fifo = dir + "/fifo.bin";
    ::unlink(fifo.c_str());
    // mkfifo fails on a name that exists, hence the unlink before it. Opening a FIFO for reading
    // waits for a writer, and none ever comes here, so a reader that opened it before checking its
    // type would hang until the time bound.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0644));
    ::mkdir((dir + "/directory.bin").c_str(), 0755);
    // Holds the triangle's real buffer, so a reader that followed the link would get a sound model
    // and the row would fail, instead of being refused for some other reason.
    const std::string outside = writeTempBytes("hostile-gltf-outside/secret.bin", triangle().buffer);
    const std::string link = dir + "/link.bin";
    ::unlink(link.c_str());
    ASSERT_EQ(0, ::symlink(outside.c_str(), link.c_str()));
    // In the working directory only: tinygltf by itself looks there too.
    const std::string decoy = writeTempBytes("hostile-gltf-cwd/absent.bin", triangle().buffer);
    // The forked child inherits this directory. The decoy in it is a complete buffer too, so
    // looking it up here would show as a triangle read.
    WorkingDirectory working(decoy.substr(0, decoy.rfind('/')));

    const Row rows[] = {
        {"a sound triangle", [] { return glbFile(triangle()); }, "read: 1 objects, 1 triangles"},
        {"a buffer view past the end of its buffer",
         [] { return changedGlb([](nlohmann::json& j) { j["bufferViews"][0]["byteOffset"] = 1000; }); },
         "not a valid glTF file: primitive 0 of mesh 0: buffer view 0 reaches past the end of buffer 0"},
        {"a buffer view's length past the end of its buffer",
         [] { return changedGlb([](nlohmann::json& j) { j["bufferViews"][1]["byteLength"] = 4294967295u; }); },
         "not a valid glTF file: primitive 0 of mesh 0: buffer view 1 reaches past the end of buffer 0"},
        {"an accessor of 2^32 elements",
         [] { return changedGlb([](nlohmann::json& j) { j["accessors"][0]["count"] = 4294967296u; }); },
         "not a valid glTF file: primitive 0 of mesh 0: accessor 0 declares 4294967296 elements"},
        {"a stride times a count far past the buffer",
         [] {
             return changedGlb([](nlohmann::json& j) {
                 j["bufferViews"][0]["byteStride"] = 252;
                 // The largest 32-bit count, one less than the row above that is refused for the
                 // count itself. The last element would end at 252 * 4294967294 + 12, about 1.08 *
                 // 10^12 bytes, in a view of 36.
                 j["accessors"][0]["count"] = 4294967295u;
             });
         },
         "not a valid glTF file: primitive 0 of mesh 0: accessor 0 reaches past the end of buffer view 0"},
        {"an accessor offset of 2^63",
         [] { return changedGlb([](nlohmann::json& j) { j["accessors"][0]["byteOffset"] = 9223372036854775808u; }); },
         "not a valid glTF file: primitive 0 of mesh 0: accessor 0 reaches past the end of buffer view 0"},
        {"a stride shorter than an element",
         [] { return changedGlb([](nlohmann::json& j) { j["bufferViews"][0]["byteStride"] = 4; }); },
         "not a valid glTF file: primitive 0 of mesh 0: buffer view 0's stride of 4 is less than the 12 bytes of an "
         "element of accessor 0"},
        {"an index past the vertices",
         [] {
             GltfFixture gltf;
             const int positions = gltf.addAccessor(gltf.addFloats({0, 0, 0, 1, 0, 0, 0, 1, 0}), kFloat, 3, "VEC3");
             // The bad value sits in the buffer, out of reach of a change to the JSON. 3000000000
             // is also above the largest signed 32-bit number: held as an int it would turn
             // negative and slip under a plain "less than 3" test.
             const int indices =
                 gltf.addAccessor(gltf.addView(u32Bytes({0, 1, 3000000000u})), kUnsignedInt, 3, "SCALAR");
             gltf.addMesh(positions, indices);
             gltf.setScene({gltf.addNode({{"mesh", 0}})});
             return glbFile(gltf);
         },
         "not a valid glTF file: primitive 0 of mesh 0: index 3000000000 is past its 3 vertices"},
        {"indices of floats",
         [] { return changedGlb([](nlohmann::json& j) { j["accessors"][1]["componentType"] = kFloat; }); },
         "not a valid glTF file: primitive 0 of mesh 0: accessor 1 is of a type or component type indices cannot "
         "have"},
        {"normalized float positions",
         [] { return changedGlb([](nlohmann::json& j) { j["accessors"][0]["normalized"] = true; }); },
         "not a valid glTF file: primitive 0 of mesh 0: accessor 0 is of a type or component type positions cannot "
         "have"},
        {"a .bin that leaves the folder by ../../", [] { return gltfNaming("../../hostile-gltf-outside/secret.bin"); },
         "refused: it names the file \"../../hostile-gltf-outside/secret.bin\", which lies outside the model's "
         "folder"},
        {"a .bin that leaves the folder by escaped dots", [] { return gltfNaming("%2e%2e/%2E%2E/etc/passwd"); },
         "refused: it names the file \"../../etc/passwd\", which lies outside the model's folder"},
        {"an absolute .bin", [] { return gltfNaming("/etc/passwd"); },
         "refused: it names the file \"/etc/passwd\", which is not a path relative to the model's folder"},
        {"a .bin of another scheme", [] { return gltfNaming("file:///etc/passwd"); },
         "refused: it names the file \"file:///etc/passwd\", which is not a path relative to the model's folder"},
        {"a .bin that is a link out of the folder", [] { return gltfNaming("link.bin"); },
         "refused: it names the file \"link.bin\", which leads outside the model's folder through a link"},
        {"a .bin only in the working directory", [] { return gltfNaming("absent.bin"); },
         "not a valid glTF file: the file \"absent.bin\" it names is missing or unreadable"},
        {"a FIFO as its .bin", [] { return gltfNaming("fifo.bin"); },
         "refused: it names the file \"fifo.bin\", which is not a regular file"},
        {"a directory as its .bin", [] { return gltfNaming("directory.bin"); },
         "refused: it names the file \"directory.bin\", which is not a regular file"},
        {"a .bin of the wrong size",
         [] {
             writeTempBytes("hostile-gltf/short.bin", Bytes(8, 0));
             return gltfNaming("short.bin");
         },
         "not a valid glTF file: File size mismatch : " + dir + "/short.bin, requestedBytes 48, but got 8"},
        {"a .gltf of 1 GB, a data URI",
         [&] {
             return sparseFile("hostile-gltf/huge.gltf",
                               "{\"buffers\":[{\"uri\":\"data:application/octet-stream;base64,",
                               std::uint64_t{1} << 30);
         },
         "too large: its JSON is 1073741824 bytes, more than the 268435456 the editor reads"},
        {"a data URI of 200 MB in a .glb",
         [] {
             const std::string head = "{\"buffers\":[{\"uri\":\"data:application/octet-stream;base64,";
             // 209715200 bytes, below the 268435456 allowed for JSON, so that the limit on the
             // data URI is the one that answers.
             const std::uint32_t json = 200u << 20;
             Bytes header = {'g', 'l', 'T', 'F', 2, 0, 0, 0};
             // The file's total length, then the JSON chunk's length. The total counts the 12-byte
             // file header and the 8-byte chunk header, hence the 20.
             for (const Bytes& field : {littleEndian32(20 + json), littleEndian32(json)})
                 header.insert(header.end(), field.begin(), field.end());
             header.insert(header.end(), {'J', 'S', 'O', 'N'});
             // The header is copied by iterators because it contains zero bytes, at which a C
             // string would end. The file is made exactly as long as its header says, or the
             // length check would refuse it first.
             return sparseFile("hostile-gltf/data-uri.glb", std::string(header.begin(), header.end()) + head,
                               20 + std::uint64_t{json});
         },
         "too large: a data URI of more than 134217728 bytes"},
        {"recursive node parents",
         [] {
             return changedGlb([](nlohmann::json& j) {
                 // The walk goes from node 0 to node 1 and back to node 0.
                 j["nodes"][0]["children"] = {1};
                 j["nodes"].push_back({{"children", {0}}});
             });
         },
         "not a valid glTF file: node 0 is reached twice: its node tree has a cycle or a node with two parents"},
        {"a node its own child", [] { return changedGlb([](nlohmann::json& j) { j["nodes"][0]["children"] = {0}; }); },
         "not a valid glTF file: node 0 is reached twice: its node tree has a cycle or a node with two parents"},
        {"a node with two parents",
         [] {
             return changedGlb([](nlohmann::json& j) {
                 j["nodes"] = {{{"children", {2}}}, {{"children", {2}}}, {{"mesh", 0}}};
                 // Both parents have to be roots of the scene; with only one of them the walk
                 // would meet node 2 once and find nothing wrong.
                 j["scenes"][0]["nodes"] = {0, 1};
             });
         },
         "not a valid glTF file: node 2 is reached twice: its node tree has a cycle or a node with two parents"},
        {"a child that is no node",
         [] { return changedGlb([](nlohmann::json& j) { j["nodes"][0]["children"] = {7}; }); },
         "not a valid glTF file: node 0 names no node 7"},
        {"10 million nodes",
         [] {
             return writeTempFile("hostile-gltf/nodes.gltf",
                                  "{\"asset\":{\"version\":\"2.0\"},\"nodes\":[" + repeated("{},", 10000000) + "{}]}");
         },
         "refused: more than 250000 entries in its \"nodes\""},
        {"a chain of 249,999 nodes",
         [] {
             GltfFixture gltf = triangle();
             gltf.json["nodes"] = nlohmann::json::array();
             // Nodes 0 to 249997 each name the next, and node 249998 carries the mesh: 249999 in
             // all, just within the 250000 allowed. The depth lies in the references, not in the
             // JSON, so the nesting limit does not stop it, and a walk that recursed would need as
             // many stack frames.
             for (int n = 0; n < 249998; ++n) gltf.json["nodes"].push_back({{"children", {n + 1}}});
             gltf.json["nodes"].push_back({{"mesh", 0}, {"translation", {1, 0, 0}}});
             return glbFile(gltf);
         },
         "read: 1 objects, 1 triangles"},
        {"two million values, the most",
         [] {
             // The list holds 1999995 zeros. The root, "asset", the version string, "extras" and
             // the list itself are five more values, which makes exactly 2000000.
             return writeTempFile("hostile-gltf/values.gltf", "{\"asset\":{\"version\":\"2.0\"},\"extras\":{\"a\":[" +
                                                                  repeated("0,", 1999994) + "0]}}");
         },
         "no drawable triangles in its scene"},
        {"a value more",
         [] {
             return writeTempFile("hostile-gltf/values.gltf", "{\"asset\":{\"version\":\"2.0\"},\"extras\":{\"a\":[" +
                                                                  repeated("0,", 1999995) + "0]}}");
         },
         "refused: more than 2000000 JSON values"},
        {"JSON nested 100,000 deep",
         [] {
             // The brackets balance, so the text is well-formed JSON and only its depth can be the
             // reason.
             return writeTempFile("hostile-gltf/deep.gltf",
                                  "{\"asset\":{\"version\":\"2.0\"},\"extras\":" + std::string(100000, '[') +
                                      std::string(100000, ']') + "}");
         },
         "refused: arrays and objects nested more than 64 deep"},
        {"a member name written with escapes",
         [] {
             // The escape stands for the letter o, so a parser sees "nodes" where a comparison of
             // the raw text would not, and limits tied to that name would be missed.
             return writeTempFile("hostile-gltf/escaped.gltf", "{\"asset\":{\"version\":\"2.0\"},\"n\\u006fdes\":[]}");
         },
         "refused: a member name written with escapes"},
        {"the images twice",
         [] {
             // The first list is empty and the second names a buffer view the file does not have:
             // a check of one list says nothing about a parser that keeps the other.
             return writeTempFile("hostile-gltf/twice.gltf",
                                  "{\"asset\":{\"version\":\"2.0\"},\"images\":[],\"images\":[{\"bufferView\":0}]}");
         },
         "refused: \"images\" twice"},
        {"an image whose buffer view reaches past its buffer",
         [] {
             return changedGlb([](nlohmann::json& j) {
                 // Becomes buffer view 2, after the triangle's two. It would end at 40 + 4000 =
                 // 4040 in a buffer of 48 bytes.
                 j["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", 40}, {"byteLength", 4000}});
                 j["images"] = {{{"bufferView", 2}, {"mimeType", "image/png"}}};
             });
         },
         "not a valid glTF file: image 0's buffer view reaches past the end of its buffer"},
        {"an image naming a buffer view past the int range",
         [] {
             return changedGlb([](nlohmann::json& j) {
                 // 2^32 cut to 32 bits is 0, a view that does exist, so the number has to be
                 // checked before it is narrowed.
                 j["images"] = {{{"bufferView", 4294967296u}, {"mimeType", "image/png"}}};
             });
         },
         "not a valid glTF file: image 0 names no buffer view of the file"},
        {"a sparse accessor",
         [] {
             return changedGlb([](nlohmann::json& j) {
                 // Sparse data is skipped and counted, not refused: the file is read, but its only
                 // primitive is gone.
                 j["accessors"][0]["sparse"] = {{"count", 1},
                                                {"indices", {{"bufferView", 1}, {"componentType", kUnsignedInt}}},
                                                {"values", {{"bufferView", 0}}}};
             });
         },
         "no drawable triangles in its scene (1 of 1 primitives skipped (1 with sparse accessors))"},
        {"an extension it requires",
         [] {
             return changedGlb([](nlohmann::json& j) {
                 j["extensionsUsed"] = {"KHR_draco_mesh_compression"};
                 j["extensionsRequired"] = {"KHR_draco_mesh_compression"};
             });
         },
         "refused: it needs the glTF extension \"KHR_draco_mesh_compression\", which the editor does not read"},
        {"2,000 primitives of one big accessor",
         [] {
             GltfFixture gltf;
             const int positions =
                 gltf.addAccessor(gltf.addFloats(std::vector<float>(3 * 300000, 1.0f)), kFloat, 300000, "VEC3");
             nlohmann::json primitives = nlohmann::json::array();
             // All the primitives share one accessor of 3.6 MB, so the file stays small while a
             // copy for each would come to about 7.2 GB. The refusal at primitive 14 shows the
             // total is checked as it grows, not after the last one.
             for (int p = 0; p < 2000; ++p) primitives.push_back({{"attributes", {{"POSITION", positions}}}});
             gltf.json["meshes"] = {{{"primitives", primitives}}};
             gltf.setScene({gltf.addNode({{"mesh", 0}})});
             return glbFile(gltf);
         },
         "refused: primitive 14 of mesh 0: its meshes would take more memory than the editor gives a model of this "
         "size"},
        {"a transform of 1e300 squared",
         [] {
             return changedGlb([](nlohmann::json& j) {
                 // Each scale alone is a finite double; the product along the chain, 1e600, is
                 // beyond the largest, about 1.8e308, and becomes infinite. That happens at node
                 // 1, the one named.
                 j["nodes"][0]["scale"] = {1e300, 1, 1};
                 j["nodes"][0]["children"] = {1};
                 j["nodes"].push_back({{"mesh", 0}, {"scale", {1e300, 1, 1}}});
                 j["nodes"][0].erase("mesh");
             });
         },
         "not a valid glTF file: node 1's transform is not finite"},
        {"a .glb whose header gives another length",
         [] {
             Bytes glb = triangle().glb();
             // Byte 8 is the lowest of the header's total length. 516 is 0x0204, and clearing the
             // 4 leaves 0x0200, or 512.
             glb[8] ^= 4;
             return writeTempBytes("hostile-gltf/length.glb", glb);
         },
         "not a valid glTF file: its header gives its length as 512 bytes, but it has 516"},
        {"a .glb whose JSON chunk runs past its end",
         [] {
             Bytes glb = triangle().glb();
             // The JSON chunk's length fills bytes 12 to 15, so this makes it at least 0x7F0000,
             // over 8 million bytes.
             glb[14] = 0x7f;
             return writeTempBytes("hostile-gltf/chunk.glb", glb);
         },
         "not a valid glTF file: its first chunk is not JSON within the file"},
        {"a .glb whose binary chunk runs past its end",
         [] {
             Bytes glb = triangle().glb();
             // The binary chunk comes last: 48 bytes of data behind an 8-byte header that starts
             // with its length. Setting the second byte turns 48 into 0x7F30, or 32560.
             const std::size_t binary = glb.size() - 48 - 8;
             glb[binary + 1] = 0x7f;
             return writeTempBytes("hostile-gltf/binary.glb", glb);
         },
         "not a valid glTF file: BIN Chunk data length exceeds the GLB size."},
        {"JSON of another kind", [] { return writeTempFile("hostile-gltf/other.gltf", "{\"hello\": [1, 2, 3]}"); },
         "not a valid glTF file: \"asset\" object not found in .gltf or not an object type"},
        {"random bytes",
         [] {
             // The fixed seed gives the same bytes on every run, so a failure can be repeated.
             std::mt19937 generator(5);
             Bytes bytes(100000);
             for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(generator());
             return writeTempBytes("hostile-gltf/random.glb", bytes);
         },
         "not a glTF file"},
        {"an empty file", [] { return writeTempFile("hostile-gltf/empty.gltf", ""); }, "not a glTF file"},
        {"a directory", [] { return folder(); }, "not a regular file"},
        {"a missing file", [] { return folder() + "/none.glb"; }, "missing or unreadable"},
    };
    for (const Row& row : rows) {
        const std::string path = row.file();
        // Ends the whole test, since a row without its file would only test the reader on an empty
        // path.
        ASSERT_FALSE(path.empty()) << row.name;
        // The fixture's memory goes back to the system before the fork: a child of a big
        // process pays for its pages when it ends, which is no cost of the row's.
        malloc_trim(0);
        const BoundedRun run = runBounded([&] { return summary(readGltfFile(path)); });
        // Checked before the result is compared, as a child that was stopped or crashed has no
        // summary to judge. This too ends the test, while a wrong summary below lets the remaining
        // rows run.
        ASSERT_TRUE(run.finished) << row.name << ": " << run.failure;
        EXPECT_EQ(row.expected, run.result) << row.name;
        expectWithinRowBounds(run, std::string("gltf ") + row.name);
    }
}

} // namespace
