// PNG decoding without GL: every colour type against LodePNG's own decoder, and every way
// a file is refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "temp_file.h"
#include "formats/png_decoder.h"
#include "png_fixtures.h"

namespace {

const PngLimits kLimits{16384, kMaxImagePixels};

// Deterministic bytes that exercise every filter type the encoder may pick.
Bytes noise(std::size_t size, unsigned seed) {
    Bytes bytes(size);
    for (unsigned char& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(seed >> 16);
    }
    return bytes;
}

TestPng noisyImage(unsigned width, unsigned height, LodePNGColorType type, unsigned depth, bool interlaced) {
    LodePNGColorMode mode = lodepng_color_mode_make(type, depth);
    TestPng png{width, height,    type, depth, noise(lodepng_get_raw_size(width, height, &mode), width * 31 + depth),
                {},    interlaced};
    if (type == LCT_PALETTE) png.palette = noise(4u << std::min(depth, 8u), depth);
    return png;
}

// What LodePNG's own decoder, with its own inflate, makes of the same bytes.
Bytes referenceRgba(const Bytes& png) {
    unsigned char* out = nullptr;
    unsigned width = 0;
    unsigned height = 0;
    if (lodepng_decode32(&out, &width, &height, png.data(), png.size()) != 0) return {};
    Bytes rgba(out, out + std::size_t{width} * height * 4);
    std::free(out);
    return rgba;
}

Bytes rgbaOf(const DecodedPng& image) {
    if (!image.rgba) return {};
    return Bytes(image.rgba.get(), image.rgba.get() + std::size_t{image.width} * image.height * 4);
}

TEST(PngDecoder, DecodesEveryColourTypeAndDepthToRgbaAsLodePngDoes) {
    struct Case {
        LodePNGColorType type;
        unsigned depth;
    } cases[] = {
        {LCT_GREY, 1},    {LCT_GREY, 2}, {LCT_GREY, 4},    {LCT_GREY, 8},       {LCT_GREY, 16},
        {LCT_RGB, 8},     {LCT_RGB, 16}, {LCT_PALETTE, 1}, {LCT_PALETTE, 2},    {LCT_PALETTE, 4},
        {LCT_PALETTE, 8}, {LCT_RGBA, 8}, {LCT_RGBA, 16},   {LCT_GREY_ALPHA, 8}, {LCT_GREY_ALPHA, 16},
    };
    // Odd sizes catch row padding of sub-byte pixels; interlacing has seven passes, some
    // of them empty for tiny images.
    const unsigned sizes[][2] = {{1, 1}, {13, 7}, {3, 5}, {64, 33}};
    for (const Case& c : cases) {
        for (const auto& size : sizes) {
            for (bool interlaced : {false, true}) {
                SCOPED_TRACE(testing::Message() << "colour type " << c.type << ", depth " << c.depth << ", " << size[0]
                                                << "x" << size[1] << (interlaced ? ", interlaced" : ""));
                const Bytes png = encodePng(noisyImage(size[0], size[1], c.type, c.depth, interlaced));
                const DecodedPng image = decodePng(png.data(), png.size(), kLimits);
                ASSERT_EQ(PngStatus::Decoded, image.status);
                EXPECT_EQ(size[0], image.width);
                EXPECT_EQ(size[1], image.height);
                EXPECT_EQ(referenceRgba(png), rgbaOf(image));
            }
        }
    }
}

// An 8-bit RGB (colour type 2) or RGBA (6) image whose rows carry the given filter
// types over noise: any bytes are a valid filtered scanline, so every filter can be put
// on every row whatever an encoder would pick. The image data is split into chunks of
// idat_piece bytes (0: one chunk).
Bytes imageWithFilters(unsigned width, unsigned colour_type, const Bytes& filters, unsigned seed,
                       std::size_t idat_piece = 0, const Bytes& before_data = {}) {
    const std::size_t row_bytes = std::size_t{width} * (colour_type == 6 ? 4 : 3);
    const Bytes pixels = noise(row_bytes * filters.size(), seed);
    Bytes scanlines;
    for (std::size_t y = 0; y < filters.size(); ++y) {
        scanlines.push_back(filters[y]);
        scanlines.insert(scanlines.end(), pixels.begin() + y * row_bytes, pixels.begin() + (y + 1) * row_bytes);
    }
    const Bytes data = zlibCompress(scanlines);
    const std::size_t piece = idat_piece == 0 ? data.size() : idat_piece;
    std::vector<Bytes> parts = {pngSignature(), ihdrChunk(width, static_cast<unsigned>(filters.size()), 8, colour_type),
                                before_data};
    for (std::size_t at = 0; at < data.size(); at += piece)
        parts.push_back(pngChunk("IDAT", Bytes(data.begin() + at, data.begin() + std::min(data.size(), at + piece))));
    parts.push_back(pngChunk("IEND", {}));
    return concat(parts);
}

// LodePNG's plain decode of the same bytes into the given colour type, 8 bits a channel.
Bytes plainDecode(const Bytes& png, LodePNGColorType type) {
    unsigned char* out = nullptr;
    unsigned width = 0;
    unsigned height = 0;
    if (lodepng_decode_memory(&out, &width, &height, png.data(), png.size(), type, 8) != 0) return {};
    Bytes pixels(out, out + std::size_t{width} * height * (type == LCT_RGBA ? 4 : 3));
    std::free(out);
    return pixels;
}

Bytes pixelsOf(const DecodedPng& image) {
    if (!image.rgba) return {};
    return Bytes(image.rgba.get(), image.rgba.get() + std::size_t{image.width} * image.height * image.channels);
}

// Every filter alone from the first row (which has no row above), and every filter after
// every other, on widths of one to nine pixels.
TEST(PngDecoder, EveryFilterOnEveryRowDecodesAsLodePngDoes) {
    std::vector<Bytes> row_filters;
    for (unsigned char filter = 0; filter <= 4; ++filter) row_filters.push_back(Bytes(4, filter));
    Bytes every_pair;
    for (unsigned char above = 0; above <= 4; ++above) {
        for (unsigned char below = 0; below <= 4; ++below) every_pair.insert(every_pair.end(), {above, below});
    }
    row_filters.push_back(every_pair);
    for (unsigned colour_type : {2u, 6u}) {
        for (unsigned width : {1u, 2u, 3u, 7u, 9u}) {
            for (std::size_t mix = 0; mix < row_filters.size(); ++mix) {
                SCOPED_TRACE(testing::Message() << "colour type " << colour_type << ", width " << width << ", filters "
                                                << (mix < 5 ? "all " + std::to_string(mix) : "every pair"));
                const Bytes png = imageWithFilters(width, colour_type, row_filters[mix], width * 7 + mix);
                const Bytes rgba = plainDecode(png, LCT_RGBA);
                ASSERT_FALSE(rgba.empty());
                const DecodedPng image = decodePng(png.data(), png.size(), kLimits);
                ASSERT_EQ(PngStatus::Decoded, image.status);
                EXPECT_EQ(4u, image.channels);
                EXPECT_EQ(rgba, pixelsOf(image));
                const DecodedPng kept = decodePng(png.data(), png.size(), kLimits, PngPixels::RgbWhenOpaque);
                ASSERT_EQ(PngStatus::Decoded, kept.status);
                EXPECT_EQ(colour_type == 2 ? 3u : 4u, kept.channels);
                EXPECT_EQ(plainDecode(png, colour_type == 2 ? LCT_RGB : LCT_RGBA), pixelsOf(kept));
            }
        }
    }
}

// The PNG with chunk put just before its IEND.
Bytes keyAfterImageData(const Bytes& png, const Bytes& chunk) {
    const Bytes end = pngChunk("IEND", {});
    Bytes moved(png.begin(), png.end() - static_cast<std::ptrdiff_t>(end.size()));
    moved.insert(moved.end(), chunk.begin(), chunk.end());
    moved.insert(moved.end(), end.begin(), end.end());
    return moved;
}

// The image data arrives in pieces: chunks of a byte or a few (a row completes across
// several, the zlib header is split), and a file read a block at a time whose rows cross
// the blocks. An RGB colour key turns the pixels it names transparent.
TEST(PngDecoder, ImageDataInPiecesAndAColourKeyDecodeAsLodePngDoes) {
    Bytes filters;
    for (int i = 0; i < 60; ++i) filters.push_back(static_cast<unsigned char>((i * 3 + i / 5) % 5));
    Bytes keyed_filters(6, 0);
    Bytes key_colour = noise(3, 5 * 7 + 1); // the first pixel of the noise imageWithFilters makes
    const Bytes key = {0, key_colour[0], 0, key_colour[1], 0, key_colour[2]};
    const struct {
        const char* name;
        Bytes png;
    } cases[] = {
        {"one-byte chunks, RGBA", imageWithFilters(7, 6, filters, 3, 1)},
        {"five-byte chunks, RGB", imageWithFilters(9, 2, filters, 4, 5)},
        {"rows across file blocks, RGB", imageWithFilters(2001, 2, filters, 5, 8192)},
        {"rows across file blocks, RGBA", imageWithFilters(1500, 6, filters, 6, 100000)},
        {"an RGB colour key", imageWithFilters(5, 2, keyed_filters, 5 * 7 + 1, 0, pngChunk("tRNS", key))},
        {"an RGB colour key after the image data",
         keyAfterImageData(imageWithFilters(5, 2, keyed_filters, 5 * 7 + 1), pngChunk("tRNS", key))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes rgba = plainDecode(c.png, LCT_RGBA);
        ASSERT_FALSE(rgba.empty());
        const std::string path = writeTempBytes("pieces.png", c.png);
        for (PngPixels pixels : {PngPixels::Rgba, PngPixels::RgbWhenOpaque}) {
            const DecodedPng from_memory = decodePng(c.png.data(), c.png.size(), kLimits, pixels);
            const DecodedPng from_file = decodePngFile(path, kLimits, pixels);
            ASSERT_EQ(PngStatus::Decoded, from_memory.status);
            ASSERT_EQ(PngStatus::Decoded, from_file.status);
            const Bytes expected = from_memory.channels == 4 ? rgba : plainDecode(c.png, LCT_RGB);
            EXPECT_EQ(expected, pixelsOf(from_memory));
            EXPECT_EQ(expected, pixelsOf(from_file));
        }
    }
    const DecodedPng keyed = decodePng(cases[4].png.data(), cases[4].png.size(), kLimits, PngPixels::RgbWhenOpaque);
    EXPECT_EQ(4u, keyed.channels) << "transparency needs RGBA";
    EXPECT_EQ(0, keyed.rgba.get()[3]) << "the keyed first pixel is transparent";
}

// An image of 16 MB or more has its scanlines undone on a thread of its own while the
// decode inflates the next ones: the same pixels, and a filter PNG does not have, far
// into the image, still refuses it.
TEST(PngDecoder, ABigImageIsUndoneOnAThreadOfItsOwnAsLodePngDoes) {
    Bytes filters;
    for (int i = 0; i < 2731; ++i) filters.push_back(static_cast<unsigned char>((i * 3 + i / 7) % 5));
    const Bytes png = imageWithFilters(2048, 2, filters, 11, 65536);
    ASSERT_GE(std::size_t{2048} * 3 * filters.size(), std::size_t{16} << 20) << "too small for the worker";
    const Bytes expected = plainDecode(png, LCT_RGB);
    ASSERT_FALSE(expected.empty());
    const DecodedPng from_memory = decodePng(png.data(), png.size(), kLimits, PngPixels::RgbWhenOpaque);
    const DecodedPng from_file = decodePngFile(writeTempBytes("big.png", png), kLimits, PngPixels::RgbWhenOpaque);
    ASSERT_EQ(PngStatus::Decoded, from_memory.status);
    ASSERT_EQ(PngStatus::Decoded, from_file.status);
    EXPECT_EQ(expected, pixelsOf(from_memory)) << "undone on the worker from memory";
    EXPECT_EQ(expected, pixelsOf(from_file)) << "undone on the worker from a file";

    filters[2500] = 7;
    const Bytes bad_filter = imageWithFilters(2048, 2, filters, 11, 65536);
    EXPECT_EQ(PngStatus::Corrupt,
              decodePng(bad_filter.data(), bad_filter.size(), kLimits, PngPixels::RgbWhenOpaque).status)
        << "a filter type 7 in row 2500";
}

// The zlib stream around the image data, of an image the editor decodes itself (8-bit
// RGB and RGBA): its header and its checksum are judged as LodePNG's own inflate judges
// them (but for bytes after the stream, which are left unread, as before), from memory
// and from a file, into either form.
TEST(PngDecoder, TheImageDataStreamsHeaderAndChecksumAreJudgedAsLodePngJudgesThem) {
    Bytes scanlines;
    const Bytes pixels = noise(6 * 3 * 4, 9);
    for (int y = 0; y < 4; ++y) {
        scanlines.push_back(static_cast<unsigned char>(y % 5));
        scanlines.insert(scanlines.end(), pixels.begin() + y * 18, pixels.begin() + (y + 1) * 18);
    }
    const Bytes sound = zlibCompress(scanlines);
    // A header of these two bytes, its check bits made right unless told otherwise.
    auto with_header = [&](unsigned cmf, unsigned flg, bool fix_check) {
        Bytes stream = sound;
        if (fix_check) flg = (flg & 0xE0) | (31 - (cmf * 256 + (flg & 0xE0)) % 31) % 31;
        stream[0] = static_cast<unsigned char>(cmf);
        stream[1] = static_cast<unsigned char>(flg);
        return stream;
    };
    Bytes bad_checksum = sound;
    bad_checksum.back() ^= 0x01;
    Bytes cut_checksum(sound.begin(), sound.end() - 2);
    Bytes trailing = sound;
    trailing.insert(trailing.end(), {1, 2, 3});
    const struct {
        const char* name;
        Bytes stream;
        bool decodes;
        bool lodepng_too; // LodePNG alone decodes it as well
    } cases[] = {
        {"as written", sound, true, true},
        {"a wrong checksum", bad_checksum, false, false},
        {"a checksum cut short", cut_checksum, false, false},
        // LodePNG takes the last four bytes of the image data for the checksum.
        {"bytes after the checksum", trailing, true, false},
        {"a window of 256 bytes", with_header(0x08, 0, true), true, true},
        {"a window past 32 KiB", with_header(0x88, 0, true), false, false},
        {"not deflate", with_header(0x77, 0, true), false, false},
        {"a preset dictionary", with_header(0x78, 0x20, true), false, false},
        {"wrong check bits", with_header(0x78, 0x9d, false), false, false},
    };
    auto image_of = [](const Bytes& stream) {
        return concat({pngSignature(), ihdrChunk(6, 4, 8, 2),
                       pngChunk("IDAT", Bytes(stream.begin(), stream.begin() + 3)),
                       pngChunk("IDAT", Bytes(stream.begin() + 3, stream.end())), pngChunk("IEND", {})});
    };
    const Bytes plain_png = image_of(sound);
    for (const auto& c : cases) {
        const Bytes png = image_of(c.stream);
        ASSERT_EQ(c.lodepng_too, !plainDecode(png, LCT_RGBA).empty()) << c.name << ": the fixture is not what it says";
        const std::string path = writeTempBytes("stream.png", png);
        for (PngPixels form : {PngPixels::Rgba, PngPixels::RgbWhenOpaque}) {
            for (const DecodedPng& image :
                 {decodePng(png.data(), png.size(), kLimits, form), decodePngFile(path, kLimits, form)}) {
                EXPECT_EQ(c.decodes ? PngStatus::Decoded : PngStatus::Corrupt, image.status) << c.name;
                if (c.decodes) {
                    EXPECT_EQ(plainDecode(plain_png, image.channels == 4 ? LCT_RGBA : LCT_RGB), pixelsOf(image))
                        << c.name;
                }
            }
        }
    }
}

// data as zlib's deflate makes it at this level and strategy: stored blocks at level 0,
// fixed codes with Z_FIXED, runs of one byte with Z_RLE.
Bytes deflateWith(const Bytes& data, int level, int strategy) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, 15, 8, strategy) != Z_OK) return {};
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<unsigned char*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return done ? out : Bytes();
}

// An 8-bit RGB or RGBA image of this zlib stream, in IDAT chunks of the given sizes, the
// last size repeated to the end of the stream.
Bytes imageOfStream(unsigned width, unsigned height, unsigned colour_type, const Bytes& stream,
                    const std::vector<std::size_t>& pieces) {
    std::vector<Bytes> parts = {pngSignature(), ihdrChunk(width, height, 8, colour_type)};
    std::size_t at = 0;
    for (std::size_t i = 0; at < stream.size(); ++i) {
        const std::size_t piece = std::min(pieces[std::min(i, pieces.size() - 1)], stream.size() - at);
        parts.push_back(pngChunk("IDAT", Bytes(stream.begin() + at, stream.begin() + at + piece)));
        at += piece;
    }
    parts.push_back(pngChunk("IEND", {}));
    return concat(parts);
}

// Image data that compresses, in every kind of deflate block, handed over in pieces of
// every size: the inflate carries a match, a stored block and the checksum after the
// data across pieces of input and across the rooms it inflates into (a scanline when an
// RGB image is widened, a buffer of rows otherwise, the worker's buffers for a big image).
TEST(PngDecoder, CompressedImageDataInEveryKindOfBlockAndPieceDecodesAsLodePngDoes) {
    struct Image {
        const char* name;
        unsigned width, height;
        Bytes (*row)(std::size_t y, std::size_t row_bytes); // a filter byte, then the row
    };
    const Image images[] = {
        {"one colour", 301, 40,
         [](std::size_t, std::size_t n) {
             return concat({{0}, Bytes(n, 77)});
         }},
        {"a row repeated", 301, 40,
         [](std::size_t y, std::size_t n) {
             return concat({{static_cast<unsigned char>(y == 0 ? 0 : 2)}, y == 0 ? noise(n, 5) : Bytes(n, 0)});
         }},
        {"a gradient with noise", 301, 40,
         [](std::size_t y, std::size_t n) {
             Bytes row = noise(n, static_cast<unsigned>(y) + 3);
             for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<unsigned char>((i / 7 + y) % 240 + row[i] % 16);
             return concat({{static_cast<unsigned char>(y % 5)}, row});
         }},
    };
    const struct {
        const char* name;
        int level, strategy;
    } compressions[] = {
        {"stored", 0, Z_DEFAULT_STRATEGY},
        {"fixed codes", 1, Z_FIXED},
        {"dynamic codes", 9, Z_DEFAULT_STRATEGY},
        {"runs", 6, Z_RLE},
    };
    const struct {
        const char* name;
        std::vector<std::size_t> pieces; // the last repeated
    } piecings[] = {
        {"one chunk", {SIZE_MAX}},
        {"chunks of a byte", {1}},
        {"chunks of 13 bytes", {13}},
        {"chunks of 4096 bytes", {4096}},
    };
    for (const Image& image : images) {
        for (unsigned colour_type : {2u, 6u}) {
            const std::size_t row_bytes = std::size_t{image.width} * (colour_type == 6 ? 4 : 3);
            Bytes scanlines;
            for (std::size_t y = 0; y < image.height; ++y) {
                const Bytes row = image.row(y, row_bytes);
                scanlines.insert(scanlines.end(), row.begin(), row.end());
            }
            for (const auto& compression : compressions) {
                const Bytes stream = deflateWith(scanlines, compression.level, compression.strategy);
                ASSERT_FALSE(stream.empty());
                // The checksum in a chunk of its own, and split over two with the stream's last byte.
                const std::size_t data_bytes = stream.size() - 4;
                std::vector<std::vector<std::size_t>> cuts = {{data_bytes, 4}, {data_bytes - 1, 3, 2}};
                for (const auto& piecing : piecings) cuts.push_back(piecing.pieces);
                for (std::size_t cut = 0; cut < cuts.size(); ++cut) {
                    SCOPED_TRACE(testing::Message()
                                 << image.name << ", colour type " << colour_type << ", " << compression.name << ", "
                                 << (cut == 0   ? "the checksum in a chunk of its own"
                                     : cut == 1 ? "the checksum split with the last byte of the data"
                                                : piecings[cut - 2].name));
                    const Bytes png = imageOfStream(image.width, image.height, colour_type, stream, cuts[cut]);
                    const std::string path = writeTempBytes("compressed.png", png);
                    for (PngPixels form : {PngPixels::Rgba, PngPixels::RgbWhenOpaque}) {
                        for (const DecodedPng& decoded :
                             {decodePng(png.data(), png.size(), kLimits, form), decodePngFile(path, kLimits, form)}) {
                            ASSERT_EQ(PngStatus::Decoded, decoded.status);
                            const Bytes expected = plainDecode(png, decoded.channels == 4 ? LCT_RGBA : LCT_RGB);
                            ASSERT_FALSE(expected.empty());
                            EXPECT_EQ(expected, pixelsOf(decoded));
                        }
                    }
                }
            }
        }
    }
    // Big enough for the worker, which undoes the rows of each buffer the inflate filled.
    Bytes scanlines;
    const std::size_t row_bytes = 2048 * 3;
    for (std::size_t y = 0; y < 2731; ++y) {
        scanlines.push_back(static_cast<unsigned char>(y % 5));
        for (std::size_t i = 0; i < row_bytes; ++i)
            scanlines.push_back(static_cast<unsigned char>((i / 9 + y / 3) % 7));
    }
    ASSERT_GE(scanlines.size(), std::size_t{16} << 20) << "too small for the worker";
    const Bytes png = imageOfStream(2048, 2731, 2, deflateWith(scanlines, 1, Z_DEFAULT_STRATEGY), {65536});
    const Bytes expected = plainDecode(png, LCT_RGB);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected, pixelsOf(decodePng(png.data(), png.size(), kLimits, PngPixels::RgbWhenOpaque)))
        << "a big compressible image, undone on the worker";
    EXPECT_EQ(expected,
              pixelsOf(decodePngFile(writeTempBytes("big-compressed.png", png), kLimits, PngPixels::RgbWhenOpaque)))
        << "a big compressible image from a file, undone on the worker";
}

// Writes a deflate stream's bits, the first in the lowest bit of a byte as deflate orders
// them.
class DeflateBits {
public:
    void bits(unsigned value, int count) {
        for (int i = 0; i < count; ++i, ++used_) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            bytes_.back() = static_cast<unsigned char>(bytes_.back() | ((value >> i) & 1u) << (used_ % 8));
        }
    }
    // A Huffman code goes in from its highest bit.
    void code(unsigned value, int length) {
        for (int i = length - 1; i >= 0; --i) bits(value >> i, 1);
    }
    // A literal or length symbol of the fixed codes.
    void symbol(unsigned value) {
        if (value < 144)
            code(0x30 + value, 8);
        else if (value < 256)
            code(0x190 + value - 144, 9);
        else if (value < 280)
            code(value - 256, 7);
        else
            code(0xc0 + value - 280, 8);
    }
    void distance(unsigned code_value) { code(code_value, 5); }
    void toByte() { used_ = (used_ + 7) / 8 * 8; }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    int used_ = 0;
};

// Image data whose deflate blocks are broken inside, under right chunk checksums and a
// right zlib header and checksum: refused as damaged, as LodePNG refuses it, from memory
// and from a file, into either form; each beside a sound stream made the same way. The
// image is one RGB pixel, (10, 20, 30): its scanline is a filter byte and three.
TEST(PngDecoder, ImageDataBrokenInsideItsDeflateBlocksIsRefusedAsLodePngRefusesIt) {
    const Bytes scanline = {0, 10, 20, 30};
    auto fixed_block = [](const std::vector<unsigned>& symbols) {
        DeflateBits out;
        out.bits(1, 1); // the last block
        out.bits(1, 2); // fixed codes
        for (unsigned symbol : symbols) {
            if (symbol >= 1000)
                out.distance(symbol - 1000);
            else
                out.symbol(symbol);
        }
        return out.bytes();
    };
    auto stored_block = [&](std::uint16_t length, std::uint16_t check) {
        DeflateBits out;
        out.bits(1, 1);
        out.bits(0, 2);
        out.toByte();
        out.bits(length, 16);
        out.bits(check, 16);
        for (unsigned char byte : scanline) out.bits(byte, 8);
        return out.bytes();
    };
    // A block of its own codes: each of the literals given a code of three bits (eight
    // make a complete code, fewer leave codes that stand for nothing), the end code too,
    // and one distance code of one bit.
    auto dynamic_block = [](const std::vector<unsigned>& coded, const std::vector<unsigned>& symbols) {
        DeflateBits out;
        out.bits(1, 1);
        out.bits(2, 2);
        out.bits(0, 5);  // 257 literal and length codes
        out.bits(0, 5);  // one distance code
        out.bits(14, 4); // 18 code length codes, in deflate's order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1
        const int order_lengths[18] = {0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2};
        for (int length : order_lengths) out.bits(static_cast<unsigned>(length), 3);
        // The code length codes: 0 -> 00, 1 -> 01, 3 -> 10, 18 (a run of 11 to 138 zeros) -> 11.
        std::vector<int> lengths(257, 0);
        for (unsigned symbol : coded) lengths[symbol] = 3;
        for (std::size_t at = 0; at < lengths.size();) {
            std::size_t run = 0;
            while (at + run < lengths.size() && lengths[at + run] == 0 && run < 138) ++run;
            if (run >= 11) {
                out.code(3, 2);
                out.bits(static_cast<unsigned>(run - 11), 7);
                at += run;
            } else {
                out.code(lengths[at] == 0 ? 0 : 2, 2);
                ++at;
            }
        }
        out.code(1, 2); // the distance code's length: 1
        for (unsigned symbol : symbols) {
            const auto rank = std::find(coded.begin(), coded.end(), symbol) - coded.begin();
            out.code(static_cast<unsigned>(rank), 3);
        }
        return out.bytes();
    };
    DeflateBits reserved;
    reserved.bits(1, 1);
    reserved.bits(3, 2);
    // A zlib stream of these deflate bytes, with the checksum of the sound scanline.
    auto zlib_of = [&](const Bytes& deflate) {
        const uLong adler = adler32(adler32(0, nullptr, 0), scanline.data(), static_cast<uInt>(scanline.size()));
        return concat({{0x78, 0x01},
                       deflate,
                       {static_cast<unsigned char>(adler >> 24), static_cast<unsigned char>(adler >> 16),
                        static_cast<unsigned char>(adler >> 8), static_cast<unsigned char>(adler)}});
    };
    const unsigned kEnd = 256, kLength3 = 257, kDistance = 1000;
    const struct {
        const char* name;
        Bytes deflate;
        bool decodes;
        bool lodepng_too; // LodePNG alone decodes it as well
    } cases[] = {
        {"fixed codes, sound", fixed_block({0, 10, 20, 30, kEnd}), true, true},
        {"a match before the first byte", fixed_block({0, kLength3, kDistance + 1, kEnd}), false, false},
        {"a distance code deflate has not", fixed_block({0, 10, kLength3, kDistance + 30, kEnd}), false, false},
        {"a length code deflate has not", fixed_block({0, 286, kEnd}), false, false},
        {"a byte short of the scanline", fixed_block({0, 10, 20, kEnd}), false, false},
        {"a byte past the scanline", fixed_block({0, 10, 20, 30, 40, kEnd}), false, false},
        {"a stored block, sound", stored_block(4, 0xfffb), true, true},
        {"a stored block failing its length check", stored_block(4, 0xfffa), false, false},
        {"a block of the reserved type", reserved.bytes(), false, false},
        {"codes of its own, sound", dynamic_block({0, 10, 20, 30, 40, 50, 60, 256}, {0, 10, 20, 30, 256}), true, true},
        // igzip takes a code with codes standing for nothing (no encoder writes one) as
        // long as the data uses none of them; LodePNG refuses it, as zlib does.
        {"codes of its own, some standing for nothing", dynamic_block({0, 10, 20, 30, 256}, {0, 10, 20, 30, 256}), true,
         false},
        {"codes of its own, more than there are",
         dynamic_block({0, 10, 20, 30, 40, 50, 60, 70, 256}, {0, 10, 20, 30, 256}), false, false},
    };
    for (const auto& c : cases) {
        const Bytes png = imageOfStream(1, 1, 2, zlib_of(c.deflate), {SIZE_MAX});
        ASSERT_EQ(c.lodepng_too, !plainDecode(png, LCT_RGB).empty()) << c.name << ": the fixture is not what it says";
        const std::string path = writeTempBytes("broken-deflate.png", png);
        for (PngPixels form : {PngPixels::Rgba, PngPixels::RgbWhenOpaque}) {
            for (const DecodedPng& image :
                 {decodePng(png.data(), png.size(), kLimits, form), decodePngFile(path, kLimits, form)}) {
                EXPECT_EQ(c.decodes ? PngStatus::Decoded : PngStatus::Corrupt, image.status) << c.name;
                EXPECT_EQ(nullptr, image.damage) << c.name << ": no chunk is damaged";
                if (c.decodes) {
                    EXPECT_EQ(image.channels == 4 ? Bytes({10, 20, 30, 255}) : Bytes({10, 20, 30}), pixelsOf(image))
                        << c.name;
                }
            }
        }
    }
}

// ICC profiles are compressed too; their stream goes through the same inflate, which must
// not mistake it for the image data.
TEST(PngDecoder, ImageWithACompressedProfileStillDecodes) {
    const Bytes png = encodePng(noisyImage(17, 9, LCT_RGB, 8, false));
    Bytes profile_chunk = {'p', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0};
    const Bytes profile = zlibCompress(noise(200000, 7));
    profile_chunk.insert(profile_chunk.end(), profile.begin(), profile.end());
    const Bytes with_profile = withChunkAfterHeader(png, pngChunk("iCCP", profile_chunk));

    const DecodedPng image = decodePng(with_profile.data(), with_profile.size(), kLimits);
    ASSERT_EQ(PngStatus::Decoded, image.status);
    EXPECT_EQ(referenceRgba(png), rgbaOf(image));
}

// Recomputes the checksum of the chunk starting at offset, after its data were changed.
void fixChecksum(Bytes& png, std::size_t offset) {
    const std::size_t length =
        std::size_t{png[offset]} << 24 | png[offset + 1] << 16 | png[offset + 2] << 8 | png[offset + 3];
    const Bytes data(png.begin() + offset + 8, png.begin() + offset + 8 + length);
    const Bytes chunk = pngChunk(std::string(png.begin() + offset + 4, png.begin() + offset + 8), data);
    std::copy(chunk.begin(), chunk.end(), png.begin() + offset);
}

std::size_t chunkOffset(const Bytes& png, const char* type) {
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::size_t length = std::size_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        if (std::equal(type, type + 4, png.begin() + at + 4)) return at;
        at += 12 + length;
    }
    return 0;
}

// Damage confined to a chunk that does not make the pixels is skipped, as other viewers
// skip it: the image decodes to the pixels of the undamaged file, from memory and from
// a file alike. Damage in a chunk that makes them refuses the file and says which.
TEST(PngDecoder, DamageOutsideTheImageIsSkippedAndDamageInItRefused) {
    const Bytes sound = encodePng(noisyImage(17, 9, LCT_RGB, 8, false));
    const Bytes expected = referenceRgba(sound);
    Bytes bad_text_checksum = pngChunk("tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});
    bad_text_checksum.back() ^= 0x40;
    const Bytes broken_stream = {0x78, 0x9c, 0xff, 0xff, 0xff, 0x00, 0x13};
    Bytes broken_profile = {'s', 'R', 'G', 'B', 0, 0};
    broken_profile.insert(broken_profile.end(), broken_stream.begin(), broken_stream.end());
    Bytes broken_ztxt = {'k', 0, 0};
    broken_ztxt.insert(broken_ztxt.end(), broken_stream.begin(), broken_stream.end());
    const Bytes palette = encodePng(noisyImage(5, 3, LCT_PALETTE, 8, false));
    const Bytes loading[] = {
        withChunkAfterHeader(sound, pngChunk("iCCP", broken_profile)),
        withChunkAfterHeader(sound, bad_text_checksum),
        withChunkAfterHeader(sound, pngChunk("zTXt", broken_ztxt)),
        withChunkAfterHeader(sound, pngChunk("gAMA", {1, 2})), // four bytes long in a sound file
        withChunkAfterHeader(withChunkAfterHeader(sound, pngChunk("iCCP", broken_profile)), bad_text_checksum),
    };
    for (std::size_t i = 0; i < std::size(loading); ++i) {
        SCOPED_TRACE("damaged file " + std::to_string(i));
        if (i != 2) {
            ASSERT_TRUE(referenceRgba(loading[i]).empty()) << "LodePNG alone refuses it";
        }
        const DecodedPng image = decodePng(loading[i].data(), loading[i].size(), kLimits);
        ASSERT_EQ(PngStatus::Decoded, image.status);
        EXPECT_EQ(expected, rgbaOf(image));
        const DecodedPng from_file = decodePngFile(writeTempBytes("damaged.png", loading[i]), kLimits);
        ASSERT_EQ(PngStatus::Decoded, from_file.status);
        EXPECT_EQ(expected, rgbaOf(from_file));
    }

    // A palette's transparency longer than the palette is skipped: the image is opaque.
    Bytes long_alpha = withChunkAfterHeader(palette, Bytes());
    const std::size_t plte = chunkOffset(palette, "PLTE");
    const std::size_t plte_end = plte + 12 + (std::size_t{palette[plte + 2]} << 8 | palette[plte + 3]);
    long_alpha = concat({Bytes(palette.begin(), palette.begin() + plte_end), pngChunk("tRNS", Bytes(300, 7)),
                         Bytes(palette.begin() + plte_end, palette.end())});
    const DecodedPng opaque = decodePng(long_alpha.data(), long_alpha.size(), kLimits);
    ASSERT_EQ(PngStatus::Decoded, opaque.status);
    EXPECT_EQ(referenceRgba(palette), rgbaOf(opaque));

    Bytes broken_data = sound;
    const std::size_t idat = chunkOffset(broken_data, "IDAT");
    broken_data[idat + 8 + 3] ^= 0xff; // inside the compressed stream, under a right checksum
    fixChecksum(broken_data, idat);
    Bytes bad_data_checksum = sound;
    bad_data_checksum[idat + 8] ^= 0x01;
    Bytes bad_palette_checksum = palette;
    bad_palette_checksum[plte + 8] ^= 0x01;
    Bytes bad_end_checksum = sound;
    bad_end_checksum.back() ^= 0x01;
    const struct {
        const char* name;
        Bytes png;
        const char* damage; // null: refused without a chunk named
    } refused[] = {
        {"broken image data", broken_data, nullptr},
        {"image data failing its checksum", bad_data_checksum, "an image data (IDAT) chunk fails its checksum"},
        {"a palette failing its checksum", bad_palette_checksum, "its palette (PLTE) fails its checksum"},
        {"an end failing its checksum", bad_end_checksum, "its end chunk (IEND) fails its checksum"},
    };
    for (const auto& c : refused) {
        const DecodedPng image = decodePng(c.png.data(), c.png.size(), kLimits);
        EXPECT_EQ(PngStatus::Corrupt, image.status) << c.name;
        EXPECT_EQ(nullptr, image.rgba) << c.name;
        EXPECT_STREQ(c.damage, image.damage) << c.name;
    }
}

// A header alone, with an end chunk: all a refusal from the header may need.
Bytes headerOnly(unsigned width, unsigned height, unsigned depth = 8, unsigned colour_type = 6) {
    return concat({pngSignature(), ihdrChunk(width, height, depth, colour_type), pngChunk("IEND", {})});
}

// A 4x2 grey image whose image data is the given raw scanlines, compressed.
Bytes greyImageWithScanlines(const Bytes& scanlines) {
    return concat(
        {pngSignature(), ihdrChunk(4, 2, 8, 0), pngChunk("IDAT", zlibCompress(scanlines)), pngChunk("IEND", {})});
}

TEST(PngDecoder, RefusesOrFailsWithoutPixels) {
    const Bytes valid = encodePng(noisyImage(40, 30, LCT_RGBA, 8, false));
    Bytes bad_crc = valid;
    bad_crc[45] ^= 0xff; // inside the first image data chunk, after its length and type
    const Bytes good_scanlines(2 * (1 + 4), 0);

    struct Case {
        const char* name;
        Bytes png;
        PngLimits limits;
        PngStatus expected;
    } cases[] = {
        {"empty", {}, kLimits, PngStatus::NotPng},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, kLimits, PngStatus::NotPng},
        {"signature only", pngSignature(), kLimits, PngStatus::NotPng},
        {"zero width", headerOnly(0, 10), kLimits, PngStatus::NotPng},
        {"100000 x 100000 header", headerOnly(100000, 100000), kLimits, PngStatus::TooLarge},
        {"(2^31 - 1)^2 header", headerOnly(2147483647u, 2147483647u), kLimits, PngStatus::TooLarge},
        {"one pixel wider than the GL allows", headerOnly(4097, 1), PngLimits{4096, kMaxImagePixels},
         PngStatus::TooLarge},
        {"one pixel taller than the GL allows", headerOnly(1, 4097), PngLimits{4096, kMaxImagePixels},
         PngStatus::TooLarge},
        {"8192 x 8193 is over the pixel limit", headerOnly(8192, 8193), kLimits, PngStatus::TooLarge},
        // Within the limits, so refused only once there turn out to be no pixels.
        {"8192 x 8192 without data", headerOnly(8192, 8192), kLimits, PngStatus::Corrupt},
        {"truncated after the header", Bytes(valid.begin(), valid.begin() + 33), kLimits, PngStatus::Corrupt},
        {"truncated inside the image data", Bytes(valid.begin(), valid.begin() + valid.size() / 2), kLimits,
         PngStatus::Corrupt},
        {"bad checksum", bad_crc, kLimits, PngStatus::Corrupt},
        {"image data one byte short", greyImageWithScanlines(Bytes(good_scanlines.size() - 1, 0)), kLimits,
         PngStatus::Corrupt},
        {"image data one byte long", greyImageWithScanlines(Bytes(good_scanlines.size() + 1, 0)), kLimits,
         PngStatus::Corrupt},
        {"image data exactly right", greyImageWithScanlines(good_scanlines), kLimits, PngStatus::Decoded},
    };
    for (const Case& c : cases) {
        const DecodedPng image = decodePng(c.png.data(), c.png.size(), c.limits);
        EXPECT_EQ(c.expected, image.status) << c.name;
        EXPECT_EQ(c.expected == PngStatus::Decoded, image.rgba != nullptr) << c.name;
    }
    // A refusal keeps the size it refused, for the caller's message.
    const Bytes huge = headerOnly(100000, 70000);
    const DecodedPng refused = decodePng(huge.data(), huge.size(), kLimits);
    EXPECT_EQ(100000u, refused.width);
    EXPECT_EQ(70000u, refused.height);
}

TEST(PngDecoder, ReadsOnlyRegularFiles) {
    alarm(20); // a read that blocks on the FIFO ends the program instead of hanging
    const std::filesystem::path dir = std::filesystem::path(writeTempFile("png-dir.keep", "")).parent_path() / "pngs";
    std::filesystem::create_directories(dir);
    const std::filesystem::path fifo = dir / "fifo.png";
    std::filesystem::remove(fifo);
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    for (const std::string& path :
         {fifo.string(), dir.string(), std::string("/dev/zero"), (dir / "missing.png").string()})
        EXPECT_EQ(PngStatus::Unreadable, decodePngFile(path, kLimits).status) << path;

    const std::string file = writeTempBytes("ok.png", encodePng(noisyImage(5, 4, LCT_RGB, 8, false)));
    EXPECT_EQ(PngStatus::Decoded, decodePngFile(file, kLimits).status);
    alarm(0);
}

} // namespace
