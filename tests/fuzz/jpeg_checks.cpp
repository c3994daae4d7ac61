// What must hold for any JPEG bytes.

#include <cstring>
#include <sstream>

#include "formats/jpeg_decoder.h"
#include "formats/texture_file.h"
#include "fuzz_checks.h"

namespace {

// Small enough that a decode within them stays quick, so the fuzzer explores rather
// than decodes.
const ImageLimits kFuzzLimits{512, std::uint64_t{1} << 18};

// A refusal from the header reads nothing but the header.
constexpr std::int64_t kRefusalBudget = 64 * 1024;

// What a decode of a width x height image may hold at once: the output and the copy a
// quarter turn makes (CMYK takes four bytes a pixel before it is packed), libjpeg's
// coefficients of the whole image for a progressive file (two bytes a sample, four
// components, their blocks padded out to a 32-pixel MCU), its tables and buffers.
std::uint64_t decodeBudget(std::uint64_t width, std::uint64_t height) {
    const std::uint64_t coefficients = 4 * 2 * (width + 32) * (height + 32);
    return 2 * 4 * width * height + coefficients + (std::uint64_t{2} << 20);
}

std::string describe(const char* what, std::int64_t detail) {
    std::ostringstream text;
    text << what << " (" << detail << ")";
    return text.str();
}

bool withinLimits(const DecodedImage& image) {
    return image.width != 0 && image.height != 0 && image.width <= kFuzzLimits.maxSide &&
           image.height <= kFuzzLimits.maxSide && std::uint64_t{image.width} * image.height <= kFuzzLimits.maxPixels;
}

// The outcome does not depend on the form asked for: RGB holds the RGBA's colours.
std::string rgbAgrees(const std::uint8_t* data, std::size_t size, const DecodedJpeg& rgba) {
    const DecodedJpeg rgb = decodeJpeg(data, size, kFuzzLimits, ImagePixels::RgbWhenOpaque);
    if (rgb.status != rgba.status || rgb.width != rgba.width || rgb.height != rgba.height)
        return "keeping RGB changes the outcome";
    if (rgba.status != JpegStatus::Decoded) return std::string();
    const std::size_t pixels = std::size_t{rgba.width} * rgba.height;
    for (std::size_t i = 0; i < pixels; ++i) {
        if (std::memcmp(rgb.rgba.get() + 3 * i, rgba.rgba.get() + 4 * i, 3) != 0)
            return "RGB and RGBA decode to other colours";
        if (rgba.rgba.get()[4 * i + 3] != 255) return "a JPEG pixel that is not opaque";
    }
    return std::string();
}

} // namespace

std::string checkJpegBytes(const std::uint8_t* data, std::size_t size) {
    std::int64_t peak = 0;
    const DecodedJpeg image = withHeapPeak([&] { return decodeJpeg(data, size, kFuzzLimits); }, peak);
    switch (image.status) {
    case JpegStatus::Decoded:
        if (!image.hasPixels() || !withinLimits(image) || image.channels != 4)
            return "a decoded image outside the limits or without pixels";
        if (image.orientation < 1 || image.orientation > 8) return "an orientation outside 1 to 8";
        break;
    case JpegStatus::TooLarge:
        if (image.hasPixels() || withinLimits(image)) return "refused as too large while within the limits";
        if (heapIsWatched() && peak > kRefusalBudget) return describe("a refused image allocated bytes", peak);
        break;
    case JpegStatus::NotJpeg:
    case JpegStatus::Unsupported:
        if (image.hasPixels()) return "refused yet pixels";
        if (heapIsWatched() && peak > kRefusalBudget) return describe("a refused file allocated bytes", peak);
        break;
    case JpegStatus::Corrupt:
        if (image.hasPixels()) return "corrupt yet pixels";
        break;
    case JpegStatus::Unreadable:
        return "bytes in memory reported unreadable";
    }
    if (image.status != JpegStatus::Decoded && describeJpegFailure(image, kFuzzLimits).empty())
        return "refused without a reason";
    if (heapIsWatched() && static_cast<std::uint64_t>(peak) > decodeBudget(image.width, image.height))
        return describe("the decode held more than the image needs", peak);
    std::string broken = rgbAgrees(data, size, image);
    if (!broken.empty()) return broken;

    // The texture reader, which picks the decoder by the first bytes, agrees.
    const DecodedTexture texture = decodeTexture(data, size, kFuzzLimits);
    if (texture.format == ImageFileFormat::Jpeg && texture.hasPixels() != image.hasPixels())
        return "the texture reader and the JPEG decoder disagree";
    if (texture.status == TextureStatus::Decoded && !texture.hasPixels()) return "a decoded texture without pixels";
    if (texture.status != TextureStatus::Decoded && describeTextureFailure(texture, kFuzzLimits).empty())
        return "a texture refused without a reason";
    return std::string();
}
