#include "formats/png_encoder.h"

#include <algorithm>
#include <string_view>

#include <lodepng.h>

#include "formats/atomic_file.h"

namespace {

std::vector<unsigned char> topDown(const std::vector<unsigned char>& bottomUp, std::size_t rowBytes,
                                   unsigned height) {
    std::vector<unsigned char> rows(bottomUp.size());
    for (unsigned y = 0; y < height; ++y) {
        const auto source = bottomUp.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * rowBytes);
        std::copy(source, source + static_cast<std::ptrdiff_t>(rowBytes),
                  rows.begin() + static_cast<std::ptrdiff_t>(y * rowBytes));
    }
    return rows;
}

} // namespace

PngSaveResult savePixelsAsPng(const std::string& path, const std::vector<unsigned char>& bottomUpRgb,
                              unsigned width, unsigned height) {
    PngSaveResult result;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    if (width == 0 || height == 0) {
        result.status = PngSaveStatus::EmptyImage;
        return result;
    }
    if (bottomUpRgb.size() != rowBytes * height) {
        result.status = PngSaveStatus::PixelsDoNotMatchSize;
        return result;
    }
    std::vector<unsigned char> png;
    result.encoderError = lodepng::encode(png, topDown(bottomUpRgb, rowBytes, height), width, height, LCT_RGB, 8);
    if (result.encoderError != 0) {
        result.status = PngSaveStatus::EncodingFailed;
        return result;
    }
    result.save = saveFileAtomically(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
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
