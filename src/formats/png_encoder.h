#pragma once

#include <string>
#include <vector>

#include "formats/atomic_file.h"

// What saving pixels as a PNG came to.
enum class PngSaveStatus {
    Saved,
    EmptyImage,           // no pixel at all: a side of 0
    PixelsDoNotMatchSize, // fewer or more bytes than width x height x 3
    EncodingFailed,       // the encoder refused: PngSaveResult::encoderError says why
    SaveFailed            // encoded, but not saved: PngSaveResult::save says why
};

struct PngSaveResult {
    PngSaveStatus status = PngSaveStatus::Saved;
    unsigned encoderError = 0;
    SaveResult save;

    bool saved() const { return status == PngSaveStatus::Saved; }
};

// Encodes RGB pixels as read back from GL (rows bottom-up, 3 bytes a pixel, no padding)
// into an 8-bit RGB PNG with the top row first, and saves it atomically. On failure no
// file was written.
PngSaveResult savePixelsAsPng(const std::string& path, const std::vector<unsigned char>& bottom_up_rgb, unsigned width,
                              unsigned height);

// Why no file was written, in words for the user; empty for a save that worked.
std::string describePngSave(const PngSaveResult& result);
