#pragma once

// JPEG files made by the tests: encoded with libjpeg-turbo, then taken apart and patched
// where a case needs a file no encoder writes.

#include <cstddef>
#include <vector>

using Bytes = std::vector<unsigned char>;

// width x height pixels of R, G, B (or one grey byte each when grey), encoded at
// quality 95 with no chroma subsampling, so block colours come back within a few steps.
struct TestJpeg {
    unsigned width;
    unsigned height;
    Bytes pixels;
    bool grey = false;
    bool progressive = false;
};
Bytes encodeJpeg(const TestJpeg& jpeg);

// width x height pixels of C, M, Y, K as libjpeg stores them (inverted: 255 is no ink).
Bytes encodeCmykJpeg(unsigned width, unsigned height, const Bytes& cmyk);

// An image of four flat quarters: red top left, green top right, blue bottom left, white
// bottom right.
Bytes quarteredRgb(unsigned width, unsigned height);

// The JPEG with an APP1 EXIF block right after its start-of-image marker, whose first
// image directory holds only the orientation tag, written in either byte order.
Bytes withExifOrientation(const Bytes& jpeg, unsigned orientation, bool little_endian);

// Where the first start-of-frame segment begins (its 0xFF), or the size when none.
std::size_t startOfFrameAt(const Bytes& jpeg);

// The JPEG with the last scan before its end-of-image marker (its header and its data)
// repeated until the file holds scans scans.
Bytes withScansRepeated(const Bytes& jpeg, unsigned scans);
