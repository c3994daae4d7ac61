// The loader thread's readers: the same geometry and pixels as the editor's direct
// loaders, the file's size as the total, and a cancel seen at the next chunk.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include <lodepng.h>

#include "app/file_loads.h"
#include "formats/observed_file_buf.h"
#include "gl_test_context.h"
#include "jpeg_fixtures.h"
#include "temp_file.h"
#include "working_directory.h"

namespace {

namespace fs = std::filesystem;

// An OBJ of a grid of quads, about bytes long.
std::string gridObj(std::size_t bytes) {
    // The size is reached by vertices alone and the faces come on top, so the text is never
    // shorter than bytes, which the tests of large files rely on.
    std::string text = "# grid\n";
    int rows = 0;
    while (text.size() < bytes) {
        for (int x = 0; x < 100; ++x) text += "v " + std::to_string(x) + " " + std::to_string(rows) + " 0\n";
        ++rows;
    }
    for (int row = 1; row < rows; ++row) {
        for (int x = 1; x < 100; ++x) {
            // OBJ indices count from 1, so row r holds the vertices (r - 1) * 100 + 1 to r * 100.
            // For row 1 and x 1, a is 1 and c is 101, which gives the face 1 2 102 101, in order
            // round the quad. x ends at 99 because a + 1 would otherwise be the first vertex of
            // the next row.
            const int a = (row - 1) * 100 + x;
            const int c = row * 100 + x;
            text += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(c + 1) + " " +
                    std::to_string(c) + "\n";
        }
    }
    return text;
}

// Runs reader as a job would, cancelling the job before its first chunk when asked.
LoadResult runReader(const LoadReader& reader, bool cancel_at_once, std::uint64_t* bytes_read = nullptr,
                     std::uint64_t* total = nullptr) {
    // The reader's result leaves through this captured variable; the job's own result stays an
    // empty LoadResult.
    LoadResult result;
    // Declared apart from its assignment because the job's function needs the pointer to cancel
    // its own job. It is captured by reference, so the function sees the value assigned below, and
    // the job does not hold a shared pointer to itself that would keep it alive.
    std::shared_ptr<LoadJob> job;
    job = std::make_shared<LoadJob>([&](LoadProgress& progress) {
        if (cancel_at_once) job->cancel();
        result = reader(progress);
        return LoadResult{};
    });
    job->run();
    // The job keeps its progress after the run, so the counts are also there for a cancelled load.
    if (bytes_read != nullptr) *bytes_read = job->progress().bytesRead();
    if (total != nullptr) *total = job->progress().totalBytes();
    return result;
}

TEST(ReadMeshFile, GivesWhatTheDirectLoaderParsesAndCountsEveryByte) {
    const std::string text = gridObj(300 * 1024);
    const std::string path = writeTempFile("grid.obj", text);
    std::uint64_t bytes_read = 0;
    std::uint64_t total = 0;
    const LoadResult result =
        runReader([&path](LoadProgress& progress) { return readMeshFile(path, progress); }, false, &bytes_read, &total);
    // The plain parser reads the same file and serves as the reference, so the test holds no
    // expected geometry of its own.
    const ObjGeometry direct = parseObjFile(path);
    ASSERT_TRUE(result.succeeded) << result.reason;
    EXPECT_EQ(direct.positions, result.geometry.positions);
    EXPECT_EQ(direct.indices, result.geometry.indices);
    EXPECT_EQ(direct.normals, result.geometry.normals);
    EXPECT_EQ(text.size(), total);
    EXPECT_EQ(text.size(), bytes_read);
}

TEST(ReadMeshFile, ACancelStopsAtTheFirstChunkOfALargeFile) {
    const std::string path = writeTempFile("big-grid.obj", gridObj(2 * 1024 * 1024));
    std::uint64_t bytes_read = 0;
    std::uint64_t total = 0;
    // The job is cancelled before the reader starts, yet the first chunk is still read and
    // counted: the cancel is noticed between chunks, not before the first. The total is the whole
    // file's size even so.
    runReader([&path](LoadProgress& progress) { return readMeshFile(path, progress); }, true, &bytes_read, &total);
    EXPECT_GT(bytes_read, 0u);
    EXPECT_LE(bytes_read, 64u * 1024) << "one parser chunk";
    EXPECT_GT(total, 2u * 1024 * 1024);
}

// A model's libraries and their textures are read beside it, whatever the working
// directory holds; a library that is not there is a warning and the rest still loads.
TEST(ReadMeshFile, ReadsTheModelsOwnMaterialsBesideItAndTurnsItsTextureRowsRound) {
    // The empty file is written only to learn which folder writeTempFile uses; the model's folder
    // and the decoy are made beside it.
    const fs::path folder = fs::path(writeTempFile("materials-load.keep", "")).parent_path() / "materials-load";
    const fs::path decoy = folder.parent_path() / "materials-decoy";
    fs::create_directories(folder / "maps");
    fs::create_directories(decoy);
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // the reader opens them. The faces use skin first and glass second, the reverse of their order
    // in lib.mtl.
    std::ofstream(folder / "model.obj") << "mtllib lib.mtl missing.mtl\n"
                                           "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 0.25\n"
                                           "usemtl skin\nf 1/1 2/2 3/3\nusemtl glass\nf 1/1 3/3 2/2\n";
    // The -o option and its two numbers stand before the file name, so the texture path checked
    // below also shows that they are not taken as part of the name.
    std::ofstream(folder / "lib.mtl") << "newmtl glass\nKd 0 0 1\nd 0.5\nnewmtl skin\nmap_Kd -o 0.5 0 maps/skin.jpg\n";
    const Bytes jpeg = encodeJpeg(TestJpeg{8, 8, quarteredRgb(8, 8)});
    std::ofstream(folder / "maps" / "skin.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    // Same library and material names, other colours and no texture: a reader that looked in the
    // working directory would return yellow glass and an empty texture list.
    std::ofstream(decoy / "lib.mtl") << "newmtl glass\nKd 1 1 0\nnewmtl skin\nKd 1 0 0\n";
    const WorkingDirectory cwd(decoy.string());

    const std::string path = (folder / "model.obj").string();
    const LoadResult result = runReader([&](LoadProgress& progress) { return readMeshFile(path, progress); }, false);
    ASSERT_TRUE(result.succeeded) << result.reason;
    const ModelMaterialReads& materials = result.materials;
    ASSERT_EQ(2u, materials.parts.size());
    // Parts follow the order in which the model uses its materials, and a part's material is an
    // index into the libraries' list, so the two lists need not run in the same order.
    const MtlMaterial& skin = materials.libraries.materials[static_cast<std::size_t>(materials.parts[0].material)];
    const MtlMaterial& glass = materials.libraries.materials[static_cast<std::size_t>(materials.parts[1].material)];
    EXPECT_EQ("skin", skin.name);
    EXPECT_EQ(glm::vec3(0, 0, 1), glass.diffuse) << "from the library beside the model, not the decoy";
    EXPECT_EQ(0.5f, glass.opacity);
    ASSERT_EQ(1u, materials.textures.size());
    EXPECT_EQ((folder / "maps" / "skin.jpg").string(), materials.textures[0].file.path);
    EXPECT_TRUE(materials.textures[0].image.hasPixels()) << materials.textures[0].failure;
    EXPECT_EQ(8u, materials.textures[0].image.width);
    ASSERT_EQ(1u, materials.libraries.warnings.size());
    EXPECT_NE(std::string::npos, materials.libraries.warnings[0].find("missing.mtl"))
        << materials.libraries.warnings[0];

    // The editor's texture coordinates count down from the image's first row.
    const ObjGeometry direct = parseObjFile(path);
    ASSERT_EQ(direct.texcoords.size(), result.geometry.texcoords.size());
    // Texture coordinates lie as u, v, u, v, so the odd positions are the v values. The file's
    // 0.25 comes out as 0.75 and its 0 as 1. Only v is compared here.
    for (std::size_t i = 1; i < direct.texcoords.size(); i += 2)
        EXPECT_FLOAT_EQ(1.0f - direct.texcoords[i], result.geometry.texcoords[i]) << i;
}

TEST(ReadMeshFile, FailuresSayWhyInTheDirectLoadersWords) {
    const std::string empty = writeTempFile("empty.obj", "");
    // Has vertices and a line element but no face, so it parses and still leaves nothing to draw.
    const std::string lines = writeTempFile("lines.obj", "v 0 0 0\nv 1 0 0\nl 1 2\n");
    // The path through empty.obj as if it were a folder counts as missing too, while /dev/null
    // exists and is turned down for its type.
    const struct {
        std::string path;
        const char* reason;
        const char* directReason; // the plain parser's, which does not tell a missing file apart
    } cases[] = {
        {empty, "no drawable triangles in it", "no drawable triangles in it"},
        {lines, "no drawable triangles in it", "no drawable triangles in it"},
        {empty + ".missing", "it does not exist", "it cannot be opened"},
        {empty + "/in-a-file.obj", "it does not exist", "it cannot be opened"},
        {"/dev/null", "not a regular file", "not a regular file"},
    };
    for (const auto& c : cases) {
        const LoadResult result =
            runReader([&c](LoadProgress& progress) { return readMeshFile(c.path, progress); }, false);
        EXPECT_FALSE(result.succeeded) << c.path;
        EXPECT_EQ(c.reason, result.reason) << c.path;
        // Made a std::string so that EXPECT_EQ compares the characters; two C strings would be
        // compared by address.
        EXPECT_EQ(c.directReason, std::string(describeEmptyObj(parseObjFile(c.path)))) << c.path;
    }
}

TEST(ReadTextureFile, DecodesAsTheDirectLoaderDoesAndRefusesAsItDoes) {
    // Five by three pixels of three bytes, 45 in all. The values wrap past 255: byte 36 is 252 and
    // byte 37 is 259 - 256 = 3.
    std::vector<unsigned char> pixels(5 * 3 * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7);
    std::vector<unsigned char> png;
    ASSERT_EQ(0u, lodepng::encode(png, pixels, 5, 3, LCT_RGB));
    const std::string path = writeTempFile("odd.png", std::string(png.begin(), png.end()));
    const PngLimits limits{4096, kMaxImagePixels};

    std::uint64_t bytes_read = 0;
    const LoadResult result =
        runReader([&](LoadProgress& progress) { return readTextureFile(path, limits, progress); }, false, &bytes_read);
    const DecodedPng direct = decodePngFile(path, limits, PngPixels::RgbWhenOpaque);
    ASSERT_TRUE(result.succeeded) << result.reason;
    // Three channels make the image 5 * 3 * 3 = 45 bytes, the length of pixels. The memcmp below
    // takes its length from there, so a wrong count has to end the test first; the buffer holds
    // RGB here although it is named rgba.
    ASSERT_EQ(3u, result.image.channels);
    EXPECT_EQ(0, std::memcmp(direct.rgba.get(), result.image.rgba.get(), pixels.size()));
    EXPECT_EQ(png.size(), bytes_read);

    const LoadResult small = runReader(
        [&](LoadProgress& progress) {
            // The width of 5 is over 4 a side while the 15 pixels are within 100, so breaking one
            // limit is enough to be refused, and the reason names both.
            return readTextureFile(path, PngLimits{4, 100}, progress);
        },
        false);
    EXPECT_EQ("refused, its header declares 5x3 pixels, more than 4 a side or 100 in all", small.reason);
    const LoadResult missing =
        runReader([&](LoadProgress& progress) { return readTextureFile(path + ".missing", limits, progress); }, false);
    EXPECT_EQ("it does not exist", missing.reason);
    const LoadResult folder =
        runReader([&](LoadProgress& progress) { return readTextureFile("/", limits, progress); }, false);
    EXPECT_EQ("not a readable regular file of at most 1 GiB", folder.reason);

    // One flipped bit in the last byte leaves the pixel data before it whole, and the load must
    // fail all the same.
    std::string bad_end(png.begin(), png.end());
    bad_end.back() ^= 0x01; // the end chunk's checksum
    const std::string bad_end_path = writeTempFile("bad-end.png", bad_end);
    const LoadResult damaged =
        runReader([&](LoadProgress& progress) { return readTextureFile(bad_end_path, limits, progress); }, false);
    EXPECT_EQ("the 5x3 image in it is damaged or cut short (its end chunk (IEND) fails its checksum)", damaged.reason)
        << "the damaged chunk is named";
}

// A big image is decoded as its file is read, a block at a time: the progress moves
// through every byte, and a cancel stops the reading at the first block.
// JPEG files load as PNG ones do; an image with a pixel less than opaque says so, for the
// objects it textures to be drawn see-through.
TEST(ReadTextureFile, TakesJpegImagesAndTellsTranslucentOnesApart) {
    const ImageLimits limits{4096, kMaxImagePixels};
    const Bytes jpeg = encodeJpeg(TestJpeg{8, 4, quarteredRgb(8, 4)});
    std::vector<unsigned char> rgba(2 * 2 * 4, 255);
    std::vector<unsigned char> png_opaque, png_translucent;
    ASSERT_EQ(0u, lodepng::encode(png_opaque, rgba, 2, 2, LCT_RGBA));
    // Byte 7 is the alpha of the second pixel (4 + 3), and 254 is the smallest step below opaque.
    // The opaque file is encoded before this line, since both come from the same buffer.
    rgba[7] = 254;
    ASSERT_EQ(0u, lodepng::encode(png_translucent, rgba, 2, 2, LCT_RGBA));
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        unsigned width;
        bool translucent;
    } rows[] = {{"photo.jpg", jpeg, 8, false},
                {"opaque.png", png_opaque, 2, false},
                {"one pixel less than opaque.png", png_translucent, 2, true}};
    for (const auto& row : rows) {
        const std::string path = writeTempFile(row.name, std::string(row.bytes.begin(), row.bytes.end()));
        const LoadResult result =
            runReader([&](LoadProgress& progress) { return readTextureFile(path, limits, progress); }, false);
        ASSERT_TRUE(result.succeeded) << row.name << ": " << result.reason;
        EXPECT_EQ(row.width, result.image.width) << row.name;
        EXPECT_EQ(row.translucent, result.translucent) << row.name;
    }
}

TEST(ReadTextureFile, CountsEveryByteOfABigImageAndACancelStopsAtTheFirstBlock) {
    std::vector<unsigned char> pixels(400 * 400 * 4);
    // A fixed seed gives the same noise on each run. Noise hardly compresses, so the 400 * 400 * 4
    // = 640000 bytes of pixels still make a file above 524288 bytes, enough for more than two
    // blocks of 256 KiB.
    unsigned seed = 1;
    for (unsigned char& byte : pixels) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(seed >> 16);
    }
    std::vector<unsigned char> png;
    ASSERT_EQ(0u, lodepng::encode(png, pixels, 400, 400, LCT_RGBA));
    ASSERT_GT(png.size(), 512u * 1024) << "a file of several blocks";
    const std::string path = writeTempFile("noise.png", std::string(png.begin(), png.end()));
    const PngLimits limits{4096, kMaxImagePixels};

    std::uint64_t bytes_read = 0;
    const LoadResult whole =
        runReader([&](LoadProgress& progress) { return readTextureFile(path, limits, progress); }, false, &bytes_read);
    ASSERT_TRUE(whole.succeeded) << whole.reason;
    // The alpha bytes are noise as well, so the image is not opaque and keeps four channels; it
    // can be compared with the source pixels over their full length.
    EXPECT_EQ(0, std::memcmp(pixels.data(), whole.image.rgba.get(), pixels.size()));
    EXPECT_EQ(png.size(), bytes_read);

    std::uint64_t total = 0;
    // This run writes bytes_read anew, so the bounds below concern the cancelled load alone.
    const LoadResult cancelled = runReader(
        [&](LoadProgress& progress) { return readTextureFile(path, limits, progress); }, true, &bytes_read, &total);
    EXPECT_FALSE(cancelled.succeeded);
    EXPECT_GT(bytes_read, 0u);
    EXPECT_LE(bytes_read, 256u * 1024) << "one block";
    EXPECT_EQ(png.size(), total);
}

TEST(ObservedFileBuf, ByteAndBlockReadsSeeEveryByteOnceUntilTheObserverStopsThem) {
    const std::string path = writeTempFile("letters", "abcdefghij");
    RegularFile file;
    ASSERT_EQ(FileOpenStatus::Opened, file.open(path));
    std::vector<std::uint64_t> seen;
    // The observer is given the running total and answers whether reading may go on. It says no
    // once the total is 4, with six of the ten letters still unread.
    ObservedFileBuf observed(file, [&seen](std::uint64_t so_far) {
        seen.push_back(so_far);
        return so_far < 4;
    });
    std::istream stream(&observed);
    EXPECT_EQ('a', stream.get());
    // Peeking fetches b from the file without consuming it, which takes the total to 2. The block
    // read below must hand out that b first and fetch only c and d, so no byte is counted twice.
    EXPECT_EQ('b', stream.peek());
    char block[4] = {};
    stream.read(block, 3);
    EXPECT_EQ("bcd", std::string(block, 3));
    EXPECT_TRUE(observed.stopped()) << "the read that reached 4 bytes was the last";
    char rest[8] = {};
    // After the stop the stream behaves as if the file had ended, although e to j remain. The
    // observer is not asked again, so seen ends at 4.
    stream.read(rest, 8);
    EXPECT_EQ(0, stream.gcount());
    EXPECT_TRUE(stream.eof());
    EXPECT_EQ(std::vector<std::uint64_t>({1, 2, 4}), seen);
}

TEST(ReadAllObserved, ReadsInChunksAndStopsWhenTheObserverSaysSo) {
    const std::string path = writeTempFile("nine-megabytes", std::string(9u << 20, 'x'));
    for (const bool stop_at_first : {false, true}) {
        // Opened afresh in each pass, so both start at the first byte.
        RegularFile file;
        ASSERT_EQ(FileOpenStatus::Opened, file.open(path));
        std::vector<std::uint64_t> seen;
        std::vector<unsigned char> bytes;
        // The limit of 1 GiB is far above the file's 9 MiB, so the observer alone can end the
        // reading early.
        const FileReadStatus read = readAllObserved(file, bytes, std::size_t{1} << 30, [&](std::uint64_t so_far) {
            seen.push_back(so_far);
            return !stop_at_first;
        });
        if (stop_at_first) {
            EXPECT_EQ(FileReadStatus::Stopped, read);
            // The first chunk was read and reported, but a stopped read hands over nothing, so a
            // caller cannot mistake a part for the whole file.
            EXPECT_TRUE(bytes.empty());
            EXPECT_EQ(std::vector<std::uint64_t>{4u << 20}, seen);
        } else {
            EXPECT_EQ(FileReadStatus::Read, read);
            EXPECT_EQ(9u << 20, bytes.size());
            // Chunks are 4 MiB: 4, then 8, then 9 with a last chunk of 1 MiB. Reaching the end of
            // the file brings no further call.
            EXPECT_EQ((std::vector<std::uint64_t>{4u << 20, 8u << 20, 9u << 20}), seen);
        }
    }
}

} // namespace
