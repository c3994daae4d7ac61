#include "formats/png_one_pass.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <libdeflate.h>
#include <zlib.h>

#include "formats/png_unfilter.h"

const char* checksumDamage(const unsigned char* type) {
    auto is = [type](const char* name) { return std::memcmp(type, name, 4) == 0; };
    return is("PLTE")   ? "its palette (PLTE) fails its checksum"
           : is("IDAT") ? "an image data (IDAT) chunk fails its checksum"
           : is("IEND") ? "its end chunk (IEND) fails its checksum"
           : is("IHDR") ? "its header (IHDR) fails its checksum"
                        : "an unknown critical chunk fails its checksum";
}

namespace {

constexpr unsigned kRgb = 2;
constexpr unsigned kRgba = 6;

// LodePNG refuses a chunk claiming more, as PNG allows no more.
constexpr std::uint32_t kMaxChunkLength = 0x7fffffff;

std::uint32_t bigEndian32(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

bool isType(const unsigned char* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

bool isCritical(const unsigned char* type) { return (type[0] & 0x20) == 0; }

bool readExactly(PngByteSource& source, unsigned char* into, std::size_t count) {
    while (count > 0) {
        const unsigned char* data = nullptr;
        const std::size_t got = source.next(data, count);
        if (got == 0) return false;
        std::memcpy(into, data, got);
        into += got;
        count -= got;
    }
    return true;
}

// The image being decoded: one buffer of the size the inflated scanlines take, filter
// bytes included, which ends up holding the pixels packed from its start.
class OnePassImage {
public:
    OnePassImage(unsigned width, unsigned height, unsigned channels)
        : rowBytes_(std::size_t{width} * channels), height_(height), bytesPerPixel_(channels),
          total_((rowBytes_ + 1) * height) {
        pixels_ = static_cast<unsigned char*>(std::malloc(total_));
        adviseHugePages(pixels_, total_);
        streamOpen_ = pixels_ != nullptr && inflateInit(&stream_) == Z_OK;
    }
    ~OnePassImage() {
        if (streamOpen_) inflateEnd(&stream_);
        std::free(pixels_);
    }
    OnePassImage(const OnePassImage&) = delete;
    OnePassImage& operator=(const OnePassImage&) = delete;

    bool ready() const { return streamOpen_; }

    // Inflates the next piece of the image data and unfilters the rows it completes. False
    // once the data is known to be bad: not zlib, a filter PNG does not have, or more
    // scanlines than the header promises. Bytes after the end of the stream are ignored.
    bool feed(const unsigned char* data, std::size_t size) {
        if (failed_ || ended_) return !failed_;
        stream_.next_in = const_cast<unsigned char*>(data);
        stream_.avail_in = static_cast<uInt>(size); // pieces are at most a chunk, below 2 GB
        while (stream_.avail_in > 0 && !failed_ && !ended_) inflateSome();
        if (!failed_ && !unfilterCompleteRows()) failed_ = true;
        return !failed_;
    }

    // The stream ended with exactly the scanlines the header promises, all unfiltered.
    bool complete() const { return ended_ && !failed_ && produced_ == total_ && rowsDone_ == height_; }

    std::size_t pixelBytes() const { return rowBytes_ * height_; }

    unsigned char* release() {
        unsigned char* pixels = pixels_;
        pixels_ = nullptr;
        return pixels;
    }

private:
    void inflateSome() {
        int result = Z_OK;
        if (produced_ < total_) {
            const auto room = static_cast<uInt>(std::min<std::size_t>(total_ - produced_, UINT_MAX));
            stream_.next_out = pixels_ + produced_;
            stream_.avail_out = room;
            result = inflate(&stream_, Z_NO_FLUSH);
            produced_ += room - stream_.avail_out;
        } else {
            // Every scanline is there: the stream may still end, but give no more bytes.
            unsigned char spare = 0;
            stream_.next_out = &spare;
            stream_.avail_out = 1;
            result = inflate(&stream_, Z_NO_FLUSH);
            if (stream_.avail_out == 0) failed_ = true;
        }
        if (result == Z_STREAM_END)
            ended_ = true;
        else if (result != Z_OK)
            failed_ = true;
    }

    // Rows are unfiltered while the inflate that completed them has left them in the
    // cache. Row y goes to y * rowBytes_, before its own filter byte, so the rows end up
    // packed; zlib reads back only output of the call in progress or its own copy of the
    // window, never the rows rewritten between calls.
    bool unfilterCompleteRows() {
        const std::size_t complete = produced_ / (rowBytes_ + 1);
        for (; rowsDone_ < complete; ++rowsDone_) {
            const std::size_t y = rowsDone_;
            const unsigned char* prior = y == 0 ? nullptr : pixels_ + (y - 1) * rowBytes_;
            if (!unfilterScanline(pixels_ + y * rowBytes_, pixels_ + y * (rowBytes_ + 1), prior, rowBytes_,
                                  bytesPerPixel_))
                return false;
        }
        return true;
    }

    const std::size_t rowBytes_;
    const std::size_t height_;
    const unsigned bytesPerPixel_;
    const std::size_t total_;
    unsigned char* pixels_ = nullptr;
    z_stream stream_{};
    bool streamOpen_ = false;
    bool ended_ = false;
    bool failed_ = false;
    std::size_t produced_ = 0;
    std::size_t rowsDone_ = 0;
};

// An RGB colour key from a tRNS chunk: pixels of exactly this colour are transparent.
struct ColourKey {
    bool defined = false;
    unsigned red = 0, green = 0, blue = 0; // 16-bit values; above 255 no 8-bit pixel matches
};

// Widens packed RGB pixels to RGBA in place, from the last pixel back so that no pixel is
// overwritten before it is read. pixels must hold 4 bytes a pixel.
void widenToRgba(unsigned char* pixels, std::size_t count, const ColourKey& key) {
    for (std::size_t i = count; i-- > 0;) {
        const unsigned char red = pixels[3 * i], green = pixels[3 * i + 1], blue = pixels[3 * i + 2];
        const bool keyed = key.defined && red == key.red && green == key.green && blue == key.blue;
        unsigned char* out = pixels + 4 * i;
        out[0] = red;
        out[1] = green;
        out[2] = blue;
        out[3] = keyed ? 0 : 255;
    }
}

DecodedPng failed(unsigned width, unsigned height, const char* damage = nullptr) {
    DecodedPng result;
    result.status = PngStatus::Corrupt;
    result.width = width;
    result.height = height;
    result.damage = damage;
    return result;
}

// What walking the chunks after the header found.
struct ChunkWalk {
    const char* damage = nullptr; // the first critical chunk failing its checksum
    bool broken = false;          // anything else wrong with the chunks or the image data
    bool ended = false;           // IEND was reached
    ColourKey key;
};

// Reads a chunk's data a piece at a time, feeding it to the image when there is one and
// adding it to the checksum when asked.
bool readChunkData(PngByteSource& source, std::uint32_t length, std::uint32_t* crc, OnePassImage* image,
                   bool& image_failed) {
    std::size_t left = length;
    while (left > 0) {
        const unsigned char* data = nullptr;
        const std::size_t got = source.next(data, left);
        if (got == 0) return false;
        if (crc != nullptr) *crc = static_cast<std::uint32_t>(libdeflate_crc32(*crc, data, got));
        if (image != nullptr && !image_failed && !image->feed(data, got)) image_failed = true;
        left -= got;
    }
    return true;
}

// Reads one chunk. False once the walk is over: at IEND, on damage, or at a chunk cut
// short. After the image data is found broken the walk goes on to check the checksums of
// the critical chunks left, as the file is refused naming its damage when it has some.
bool walkChunk(PngByteSource& source, unsigned colour_type, OnePassImage& image, ChunkWalk& walk) {
    unsigned char head[8];
    if (!readExactly(source, head, 8) || bigEndian32(head) > kMaxChunkLength) {
        walk.broken = true;
        return false;
    }
    const std::uint32_t length = bigEndian32(head);
    const unsigned char* type = head + 4;
    const bool critical = isCritical(type);
    std::uint32_t crc = static_cast<std::uint32_t>(libdeflate_crc32(0, type, 4));
    ColourKey key;
    bool read = true;
    if (isType(type, "tRNS") && colour_type == kRgb && length == 6) {
        unsigned char data[6];
        read = readExactly(source, data, 6);
        crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, data, 6));
        key = ColourKey{true, 256u * data[0] + data[1], 256u * data[2] + data[3], 256u * data[4] + data[5]};
    } else if (isType(type, "IDAT")) {
        read = readChunkData(source, length, &crc, &image, walk.broken);
    } else {
        bool unused = false;
        read = readChunkData(source, length, critical ? &crc : nullptr, nullptr, unused);
        // A suggested palette is allowed with RGB, and must have 1 to 256 entries as any.
        if (isType(type, "PLTE"))
            walk.broken |= length / 3 == 0 || length / 3 > 256;
        else if (critical && !isType(type, "IEND"))
            walk.broken = true;
    }
    unsigned char stored[4];
    if (!read || !readExactly(source, stored, 4)) {
        walk.broken = true;
        return false;
    }
    const bool intact = crc == bigEndian32(stored);
    if (critical && !intact) {
        walk.damage = checksumDamage(type);
        return false;
    }
    // A damaged tRNS is skipped; of several, the last one counts.
    if (key.defined && intact) walk.key = key;
    if (isType(type, "IEND")) {
        walk.ended = true;
        return false;
    }
    return true;
}

} // namespace

bool decodesInOnePass(unsigned colour_type, unsigned bit_depth, unsigned interlace_method) {
    return (colour_type == kRgb || colour_type == kRgba) && bit_depth == 8 && interlace_method == 0;
}

DecodedPng decodeInOnePass(PngByteSource& source, unsigned width, unsigned height, unsigned colour_type,
                           PngPixels pixels) {
    OnePassImage image(width, height, colour_type == kRgba ? 4 : 3);
    if (!image.ready()) return failed(width, height);
    ChunkWalk walk;
    while (walkChunk(source, colour_type, image, walk)) {
    }
    if (walk.damage != nullptr) return failed(width, height, walk.damage);
    if (walk.broken || !walk.ended || !image.complete()) return failed(width, height);

    DecodedPng result;
    result.status = PngStatus::Decoded;
    result.width = width;
    result.height = height;
    result.channels = 4;
    result.rgba.reset(image.release());
    if (colour_type == kRgb) {
        // RGB stays RGB when asked for and no colour key makes some pixels transparent.
        if (pixels == PngPixels::RgbWhenOpaque && !walk.key.defined) {
            result.channels = 3;
            return result;
        }
        const std::size_t count = std::size_t{width} * height;
        auto* wider = static_cast<unsigned char*>(std::realloc(result.rgba.get(), 4 * count));
        if (wider == nullptr) return failed(width, height);
        (void)result.rgba.release();
        result.rgba.reset(wider);
        widenToRgba(wider, count, walk.key);
    }
    return result;
}
