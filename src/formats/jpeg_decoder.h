#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "formats/decoded_image.h"
#include "formats/regular_file.h"

enum class JpegStatus {
    Decoded,
    Unreadable,  // missing, not a regular file, too big to read, a read error, or stopped
    NotJpeg,     // no start-of-image marker
    TooLarge,    // refused from the header: beyond the size limits
    Unsupported, // a kind of JPEG the editor does not decode: DecodedJpeg::reason says which
    Corrupt      // cut short, or damaged where libjpeg cannot go on: DecodedJpeg::reason says how
};

// A JPEG decode: the pixels, turned as the file's EXIF orientation says, and why there
// are none. width and height are the pixels' once decoded (a quarter turn swaps them),
// the header's when refused.
struct DecodedJpeg : DecodedImage {
    JpegStatus status = JpegStatus::Unreadable;
    int orientation = 1; // the EXIF orientation the pixels were turned by, 1 to 8
    std::string reason;  // for Unsupported and Corrupt, in words
};

// Progressive files of more scans than this are refused before decoding: each scan walks
// the whole image again, encoders write about ten, and a hostile file a thousand.
constexpr unsigned kMaxJpegScans = 100;

// Decodes JPEG bytes with libjpeg-turbo into 8-bit RGBA, or RGB when RgbWhenOpaque is
// asked for (a JPEG is always opaque), whatever the file's colour: grey and YCbCr as the
// library converts them, CMYK and YCCK from the inverted CMYK that Adobe's files and
// libjpeg store (R = C x K / 255 ...). The markers are walked first (jpeg_markers.h):
// the header is checked against limits before any pixel memory is taken, a file cut
// short is Corrupt, a 12-bit, lossless, hierarchical or odd-component file is
// Unsupported, and so is a progressive one of more than kMaxJpegScans scans (libjpeg's
// own scan limit, TJFLAG_LIMITSCANS, stays on behind it). Damage libjpeg only warns
// about (stray bytes between markers) leaves the image as other viewers show it; damage
// it cannot decode past is Corrupt. EXIF orientations 2 to 8 turn or mirror the pixels
// after the decode, which for a quarter turn takes a second image-sized buffer for a
// moment. No GL is involved.
DecodedJpeg decodeJpeg(const unsigned char* bytes, std::size_t size, const ImageLimits& limits,
                       ImagePixels pixels = ImagePixels::Rgba);

// decodeJpeg on the file at path, read only when it is a regular file.
DecodedJpeg decodeJpegFile(const std::string& path, const ImageLimits& limits, ImagePixels pixels = ImagePixels::Rgba);

// Told how many bytes of the file have been read; false stops the reading, and the
// decode then reports the file Unreadable.
using JpegReadObserver = std::function<bool(std::uint64_t bytes_read)>;

// decodeJpegFile on a file already opened, read a block at a time with the observer told
// after each. The first block is looked at before the rest is read: a file refused from
// its header is read no further. The decode itself runs once the file is in memory and is
// not interrupted. A file beyond 1 GiB is Unreadable.
DecodedJpeg decodeJpegFile(RegularFile& file, const ImageLimits& limits, ImagePixels pixels,
                           const JpegReadObserver& observer);

// Why image, decoded under limits, gives no pixels, in words for the user.
std::string describeJpegFailure(const DecodedJpeg& image, const ImageLimits& limits);
