// JPEG files a user could pick that are broken, hostile or merely unusual: each is read
// and decoded in a child process bounded in time and memory, and must decode or be
// refused with its reason; an image refused from its header must not cost memory.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "bounded_run.h"
#include "formats/jpeg_decoder.h"
#include "jpeg_fixtures.h"
#include "png_fixtures.h"

namespace {

const ImageLimits kLimits{16384, kMaxImagePixels};

// Refused from the header: the file and little more.
constexpr std::size_t kRefusalBytes = 16u << 20;

const char* statusName(JpegStatus status) {
    switch (status) {
    case JpegStatus::Decoded:
        return "decoded";
    case JpegStatus::Unreadable:
        return "unreadable";
    case JpegStatus::NotJpeg:
        return "not a JPEG";
    case JpegStatus::TooLarge:
        return "too large";
    case JpegStatus::Unsupported:
        return "unsupported";
    case JpegStatus::Corrupt:
        return "corrupt";
    }
    return "?";
}

std::string summary(const DecodedJpeg& image) {
    std::ostringstream text;
    text << statusName(image.status) << " " << image.width << "x" << image.height;
    if (image.hasPixels()) text << "x" << image.channels;
    if (!image.reason.empty()) text << ": " << image.reason;
    return text.str();
}

Bytes quartered() { return encodeJpeg(TestJpeg{32, 16, quarteredRgb(32, 16)}); }

// The first frame header's fields: its marker at +1, the precision at +4, the height at
// +5, the width at +7 and the component count at +9.
Bytes patchedFrame(Bytes jpeg, std::size_t offset, std::initializer_list<unsigned char> values) {
    const std::size_t frame = startOfFrameAt(jpeg);
    std::size_t at = frame + offset;
    for (const unsigned char value : values) jpeg.at(at++) = value;
    return jpeg;
}

Bytes withSize(unsigned width, unsigned height) {
    return patchedFrame(quartered(), 5,
                        {static_cast<unsigned char>(height >> 8), static_cast<unsigned char>(height),
                         static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width)});
}

Bytes cutAt(const Bytes& jpeg, std::size_t size) { return Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(size)); }

// Some bytes after the start-of-image marker that belong to no segment.
Bytes withStrayBytes(Bytes jpeg) {
    const Bytes stray = {0x12, 0x34, 0x56};
    jpeg.insert(jpeg.begin() + 2, stray.begin(), stray.end());
    return jpeg;
}

Bytes randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(generator() & 0xff);
    return bytes;
}

// Where the first Huffman table segment's table bytes start.
std::size_t huffmanTableAt(const Bytes& jpeg) {
    for (std::size_t at = 2; at + 4 <= jpeg.size();) {
        if (jpeg[at + 1] == 0xC4) return at + 4;
        at += 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    }
    return jpeg.size();
}

// The table bytes of the first Huffman table segment after the first scan, as a
// progressive file has them between its scans (scan data holds no 0xFF 0xC4).
std::size_t huffmanTableAfterFirstScanAt(const Bytes& jpeg) {
    bool scanned = false;
    for (std::size_t at = 0; at + 4 < jpeg.size(); ++at) {
        if (jpeg[at] != 0xFF) continue;
        if (jpeg[at + 1] == 0xDA) scanned = true;
        if (scanned && jpeg[at + 1] == 0xC4) return at + 4;
    }
    return jpeg.size();
}

struct Row {
    const char* name;
    std::function<Bytes()> file; // made in the test, outside the bound
    std::string expected;
    std::size_t maxBytes = kRowBytes;
};

TEST(HostileJpeg, EveryFileDecodesOrIsRefusedWithItsReasonWithinTheRowBounds) {
    const Row rows[] = {
        {"a 65535 x 65535 header", [] { return withSize(65535, 65535); }, "too large 65535x65535", kRefusalBytes},
        {"16385 wide, one row", [] { return withSize(16385, 1); }, "too large 16385x1", kRefusalBytes},
        // Within the limits: decoded from almost no data, as libjpeg fills what is
        // missing with grey, in the memory the image itself takes.
        {"8192 x 8192 declared over 32 x 16 pixels of data", [] { return withSize(8192, 8192); },
         "decoded 8192x8192x4"},
        {"a 12-bit frame", [] { return patchedFrame(quartered(), 4, {12}); }, "unsupported 32x16: a 12-bit JPEG",
         kRefusalBytes},
        {"a 16-bit frame", [] { return patchedFrame(quartered(), 4, {16}); },
         "unsupported 32x16: a JPEG of other than 8 bits per sample", kRefusalBytes},
        {"a lossless frame", [] { return patchedFrame(quartered(), 1, {0xC3}); }, "unsupported 32x16: a lossless JPEG",
         kRefusalBytes},
        {"a hierarchical frame", [] { return patchedFrame(quartered(), 1, {0xC5}); },
         "unsupported 32x16: a hierarchical JPEG", kRefusalBytes},
        {"two components", [] { return patchedFrame(quartered(), 9, {2}); },
         "unsupported 32x16: a JPEG of other than 1, 3 or 4 colour components", kRefusalBytes},
        {"no height (left to a DNL marker)", [] { return withSize(32, 0); },
         "unsupported 32x0: a JPEG that declares no height or no width", kRefusalBytes},
        {"a progressive file of 5000 scans",
         [] {
             return withScansRepeated(encodeJpeg(TestJpeg{32, 16, quarteredRgb(32, 16), false, true}), 5000);
         },
         "unsupported 32x16: a progressive JPEG of 5000 scans, more than 100", kRefusalBytes},
        {"a progressive file of 100 scans",
         [] {
             return withScansRepeated(encodeJpeg(TestJpeg{32, 16, quarteredRgb(32, 16), false, true}), 100);
         },
         "decoded 32x16x4"},
        {"cut inside the image data", [] { return cutAt(quartered(), quartered().size() - 16); },
         "corrupt 32x16: the file ends inside the image data"},
        {"cut right after the frame header", [] { return cutAt(quartered(), startOfFrameAt(quartered()) + 19); },
         "corrupt 32x16: the file ends before its end-of-image marker"},
        {"without its end-of-image marker", [] { return cutAt(quartered(), quartered().size() - 2); },
         "corrupt 32x16: the file ends inside the image data"},
        {"a segment length of 1",
         [] {
             Bytes jpeg = quartered();
             jpeg.at(4) = 0;
             jpeg.at(5) = 1;
             return jpeg;
         },
         "corrupt 0x0: no frame header before its image data"},
        {"a Huffman table of impossible code counts",
         [] {
             Bytes jpeg = quartered();
             const std::size_t table = huffmanTableAt(jpeg);
             for (std::size_t i = 1; i <= 16; ++i) jpeg.at(table + i) = 0xFF;
             return jpeg;
         },
         "corrupt 32x16: Bogus Huffman table definition"},
        // TurboJPEG reports the fatal error as a warning, because a warning came first.
        {"stray bytes, then a broken table between scans",
         [] {
             Bytes jpeg = withStrayBytes(encodeJpeg(TestJpeg{32, 16, quarteredRgb(32, 16), false, true}));
             const std::size_t table = huffmanTableAfterFirstScanAt(jpeg);
             for (std::size_t i = 1; i <= 16; ++i) jpeg.at(table + i) = 0xFF;
             return jpeg;
         },
         "corrupt 32x16: Bogus Huffman table definition"},
        {"stray bytes between segments", [] { return withStrayBytes(quartered()); }, "decoded 32x16x4"},
        {"an EXIF block whose directory lies past its end",
         [] {
             Bytes jpeg = withExifOrientation(quartered(), 6, true);
             jpeg.at(2 + 4 + 6 + 4) = 0xF0; // the first directory's offset
             return jpeg;
         },
         "decoded 32x16x4"},
        {"a CMYK file", [] { return encodeCmykJpeg(16, 16, Bytes(16 * 16 * 4, 200)); }, "decoded 16x16x4"},
        {"the start-of-image marker then random bytes",
         [] {
             Bytes bytes = randomBytes(4096, 3);
             bytes[0] = 0xFF;
             bytes[1] = 0xD8;
             return bytes;
         },
         "corrupt 0x0: no frame header before its image data"},
        {"random bytes", [] { return randomBytes(4096, 4); }, "not a JPEG 0x0", kRefusalBytes},
        {"an empty file", [] { return Bytes(); }, "not a JPEG 0x0", kRefusalBytes},
    };
    for (const Row& row : rows) {
        const std::string path = writeTempBytes("hostile.jpg", row.file());
        const BoundedRun run = runBounded([&] { return summary(decodeJpegFile(path, kLimits)); });
        ASSERT_TRUE(run.finished) << row.name << ": " << run.failure;
        EXPECT_EQ(row.expected, run.result) << row.name;
        expectWithinRowBounds(run, std::string("jpeg ") + row.name);
        EXPECT_LT(run.peakBytes, row.maxBytes) << row.name;
    }
}

TEST(HostileJpeg, OnlyRegularFilesAreOpened) {
    const std::string fifo = writeTempBytes("hostile-fifo-dir/placeholder", {}) + ".fifo";
    ::unlink(fifo.c_str());
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0644));
    const std::string directory = fifo + ".d";
    ::mkdir(directory.c_str(), 0755);
    for (const std::string& path : {fifo, directory, std::string("/dev/zero"), fifo + ".missing"}) {
        const BoundedRun run = runBounded([&] { return summary(decodeJpegFile(path, kLimits)); });
        ASSERT_TRUE(run.finished) << path << ": " << run.failure;
        EXPECT_EQ("unreadable 0x0", run.result) << path;
    }
}

} // namespace
