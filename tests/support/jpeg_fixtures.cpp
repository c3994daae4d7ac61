/*
 * Builds JPEG byte strings in memory for tests. Pixels go through one TurboJPEG call to become a
 * file, and the patching functions then copy such a file and splice in segments or scans by
 * walking its markers. Nothing is shared between calls, and inputs are left untouched.
 */
#include "jpeg_fixtures.h"

#include <stdexcept>

#include <turbojpeg.h>

namespace {

// Passing a null buffer makes TurboJPEG allocate the output, so it has to go back through tjFree
// once copied. The pitch of 0 means rows are tightly packed, with no padding between them.
Bytes compress(const unsigned char* pixels, unsigned width, unsigned height, int format, int subsampling, int flags) {
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int failed = tjCompress2(handle, pixels, static_cast<int>(width), 0, static_cast<int>(height), format, &out,
                                   &size, subsampling, 95, flags);
    Bytes jpeg;
    if (failed == 0) jpeg.assign(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    // Thrown only after the buffer and handle are released, so a failed encode leaks neither.
    if (failed != 0) throw std::runtime_error("the test could not encode its JPEG");
    return jpeg;
}

// Value must fit in 16 bits, as higher bits are dropped by the casts. 0x0112 becomes 12 01 in
// little-endian order and 01 12 in big-endian.
void put16(Bytes& out, unsigned value, bool little_endian) {
    if (little_endian) {
        out.push_back(static_cast<unsigned char>(value & 0xff));
        out.push_back(static_cast<unsigned char>(value >> 8));
    } else {
        out.push_back(static_cast<unsigned char>(value >> 8));
        out.push_back(static_cast<unsigned char>(value & 0xff));
    }
}

void put32(Bytes& out, unsigned value, bool little_endian) {
    if (little_endian) {
        put16(out, value & 0xffff, true);
        put16(out, value >> 16, true);
    } else {
        put16(out, value >> 16, false);
        put16(out, value & 0xffff, false);
    }
}

} // namespace

Bytes encodeJpeg(const TestJpeg& jpeg) {
    return compress(jpeg.pixels.data(), jpeg.width, jpeg.height, jpeg.grey ? TJPF_GRAY : TJPF_RGB,
                    jpeg.grey ? TJSAMP_GRAY : TJSAMP_444, jpeg.progressive ? TJFLAG_PROGRESSIVE : 0);
}

Bytes encodeCmykJpeg(unsigned width, unsigned height, const Bytes& cmyk) {
    return compress(cmyk.data(), width, height, TJPF_CMYK, TJSAMP_444, 0);
}

Bytes quarteredRgb(unsigned width, unsigned height) {
    Bytes pixels;
    pixels.reserve(std::size_t{width} * height * 3);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            // With an odd size the right and bottom parts get the extra pixel: width 5 gives
            // columns 0-1 left and 2-4 right.
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            const unsigned char r = !bottom ? (right ? 0 : 255) : (right ? 255 : 0);
            const unsigned char g = !bottom ? (right ? 255 : 0) : (right ? 255 : 0);
            const unsigned char b = bottom ? 255 : 0;
            pixels.insert(pixels.end(), {r, g, b});
        }
    }
    return pixels;
}

Bytes withExifOrientation(const Bytes& jpeg, unsigned orientation, bool little_endian) {
    Bytes tiff;
    tiff.push_back(little_endian ? 'I' : 'M');
    tiff.push_back(little_endian ? 'I' : 'M');
    put16(tiff, 42, little_endian);
    put32(tiff, 8, little_endian); // the first directory follows the header
    put16(tiff, 1, little_endian); // one entry
    put16(tiff, 0x0112, little_endian);
    put16(tiff, 3, little_endian); // SHORT
    put32(tiff, 1, little_endian);
    put16(tiff, orientation, little_endian);
    // A SHORT sits in the first two bytes of the four-byte value field in either byte order, so
    // the padding comes after it.
    put16(tiff, 0, little_endian); // the rest of the value field
    put32(tiff, 0, little_endian); // no next directory
    Bytes segment = {0xFF, 0xE1};
    // JPEG lengths are big-endian whatever the TIFF order, and count themselves but not the
    // marker: 2 + 6 + 26 = 34.
    put16(segment, static_cast<unsigned>(2 + 6 + tiff.size()), false);
    segment.insert(segment.end(), {'E', 'x', 'i', 'f', 0, 0});
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

std::size_t startOfFrameAt(const Bytes& jpeg) {
    for (std::size_t at = 2; at + 4 <= jpeg.size();) {
        if (jpeg[at] != 0xFF) return jpeg.size();
        const unsigned char marker = jpeg[at + 1];
        // C4, C8 and CC fall inside the range but do not start a frame.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return at;
        // The length excludes the two marker bytes, so a length of 16 advances by 18.
        at += 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    }
    return jpeg.size();
}

Bytes withScansRepeated(const Bytes& jpeg, unsigned scans) {
    // The last start-of-scan marker: encoders write no 0xFF 0xDA inside scan data.
    std::size_t last = jpeg.size();
    unsigned count = 0;
    for (std::size_t at = 0; at + 1 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA) {
            last = at;
            ++count;
        }
    }
    if (last == jpeg.size() || jpeg.size() < 2) throw std::runtime_error("no scan to repeat");
    // Relies on the file ending exactly with its two-byte end-of-image marker.
    const Bytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(last), jpeg.end() - 2); // up to the end-of-image
    Bytes out(jpeg.begin(), jpeg.end() - 2);
    // A file with 10 scans and a target of 12 gains two copies; one already at or past the target
    // gains none.
    for (; count < scans; ++count) out.insert(out.end(), scan.begin(), scan.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}
