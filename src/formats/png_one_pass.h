#pragma once

// The decode of the common PNG images, 8-bit RGB and RGBA without interlacing, into one
// buffer of the pixels' size and little more: the image data is inflated while the
// chunks are read, and each scanline is unfiltered into its place as soon as it is
// complete, while it is still in the cache; an RGB image asked for as RGBA is widened a
// row at a time in the room of its RGBA rows. Other images go through LodePNG
// (png_decoder.cpp).

#include <cstddef>

#include "formats/png_types.h"

// Where the decode reads the file's bytes from: memory, or a file a piece at a time.
class PngByteSource {
public:
    // Points data at the next bytes, at most wanted of them, valid until the next call, and
    // says how many; 0 at the end, on a read error, or once the reader was stopped.
    virtual std::size_t next(const unsigned char*& data, std::size_t wanted) = 0;

protected:
    ~PngByteSource() = default;
};

// Whether decodeInOnePass takes an image of this colour type, bit depth and interlace
// method (from IHDR).
bool decodesInOnePass(unsigned colour_type, unsigned bit_depth, unsigned interlace_method);

// Decodes the chunks after IHDR as png_decoder.h describes for decodePng: critical chunks
// checked against their checksums, ancillary ones skipped except a tRNS that fits. The
// source starts right after the header chunk; width and height are the header's, already
// within the limits.
DecodedPng decodeInOnePass(PngByteSource& source, unsigned width, unsigned height, unsigned colour_type,
                           PngPixels pixels);

// Shared with LodePNG's path.

// Why a critical chunk of this type refuses the file when its checksum is wrong, in words.
const char* checksumDamage(const unsigned char* type);
