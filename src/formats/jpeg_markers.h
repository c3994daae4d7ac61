#pragma once

// The structure of a JPEG file, read from its markers before anything is decoded: the
// frame's size and kind, how many scans it has, its EXIF orientation, and whether it is
// whole. Part of the JPEG reader (jpeg_decoder.h); libjpeg-turbo decodes the pixels.

#include <cstddef>

struct JpegStructure {
    bool startsLikeJpeg = false;   // begins with the start-of-image marker
    bool frameFound = false;       // a start-of-frame marker was read
    unsigned char frameMarker = 0; // its second byte: 0xC0 baseline, 0xC2 progressive, ...
    unsigned precision = 0;        // bits per sample
    unsigned width = 0;
    unsigned height = 0;
    unsigned components = 0;
    unsigned scans = 0;    // start-of-scan markers up to where the walk ended
    int orientation = 1;   // from the first EXIF block that gives one: 1 to 8; 1 without
    bool complete = false; // the end-of-image marker was reached
    // Why the walk stopped before the end-of-image marker, in words: the bytes ended
    // inside a segment or a scan, or a segment's length is impossible. Null when complete,
    // and when only the header was asked for and found.
    const char* damage = nullptr;
};

// Walks the markers of bytes from the start-of-image marker on. Scans are skipped over
// their entropy-coded data (stuffed bytes and restart markers); bytes between segments
// that are no marker are skipped as libjpeg skips them. With header_only the walk ends at
// the start-of-frame marker, for a look at the first bytes of a file that has not been
// read whole. Reads nothing beyond size.
JpegStructure readJpegStructure(const unsigned char* bytes, std::size_t size, bool header_only = false);

// The orientation an APP1 segment's payload (after its length) gives when it is an EXIF
// block: tag 0x0112 of the first image directory, little- or big-endian. 0 when the
// payload is not EXIF or holds no usable orientation.
int exifOrientation(const unsigned char* payload, std::size_t size);
