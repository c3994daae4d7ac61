// PNG files a user could pick that are broken, hostile or merely unusual: each is read
// and decoded in a child process bounded in time and memory, and must decode correctly
// or be refused; an image refused from its header must not cost memory.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <malloc.h>
#include <zlib.h>

#include "bounded_run.h"
#include "formats/png_decoder.h"
#include "png_fixtures.h"

namespace {

// The GL's usual largest texture side, and the editor's pixel limit.
const PngLimits kLimits{16384, kMaxImagePixels};

// Decoding refused from the header reads the file and nothing more.
constexpr std::size_t kRefusalBytes = 16u << 20;

const char* statusName(PngStatus status) {
    switch (status) {
    case PngStatus::Decoded:
        return "decoded";
    case PngStatus::Unreadable:
        return "unreadable";
    case PngStatus::NotPng:
        return "not a PNG";
    case PngStatus::TooLarge:
        return "too large";
    case PngStatus::Corrupt:
        return "corrupt";
    }
    return "?";
}

// The outcome, the size and, when decoded, the first and last pixels.
std::string summary(const DecodedPng& image) {
    std::ostringstream text;
    text << statusName(image.status) << " " << image.width << "x" << image.height;
    if (image.rgba) {
        const unsigned char* first = image.rgba.get();
        const unsigned char* last = first + 4 * (std::size_t{image.width} * image.height - 1);
        char pixels[64];
        std::snprintf(pixels, sizeof pixels, " %02x%02x%02x%02x..%02x%02x%02x%02x", first[0], first[1], first[2],
                      first[3], last[0], last[1], last[2], last[3]);
        text << pixels;
    }
    return text.str();
}

// The image data of a height-row image whose every scanline is filter 0 and zeros,
// compressed as it is made: a gigabyte of scanlines never sits in memory.
Bytes compressedZeroRows(std::size_t row_bytes, std::size_t height) {
    const Bytes row(1 + row_bytes, 0);
    z_stream stream{};
    deflateInit(&stream, 9);
    Bytes out;
    unsigned char buffer[1 << 16];
    for (std::size_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = const_cast<unsigned char*>(row.data());
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            stream.next_out = buffer;
            stream.avail_out = sizeof buffer;
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

Bytes headerOnly(unsigned width, unsigned height) {
    return concat({pngSignature(), ihdrChunk(width, height, 8, 6), pngChunk("IEND", {})});
}

Bytes imageOf(const Bytes& header, const Bytes& image_data, const Bytes& between = {}) {
    return concat({pngSignature(), header, between, pngChunk("IDAT", image_data), pngChunk("IEND", {})});
}

struct Row {
    const char* name;
    std::function<Bytes()> file; // made in the test, outside the bound
    std::string expected;
    std::size_t maxBytes = kRowBytes;
};

TEST(HostilePng, EveryFileDecodesOrIsRefusedWithinTheRowBounds) {
    const Bytes two_by_two =
        encodePng(TestPng{2, 2, LCT_RGBA, 8, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 9}, {}});
    const Row rows[] = {
        {"a 100000 x 100000 header", [] { return headerOnly(100000, 100000); }, "too large 100000x100000",
         kRefusalBytes},
        {"a (2^31 - 1)^2 header", [] { return headerOnly(2147483647u, 2147483647u); },
         "too large 2147483647x2147483647", kRefusalBytes},
        {"a valid 30000^2 1-bit bomb",
         [] { return imageOf(ihdrChunk(30000, 30000, 1, 0), compressedZeroRows(3750, 30000)); },
         "too large 30000x30000", kRefusalBytes},
        {"a valid 16384^2 RGBA bomb",
         [] { return imageOf(ihdrChunk(16384, 16384, 8, 6), compressedZeroRows(65536, 16384)); },
         "too large 16384x16384", kRefusalBytes},
        {"truncated after the header", [&] { return Bytes(two_by_two.begin(), two_by_two.begin() + 33); },
         "corrupt 2x2"},
        {"a bad CRC in the image data",
         [&] {
             Bytes bad = two_by_two;
             bad[bad.size() - 12 - 1] ^= 0xff; // the image data chunk's checksum, before IEND
             return bad;
         },
         "corrupt 2x2"},
        {"0 x 0", [] { return headerOnly(0, 0); }, "not a PNG 0x0", kRefusalBytes},
        {"a bad colour type", [] { return imageOf(ihdrChunk(2, 2, 8, 5), zlibCompress(Bytes(2 * 9, 0))); },
         "not a PNG 0x0", kRefusalBytes},
        {"a palette image without PLTE",
         [] {
             return imageOf(ihdrChunk(2, 1, 8, 3), zlibCompress({0, 0, 1}));
         },
         "corrupt 2x1"},
        {"a chunk length of 0xFFFFFFF0",
         [] {
             return concat({pngSignature(), ihdrChunk(2, 2, 8, 6),
                            Bytes{0xff, 0xff, 0xff, 0xf0, 'I', 'D', 'A', 'T', 0, 0, 0, 0}});
         },
         "corrupt 2x2"},
        {"an empty file", [] { return Bytes(); }, "not a PNG 0x0", kRefusalBytes},
        // LodePNG shows an index past the palette's end as opaque black.
        {"a palette index out of range",
         [] {
             return imageOf(ihdrChunk(2, 1, 8, 3), zlibCompress({0, 0, 7}), pngChunk("PLTE", {255, 0, 0}));
         },
         "decoded 2x1 ff0000ff..000000ff"},
        {"16-bit grey",
         [] {
             return imageOf(ihdrChunk(2, 1, 16, 0), zlibCompress({0, 0x12, 0x34, 0xfe, 0xff}));
         },
         "decoded 2x1 121212ff..fefefeff"},
        {"interlaced RGB",
         [] {
             TestPng png{9, 9, LCT_RGB, 8, Bytes(9 * 9 * 3, 0x40), {}, true};
             png.pixels[0] = 0xff;
             png.pixels.back() = 0x01;
             return encodePng(png);
         },
         "decoded 9x9 ff4040ff..404001ff"},
        {"grey with alpha",
         [] {
             return encodePng(TestPng{1, 2, LCT_GREY_ALPHA, 8, {0x80, 0x40, 0x10, 0xff}, {}});
         },
         "decoded 1x2 80808040..101010ff"},
    };
    for (const Row& row : rows) {
        const std::string path = writeTempBytes("hostile.png", row.file());
        const BoundedRun run = runBounded([&] { return summary(decodePngFile(path, kLimits)); });
        ASSERT_TRUE(run.finished) << row.name << ": " << run.failure;
        EXPECT_EQ(row.expected, run.result) << row.name;
        expectWithinRowBounds(run, std::string("png ") + row.name);
        EXPECT_LT(run.peakBytes, row.maxBytes) << row.name;
    }
}

// A field of /proc/self/status in bytes (the file gives kB).
std::size_t statusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::strtoull(line.c_str() + length + 1, nullptr, 10) * 1024;
    }
    return 0;
}

// 8-bit RGB and RGBA images without interlacing, the common ones, are decoded in a single
// buffer the size of their scanlines, from a file read a block at a time; any other image
// needs LodePNG's scanlines and its pixels both, and the file whole.
TEST(HostilePng, CommonImagesDecodeWithinOneImageOfMemory) {
    const struct {
        const char* name;
        LodePNGColorType type;
        unsigned depth;
        bool interlaced;
        PngPixels pixels;
        bool oneBuffer;
    } cases[] = {
        {"8-bit RGBA", LCT_RGBA, 8, false, PngPixels::Rgba, true},
        {"8-bit RGB kept RGB", LCT_RGB, 8, false, PngPixels::RgbWhenOpaque, true},
        {"8-bit RGBA interlaced", LCT_RGBA, 8, true, PngPixels::Rgba, false},
        {"16-bit RGBA", LCT_RGBA, 16, false, PngPixels::Rgba, false},
    };
    const unsigned side = 2048;
    // Peak memory in pixel bytes: the one buffer has a filter byte a row more, and the
    // process a few megabytes of its own; AddressSanitizer adds an eighth in shadow.
#ifdef EDITOR_UNDER_SANITIZER
    const double kOneBufferPeak = 1.55;
#else
    const double kOneBufferPeak = 1.3;
#endif
    for (const auto& c : cases) {
        LodePNGColorMode mode = lodepng_color_mode_make(c.type, c.depth);
        const TestPng zeros{side, side,        c.type, c.depth, Bytes(lodepng_get_raw_size(side, side, &mode), 0),
                            {},   c.interlaced};
        const std::string path = writeTempBytes("one-buffer.png", encodePng(zeros));
        const std::size_t pixel_bytes = std::size_t{side} * side * (c.pixels == PngPixels::RgbWhenOpaque ? 3 : 4);
        // The decode's own peak: the child's peak as the bound measures it starts from
        // the most the test process ever held, which earlier rows may have raised.
        const BoundedRun run = runBounded([&] {
            // Heap the test freed before the fork goes back to the system: reused while
            // still resident, it would not count.
            malloc_trim(0);
            std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts over from here
            const std::size_t before = statusBytes("VmRSS");
            const PngStatus status = decodePngFile(path, kLimits, c.pixels).status;
            return std::string(statusName(status)) + " " + std::to_string(statusBytes("VmHWM") - before);
        });
        ASSERT_TRUE(run.finished) << c.name << ": " << run.failure;
        const std::size_t space = run.result.find(' ');
        ASSERT_EQ("decoded", run.result.substr(0, space)) << c.name;
        const double peak = std::stod(run.result.substr(space + 1)) / static_cast<double>(pixel_bytes);
        if (c.oneBuffer) {
            EXPECT_LT(peak, kOneBufferPeak) << c.name;
        } else {
            EXPECT_GT(peak, 1.75) << c.name;
        }
    }
}

} // namespace
