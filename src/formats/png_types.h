#pragma once

// What a PNG decode gives and the limits it is held to, shared by the decoder
// (png_decoder.h) and its one-pass path (png_one_pass.h).

#include "formats/decoded_image.h"

enum class PngStatus {
    Decoded,
    Unreadable, // missing, not a regular file, too big to read, or a read error
    NotPng,     // no valid PNG signature and header
    TooLarge,   // refused from the header: beyond the size limits below
    Corrupt     // the header was fine but a critical chunk (PLTE, IDAT, IEND) is damaged, or the
                // image data could not be decoded
};

// The names the PNG reader was written with.
using PngLimits = ImageLimits;
using PngPixels = ImagePixels;

// A PNG decode: the pixels (width and height as the header gives them, also when TooLarge
// or Corrupt) and why there are none.
struct DecodedPng : DecodedImage {
    PngStatus status = PngStatus::Unreadable;
    // When Corrupt because a critical chunk fails its checksum: which one, in words.
    const char* damage = nullptr;
};
