#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "formats/png_types.h"
#include "formats/regular_file.h"

// Decodes PNG bytes into 8-bit RGBA (or RGB, see PngPixels), whatever the file's colour
// type and depth. The header is checked against limits before anything is decoded. Only
// the chunks that make the pixels are decoded: IHDR, PLTE, IDAT, IEND and tRNS. Damage in
// a critical one refuses the file (Corrupt); an ancillary chunk with a wrong checksum or
// contents (a broken colour profile or text, a tRNS that does not fit the image) is
// skipped, as other viewers skip it, and the image decodes as it would without it. No
// GL is involved.
DecodedPng decodePng(const unsigned char* bytes, std::size_t size, const PngLimits& limits,
                     PngPixels pixels = PngPixels::Rgba);

// decodePng on the file at path, read only when it is a regular file.
DecodedPng decodePngFile(const std::string& path, const PngLimits& limits, PngPixels pixels = PngPixels::Rgba);

// Told how many bytes of the file have been read; false stops the reading, and the
// decode then reports the file Unreadable.
using PngReadObserver = std::function<bool(std::uint64_t bytes_read)>;

// decodePngFile on a file already opened. An 8-bit RGB or RGBA image without interlacing
// is decoded as its file is read, a block at a time, so the memory it takes is the
// image's and little more; any other image's file is read whole first. A file beyond
// 1 GiB is Unreadable.
DecodedPng decodePngFile(RegularFile& file, const PngLimits& limits, PngPixels pixels, const PngReadObserver& observer);

// Why image, decoded under limits, gives no pixels, in words for the user: the file's
// header size for an image refused or damaged, and which chunk failed its checksum.
std::string describePngFailure(const DecodedPng& image, const PngLimits& limits);
