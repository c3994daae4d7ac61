// The loaders' fast paths against the straightforward ones on inputs big enough to take
// every fast path: loadObjMesh against tinyobj::LoadObj with a plain map de-duplication
// and fan, and the PNG decode and texture upload against lodepng_decode32. Same
// vertices, same indices in the same order, same pixels.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <lodepng.h>
#include <tiny_obj_loader.h>
#include <zlib.h>

#include "gl_test_context.h"
#include "gl/mesh.h"
#include "formats/png_decoder.h"
#include "gl/texture.h"
#include "png_fixtures.h"

namespace {

struct Geometry {
    std::vector<float> positions, texcoords, normals;
    std::vector<GLuint> indices;
};

// Every corner v/vt/vn, one vertex per distinct triple in order of first use, each face
// fanned from its first corner: the mesh as the editor defines it, built the plain way.
Geometry referenceGeometry(const std::string& path) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    Geometry out;
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), nullptr, false) || shapes.empty())
        return out;
    const tinyobj::mesh_t& mesh = shapes[0].mesh;
    std::map<std::tuple<int, int, int>, GLuint> vertexOf;
    std::size_t corner = 0;
    for (const unsigned char cornerCount : mesh.num_face_vertices) {
        std::vector<GLuint> face;
        for (unsigned k = 0; k < cornerCount; ++k, ++corner) {
            const tinyobj::index_t& index = mesh.indices[corner];
            const auto key = std::make_tuple(index.vertex_index, index.texcoord_index, index.normal_index);
            auto found = vertexOf.find(key);
            if (found == vertexOf.end()) {
                found = vertexOf.emplace(key, static_cast<GLuint>(vertexOf.size())).first;
                for (int c = 0; c < 3; ++c) out.positions.push_back(attrib.vertices[3 * index.vertex_index + c]);
                for (int c = 0; c < 2; ++c) out.texcoords.push_back(attrib.texcoords[2 * index.texcoord_index + c]);
                for (int c = 0; c < 3; ++c) out.normals.push_back(attrib.normals[3 * index.normal_index + c]);
            }
            face.push_back(found->second);
        }
        for (std::size_t k = 2; k < face.size(); ++k)
            out.indices.insert(out.indices.end(), {face[0], face[k - 1], face[k]});
    }
    return out;
}

// A bumpy grid of quads with a texture seam down one column, a band of triangles, a
// band of pentagons, and faces written with negative (relative) indices: thousands of
// vertices, each position shared by several corners.
std::string writeGridObj(int n) {
    std::string text;
    char line[160];
    const int side = n + 1;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            std::snprintf(line, sizeof(line), "v %.6f %.6f %.6f\n", x / double(n), y / double(n),
                          ((x * 7 + y * 3) % 11) * 0.01);
            text += line;
        }
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            std::snprintf(line, sizeof(line), "vt %.6f %.6f\n", x / double(n), y / double(n));
            text += line;
        }
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            std::snprintf(line, sizeof(line), "vn %.3f %.3f 1\n", (x % 5) * 0.1, (y % 3) * 0.1);
            text += line;
        }
    text += "vt 1 1\n";
    const int count = side * side, seam = count + 1, texcoordCount = count + 1;
    auto corner = [&](int v, int t, bool relative) {
        if (relative)
            std::snprintf(line, sizeof(line), " %d/%d/%d", v - count - 1, t - texcoordCount - 1, v - count - 1);
        else
            std::snprintf(line, sizeof(line), " %d/%d/%d", v, t, v);
        return std::string(line);
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * side + x + 1, b = a + 1, c = b + side, d = a + side;
            const int ta = x == n / 2 ? seam : a;
            const bool relative = (x + y) % 7 == 0;
            if (y % 4 == 1) {
                text += "f" + corner(a, ta, relative) + corner(b, b, relative) + corner(c, c, relative) + "\n";
                text += "f" + corner(a, ta, relative) + corner(c, c, relative) + corner(d, d, relative) + "\n";
            } else if (y % 4 == 2 && x + 1 < n) {
                // A pentagon over two cells' corners, then the rest of the second cell.
                text += "f" + corner(a, ta, relative) + corner(b, b, relative) + corner(b + 1, b + 1, relative) +
                        corner(c + 1, c + 1, relative) + corner(d, d, relative) + "\n";
                ++x;
            } else {
                text += "f" + corner(a, ta, relative) + corner(b, b, relative) + corner(c, c, relative) +
                        corner(d, d, relative) + "\n";
            }
        }
    return writeTempFile("equivalence-grid.obj", text);
}

TEST(LoadEquivalence, MeshMatchesLoadObjWithPlainDeduplicationAndFan) {
    sharedGlWindow();
    const std::string path = writeGridObj(120);
    const Geometry expected = referenceGeometry(path);
    ASSERT_GT(expected.indices.size(), 30000u);

    Mesh mesh = loadObjMesh(path);
    ASSERT_TRUE(mesh.texcoordsEnabled);
    ASSERT_TRUE(mesh.normalsEnabled);
    EXPECT_EQ(readBuffer<float>(mesh.vbo[0]), expected.positions);
    EXPECT_EQ(readBuffer<float>(mesh.vbo[1]), expected.texcoords);
    EXPECT_EQ(readBuffer<float>(mesh.vbo[2]), expected.normals);
    EXPECT_EQ(readBuffer<GLuint>(mesh.ebo), expected.indices);
    EXPECT_EQ(mesh.indexCount, expected.indices.size());
    mesh.release();
}

// Noise over gradients, so the image neither compresses to nothing nor repeats.
Bytes noisyPixels(unsigned width, unsigned height, unsigned channels, unsigned bytesPerChannel) {
    Bytes pixels(std::size_t(width) * height * channels * bytesPerChannel);
    unsigned seed = 99;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        pixels[i] = static_cast<unsigned char>((i / (channels * bytesPerChannel)) % width / 4 + (seed >> 16) % 32);
    }
    return pixels;
}

// Images of several megabytes decoded, in the colour types a user's textures come in,
// odd sizes among them.
TEST(LoadEquivalence, BigImagesDecodeAndUploadToTheSamePixelsAsLodePng) {
    sharedGlWindow();
    const std::vector<TestPng> images = {
        {1024, 1100, LCT_RGBA, 8, noisyPixels(1024, 1100, 4, 1), {}},
        {1201, 1003, LCT_RGB, 8, noisyPixels(1201, 1003, 3, 1), {}},
        {901, 1300, LCT_GREY, 16, noisyPixels(901, 1300, 1, 2), {}},
        {1000, 1000, LCT_RGBA, 8, noisyPixels(1000, 1000, 4, 1), {}, true},
    };
    for (std::size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        const TestPng& image = images[i];
        const Bytes file = encodePng(image);
        const std::string path = writeTempBytes("equivalence-" + std::to_string(i) + ".png", file);

        unsigned char* reference = nullptr;
        unsigned width = 0, height = 0;
        ASSERT_EQ(lodepng_decode32(&reference, &width, &height, file.data(), file.size()), 0u);
        const Bytes expected(reference, reference + std::size_t(width) * height * 4);
        std::free(reference);

        const DecodedPng decoded = decodePngFile(path, PngLimits{16384, kMaxImagePixels});
        ASSERT_EQ(decoded.status, PngStatus::Decoded);
        ASSERT_EQ(decoded.width, image.width);
        ASSERT_EQ(decoded.height, image.height);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), decoded.rgba.get()));

        Texture2D texture = loadTexture2D(path);
        ASSERT_NE(texture.id, 0u);
        Bytes texels(expected.size());
        glGetTextureImage(texture.id, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(texels.size()), texels.data());
        EXPECT_TRUE(texels == expected);
        texture.release();
    }
}

// Opaque 8-bit RGB stays RGB for the GL to complete, everything else becomes RGBA, and
// either way the pixels are LodePNG's; an RGB image with a colour key is not opaque.
TEST(LoadEquivalence, OpaqueRgbIsKeptAsRgbAndEveryOtherImageBecomesRgba) {
    sharedGlWindow();
    // Pixel (0, 0) is pure red, the colour the key below makes transparent.
    Bytes rgb = noisyPixels(7, 5, 3, 1);
    rgb[0] = 255, rgb[1] = 0, rgb[2] = 0;
    const Bytes plainRgb = encodePng({7, 5, LCT_RGB, 8, rgb, {}});
    const Bytes keyedRgb = withChunkAfterHeader(plainRgb, pngChunk("tRNS", {0, 255, 0, 0, 0, 0}));
    struct Case {
        const char* label;
        Bytes file;
        unsigned channels;
    };
    const std::vector<Case> cases = {
        {"8-bit RGB", plainRgb, 3},
        {"8-bit RGB with a colour key", keyedRgb, 4},
        {"16-bit RGB", encodePng({5, 3, LCT_RGB, 16, noisyPixels(5, 3, 3, 2), {}}), 4},
        {"RGBA", encodePng({5, 3, LCT_RGBA, 8, noisyPixels(5, 3, 4, 1), {}}), 4},
        {"grey", encodePng({5, 3, LCT_GREY, 8, noisyPixels(5, 3, 1, 1), {}}), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        unsigned char* reference = nullptr;
        unsigned width = 0, height = 0;
        ASSERT_EQ(lodepng_decode32(&reference, &width, &height, c.file.data(), c.file.size()), 0u);
        Bytes expected(reference, reference + std::size_t(width) * height * 4);
        std::free(reference);

        const DecodedPng decoded =
            decodePng(c.file.data(), c.file.size(), PngLimits{16384, kMaxImagePixels}, PngPixels::RgbWhenOpaque);
        ASSERT_EQ(decoded.status, PngStatus::Decoded);
        ASSERT_EQ(decoded.channels, c.channels);
        // Dropping every fourth byte of the reference gives the RGB it should hold.
        Bytes expectedDecoded;
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (c.channels == 4 || i % 4 != 3) expectedDecoded.push_back(expected[i]);
        EXPECT_TRUE(std::equal(expectedDecoded.begin(), expectedDecoded.end(), decoded.rgba.get()));

        Texture2D texture = loadTexture2D(writeTempBytes("layout.png", c.file));
        ASSERT_NE(texture.id, 0u);
        Bytes texels(expected.size());
        glGetTextureImage(texture.id, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(texels.size()), texels.data());
        EXPECT_EQ(texels, expected);
        texture.release();
    }
    // The upload leaves the unpack alignment as it found it.
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
}

// The decoder checks chunk checksums itself, faster than LodePNG does, and keeps from
// LodePNG every ancillary chunk the editor has no use for. A damaged critical chunk is
// refused; any ancillary chunk, damaged or not, leaves the pixels LodePNG makes of the
// file without it (tRNS, the one it uses, when sound: LodePNG's pixels with it).
TEST(LoadEquivalence, AncillaryChunksNeverRefuseAndDamagedCriticalOnesAlways) {
    const Bytes rgb = noisyPixels(6, 4, 3, 1);
    const Bytes valid = encodePng({6, 4, LCT_RGB, 8, rgb, {}});
    auto withBadChecksum = [](Bytes chunk) {
        chunk.back() ^= 0x01;
        return chunk;
    };
    auto findChunk = [](const Bytes& png, const char* type) {
        for (std::size_t at = 8; at + 8 <= png.size();) {
            const std::size_t length = std::size_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
            if (std::memcmp(&png[at + 4], type, 4) == 0) return at + 8 + length; // its checksum
            at += 12 + length;
        }
        return std::size_t{0};
    };
    auto lodepngPixels = [](const Bytes& file) {
        unsigned char* decoded = nullptr;
        unsigned width = 0, height = 0;
        if (lodepng_decode32(&decoded, &width, &height, file.data(), file.size()) != 0) return Bytes();
        Bytes pixels(decoded, decoded + std::size_t(width) * height * 4);
        std::free(decoded);
        return pixels;
    };
    const Bytes plain = lodepngPixels(valid);
    ASSERT_FALSE(plain.empty());
    struct Case {
        std::string label;
        Bytes file;
        Bytes pixels; // empty: refused
    };
    std::vector<Case> cases = {{"valid", valid, plain}};
    const std::vector<std::pair<std::string, Bytes>> chunks = {
        {"tEXt", {'k', 0, 'v'}},
        {"zTXt", {'k', 0, 0, 0x78, 0x9c, 3, 0, 0, 0, 0, 1}},
        {"iTXt", {'k', 0, 0, 0, 0, 0, 'v'}},
        {"bKGD", {0, 1, 0, 2, 0, 3}},
        {"tIME", {7, 200, 1, 1, 0, 0, 0}},
        {"pHYs", {0, 0, 0, 1, 0, 0, 0, 1, 0}},
        {"gAMA", {0, 0, 177, 143}},
        {"cHRM", Bytes(32, 1)},
        {"sRGB", {0}},
        {"sBIT", {8, 8, 8}},
        {"eXIf", {'M', 'M', 0, 42}},
        {"cICP", {1, 13, 0, 1}},
        {"abCd", {1, 2}},
        {"hIST", {0, 1}},
        // Wrong contents under a right checksum: LodePNG alone refuses these.
        {"gAMA", {0, 0, 177}},
        {"pHYs", {0, 0, 0, 1}},
        {"iCCP", {'p', 0, 0, 0x78, 0x9c, 0xff, 0xff}},
    };
    std::size_t lodepngRefuses = 0;
    for (const auto& [type, data] : chunks) {
        const Bytes good = withChunkAfterHeader(valid, pngChunk(type, data));
        lodepngRefuses += lodepngPixels(good).empty() ? 1 : 0;
        cases.push_back({type + " with a good checksum", good, plain});
        cases.push_back(
            {type + " with a bad checksum", withChunkAfterHeader(valid, withBadChecksum(pngChunk(type, data))), plain});
    }
    EXPECT_GE(lodepngRefuses, 3u) << "the table holds chunks LodePNG alone would refuse";
    // The first pixel's colour as the key: that pixel turns transparent.
    const Bytes keyed = withChunkAfterHeader(valid, pngChunk("tRNS", {0, rgb[0], 0, rgb[1], 0, rgb[2]}));
    ASSERT_EQ(0, lodepngPixels(keyed)[3]);
    cases.push_back({"tRNS with a good checksum", keyed, lodepngPixels(keyed)});
    cases.push_back({"tRNS with a bad checksum",
                     withChunkAfterHeader(valid, withBadChecksum(pngChunk("tRNS", {0, 1, 0, 2, 0, 3}))), plain});
    cases.push_back(
        {"tRNS of a grey key in an RGB image", withChunkAfterHeader(valid, pngChunk("tRNS", {0, 1})), plain});
    cases.push_back({"PLTE with a good checksum", withChunkAfterHeader(valid, pngChunk("PLTE", {1, 2, 3})), plain});
    cases.push_back(
        {"PLTE with a bad checksum", withChunkAfterHeader(valid, withBadChecksum(pngChunk("PLTE", {1, 2, 3}))), {}});
    cases.push_back({"an unknown critical chunk", withChunkAfterHeader(valid, pngChunk("ABCD", {1})), {}});
    for (const char* type : {"IDAT", "IEND"}) {
        Bytes file = valid;
        const std::size_t checksum = findChunk(file, type);
        ASSERT_NE(checksum, 0u) << type;
        file[checksum + 3] ^= 0x01;
        cases.push_back({std::string(type) + " with a bad checksum", file, {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const DecodedPng decoded = decodePng(c.file.data(), c.file.size(), PngLimits{16384, kMaxImagePixels});
        ASSERT_EQ(decoded.status, c.pixels.empty() ? PngStatus::Corrupt : PngStatus::Decoded);
        if (!c.pixels.empty()) {
            EXPECT_TRUE(std::equal(c.pixels.begin(), c.pixels.end(), decoded.rgba.get()));
        }
    }
}

// The image data is inflated in one call by another inflater than LodePNG's; damaged
// data must be refused, and sound data decoded, exactly as LodePNG does it alone.
TEST(LoadEquivalence, DamagedImageDataIsRefusedExactlyAsLodePngRefusesIt) {
    // A 4 x 3 RGB image: three scanlines of a filter byte and twelve colour bytes.
    Bytes scanlines;
    for (int row = 0; row < 3; ++row) {
        scanlines.push_back(static_cast<unsigned char>(row)); // filters none, sub, up
        for (int i = 0; i < 12; ++i) scanlines.push_back(static_cast<unsigned char>(row * 40 + i * 17));
    }
    auto image = [](const std::vector<Bytes>& idats) {
        std::vector<Bytes> parts = {pngSignature(), ihdrChunk(4, 3, 8, 2)};
        for (const Bytes& idat : idats) parts.push_back(pngChunk("IDAT", idat));
        parts.push_back(pngChunk("IEND", {}));
        return concat(parts);
    };
    auto changed = [](Bytes bytes, std::size_t at, unsigned char mask) {
        bytes[at] ^= mask;
        return bytes;
    };
    const Bytes stream = zlibCompress(scanlines);
    Bytes longer = scanlines, shorter = scanlines;
    longer.insert(longer.end(), 13, 7);
    shorter.resize(shorter.size() - 13);
    Bytes stored(compressBound(static_cast<uLong>(scanlines.size())));
    uLongf storedSize = static_cast<uLongf>(stored.size());
    ASSERT_EQ(compress2(stored.data(), &storedSize, scanlines.data(), static_cast<uLong>(scanlines.size()), 0), Z_OK);
    stored.resize(storedSize);

    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"sound", image({stream})},
        {"split over three IDAT chunks",
         image({Bytes(stream.begin(), stream.begin() + 3), Bytes(stream.begin() + 3, stream.end() - 5),
                Bytes(stream.end() - 5, stream.end())})},
        {"stored blocks", image({stored})},
        {"cut short", image({Bytes(stream.begin(), stream.end() - 6)})},
        {"only the zlib header", image({Bytes(stream.begin(), stream.begin() + 2)})},
        {"wrong checksum", image({changed(stream, stream.size() - 1, 0x01)})},
        {"damaged header", image({changed(stream, 0, 0x20)})},
        {"damaged block", image({changed(stream, 3, 0xff)})},
        {"a row too many", image({zlibCompress(longer)})},
        {"a row too few", image({zlibCompress(shorter)})},
        {"no image data", image({})},
    };
    std::size_t refused = 0;
    for (const auto& [label, file] : cases) {
        SCOPED_TRACE(label);
        unsigned char* reference = nullptr;
        unsigned width = 0, height = 0;
        const bool lodepngAccepts = lodepng_decode32(&reference, &width, &height, file.data(), file.size()) == 0;
        const Bytes expected = lodepngAccepts ? Bytes(reference, reference + 4 * 3 * 4) : Bytes();
        std::free(reference);
        const DecodedPng decoded = decodePng(file.data(), file.size(), PngLimits{16384, kMaxImagePixels});
        ASSERT_EQ(decoded.status, lodepngAccepts ? PngStatus::Decoded : PngStatus::Corrupt);
        if (lodepngAccepts)
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), decoded.rgba.get()));
        else
            ++refused;
    }
    EXPECT_GE(refused, 6u);
}

} // namespace
