/*
 * Flips and encodes the pixels wholly in memory and hands them to the atomic save only once a
 * complete PNG exists, so an earlier refusal never reaches path. The step that fails sets the
 * status, which later picks the wording.
 */
#include "formats/png_encoder.h"

#include <algorithm>
#include <string_view>

#include <lodepng.h>

#include "formats/atomic_file.h"

namespace {

// Row y is copied from row height - 1 - y: with height 3, row 0 comes from row 2. Nothing here
// checks that bottom_up holds row_bytes * height bytes; the caller must.
std::vector<unsigned char> topDown(const std::vector<unsigned char>& bottom_up, std::size_t row_bytes,
                                   unsigned height) {
    std::vector<unsigned char> rows(bottom_up.size());
    for (unsigned y = 0; y < height; ++y) {
        const auto source = bottom_up.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row_bytes);
        std::copy(source, source + static_cast<std::ptrdiff_t>(row_bytes),
                  rows.begin() + static_cast<std::ptrdiff_t>(y * row_bytes));
    }
    return rows;
}

} // namespace

PngSaveResult savePixelsAsPng(const std::string& path, const std::vector<unsigned char>& bottom_up_rgb, unsigned width,
                              unsigned height) {
    PngSaveResult result;
    // Widened before multiplying, so the product is not computed in unsigned.
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    if (width == 0 || height == 0) {
        result.status = PngSaveStatus::EmptyImage;
        return result;
    }
    // A 2x2 image needs 12 bytes; rows padded to 8 would give 16 and be refused.
    if (bottom_up_rgb.size() != row_bytes * height) {
        result.status = PngSaveStatus::PixelsDoNotMatchSize;
        return result;
    }
    std::vector<unsigned char> png;
    result.encoderError = lodepng::encode(png, topDown(bottom_up_rgb, row_bytes, height), width, height, LCT_RGB, 8);
    if (result.encoderError != 0) {
        result.status = PngSaveStatus::EncodingFailed;
        return result;
    }
    result.save = saveFileAtomically(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    // The status starts as Saved, so only a failure is written.
    if (!result.save.saved()) result.status = PngSaveStatus::SaveFailed;
    return result;
}

std::string describePngSave(const PngSaveResult& result) {
    switch (result.status) {
    case PngSaveStatus::Saved:
        return "";
    case PngSaveStatus::EmptyImage:
        return "the view is empty";
    case PngSaveStatus::PixelsDoNotMatchSize:
        return "the pixels do not match the view's size";
    case PngSaveStatus::EncodingFailed:
        return std::string("encoding the PNG failed: ") + lodepng_error_text(result.encoderError);
    case PngSaveStatus::SaveFailed:
        return describeSave(result.save);
    }
    return "";
}
