#pragma once

// Texture files by what they hold, not by their name: a file named .png that holds a
// JPEG (as downloaded models often have) decodes as the JPEG it is.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "formats/decoded_image.h"
#include "formats/jpeg_decoder.h"
#include "formats/png_types.h"
#include "formats/regular_file.h"

enum class ImageFileFormat { Png, Jpeg, Unknown };

// What the first bytes say: the PNG signature, the JPEG start-of-image marker (two bytes
// and the next marker's 0xFF), or neither.
ImageFileFormat textureFormatOf(const unsigned char* bytes, std::size_t size);

enum class TextureStatus {
    Decoded,
    Unreadable, // missing, not a regular file, a read error, or stopped before the first bytes
    NotAnImage, // neither a PNG nor a JPEG
    Refused     // the PNG or JPEG decoder refused it: its verdict says why
};

// The pixels of a texture file and, when there are none, the verdict of the decoder its
// first bytes chose (whose own pixels have been moved here).
struct DecodedTexture : DecodedImage {
    TextureStatus status = TextureStatus::Unreadable;
    ImageFileFormat format = ImageFileFormat::Unknown;
    DecodedPng png;   // when format is Png
    DecodedJpeg jpeg; // when format is Jpeg
};

// Decodes PNG or JPEG bytes, chosen by their first bytes, under limits.
DecodedTexture decodeTexture(const unsigned char* bytes, std::size_t size, const ImageLimits& limits,
                             ImagePixels pixels = ImagePixels::Rgba);

// Told how many bytes of the file have been read; false stops the reading.
using TextureReadObserver = std::function<bool(std::uint64_t bytes_read)>;

// decodeTexture on a file already opened: its first bytes are read to choose the
// decoder, which then reads the file from the start as decodePngFile or decodeJpegFile
// do, with the observer told as they read.
DecodedTexture decodeTextureFile(RegularFile& file, const ImageLimits& limits, ImagePixels pixels,
                                 const TextureReadObserver& observer);

// decodeTextureFile on the file at path, read only when it is a regular file.
DecodedTexture decodeTextureFile(const std::string& path, const ImageLimits& limits,
                                 ImagePixels pixels = ImagePixels::Rgba);

// Why texture, decoded under limits, gives no pixels, in words for the user: the
// chosen decoder's wording, or "not a PNG or JPEG image".
std::string describeTextureFailure(const DecodedTexture& texture, const ImageLimits& limits);
