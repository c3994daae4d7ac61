/*
 * Sorts image data by its leading bytes, hands it to the PNG or JPEG decoder, and folds either
 * decoder's result into one texture type. Memory and file input take parallel paths: pick the
 * format, decode, then convert the result in a per-format helper that moves the pixels out and
 * keeps the remaining verdict. That kept verdict is what the failure text is later built from, so
 * format and verdict have to travel together.
 */
#include "formats/texture_file.h"

#include <cstring>
#include <utility>

#include "formats/png_decoder.h"

namespace {

// Enough for either signature.
constexpr std::size_t kSignatureBytes = 8;

DecodedTexture withStatus(TextureStatus status, ImageFileFormat format = ImageFileFormat::Unknown) {
    DecodedTexture texture;
    texture.status = status;
    texture.format = format;
    return texture;
}

// Takes the decoder's pixels and size; the rest of its verdict stays in it.
void takePixels(DecodedTexture& texture, DecodedImage& decoded) {
    texture.width = decoded.width;
    texture.height = decoded.height;
    texture.channels = decoded.channels;
    texture.rgba = std::move(decoded.rgba);
    // Judged on the fields just filled in, so it must come after them; it also overwrites whatever
    // status the caller had set.
    texture.status = texture.hasPixels() ? TextureStatus::Decoded : TextureStatus::Refused;
}

DecodedTexture fromPng(DecodedPng png) {
    DecodedTexture texture = withStatus(TextureStatus::Refused, ImageFileFormat::Png);
    takePixels(texture, png);
    // Has to follow takePixels, which knows only Decoded and Refused and would erase Unreadable,
    // and precede the move of png.
    if (png.status == PngStatus::Unreadable) texture.status = TextureStatus::Unreadable;
    texture.png = std::move(png);
    return texture;
}

DecodedTexture fromJpeg(DecodedJpeg jpeg) {
    DecodedTexture texture = withStatus(TextureStatus::Refused, ImageFileFormat::Jpeg);
    takePixels(texture, jpeg);
    if (jpeg.status == JpegStatus::Unreadable) texture.status = TextureStatus::Unreadable;
    texture.jpeg = std::move(jpeg);
    return texture;
}

} // namespace

ImageFileFormat textureFormatOf(const unsigned char* bytes, std::size_t size) {
    static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The size test comes first, so shorter input is never read past its end.
    if (size >= sizeof kPngSignature && std::memcmp(bytes, kPngSignature, sizeof kPngSignature) == 0)
        return ImageFileFormat::Png;
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return ImageFileFormat::Jpeg;
    return ImageFileFormat::Unknown;
}

DecodedTexture decodeTexture(const unsigned char* bytes, std::size_t size, const ImageLimits& limits,
                             ImagePixels pixels) {
    switch (textureFormatOf(bytes, size)) {
    case ImageFileFormat::Png:
        return fromPng(decodePng(bytes, size, limits, pixels));
    case ImageFileFormat::Jpeg:
        return fromJpeg(decodeJpeg(bytes, size, limits, pixels));
    case ImageFileFormat::Unknown:
        break;
    }
    return withStatus(TextureStatus::NotAnImage);
}

DecodedTexture decodeTextureFile(RegularFile& file, const ImageLimits& limits, ImagePixels pixels,
                                 const TextureReadObserver& observer) {
    unsigned char signature[kSignatureBytes];
    std::size_t got = 0;
    // A read may return fewer bytes than asked for, so reading goes on until the buffer is full or
    // a read gives 0. A 5-byte file leaves got at 5, and only those bytes are examined.
    while (got < sizeof signature) {
        const std::size_t more = file.readSome(reinterpret_cast<char*>(signature + got), sizeof signature - got);
        if (more == 0) break;
        got += more;
    }
    // The decoder needs the signature bytes again, so a file that cannot be rewound counts as
    // unreadable.
    if (file.readFailed() || !file.rewind()) return withStatus(TextureStatus::Unreadable);
    switch (textureFormatOf(signature, got)) {
    case ImageFileFormat::Png:
        return fromPng(decodePngFile(file, limits, pixels, observer));
    case ImageFileFormat::Jpeg:
        return fromJpeg(decodeJpegFile(file, limits, pixels, observer));
    case ImageFileFormat::Unknown:
        break;
    }
    return withStatus(TextureStatus::NotAnImage);
}

DecodedTexture decodeTextureFile(const std::string& path, const ImageLimits& limits, ImagePixels pixels) {
    RegularFile file;
    if (file.open(path) != FileOpenStatus::Opened) return withStatus(TextureStatus::Unreadable);
    // The observer is empty here: no one follows this read or stops it.
    return decodeTextureFile(file, limits, pixels, TextureReadObserver());
}

std::string describeTextureFailure(const DecodedTexture& texture, const ImageLimits& limits) {
    switch (texture.status) {
    case TextureStatus::Unreadable:
        // Used even when a decoder was chosen and then hit unreadable input; that decoder's own
        // wording is not consulted.
        return "not a readable regular file of at most 1 GiB";
    case TextureStatus::NotAnImage:
        return "not a PNG or JPEG image";
    case TextureStatus::Refused:
    case TextureStatus::Decoded:
        break;
    }
    if (texture.format == ImageFileFormat::Png) return describePngFailure(texture.png, limits);
    if (texture.format == ImageFileFormat::Jpeg) return describeJpegFailure(texture.jpeg, limits);
    return "not a PNG or JPEG image";
}
