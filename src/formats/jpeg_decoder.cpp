#include "formats/jpeg_decoder.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

#include <turbojpeg.h>

#include "formats/jpeg_markers.h"

namespace {

// Far above any JPEG within kMaxImagePixels; a bigger file is not worth reading.
constexpr std::size_t kMaxJpegFileBytes = std::size_t{1} << 30;

// The first look at a file: its header lies within the first few kilobytes unless a
// colour profile or a thumbnail comes first, which rarely take more than this.
constexpr std::size_t kFirstLookBytes = 256 * 1024;

constexpr std::size_t kReadBlockBytes = 4 * 1024 * 1024;

DecodedJpeg failure(JpegStatus status, unsigned width = 0, unsigned height = 0, std::string reason = {}) {
    DecodedJpeg result;
    result.status = status;
    result.width = width;
    result.height = height;
    result.reason = std::move(reason);
    return result;
}

bool withinLimits(unsigned width, unsigned height, const ImageLimits& limits) {
    return width <= limits.maxSide && height <= limits.maxSide && std::uint64_t{width} * height <= limits.maxPixels;
}

// Why a frame the walk found cannot be decoded, or null when it can.
const char* unsupportedFrame(const JpegStructure& structure) {
    const unsigned char marker = structure.frameMarker;
    if (marker == 0xC3 || marker == 0xC7 || marker == 0xCB || marker == 0xCF) return "a lossless JPEG";
    if (marker == 0xC5 || marker == 0xC6 || marker == 0xCD || marker == 0xCE) return "a hierarchical JPEG";
    if (structure.precision == 12) return "a 12-bit JPEG";
    if (structure.precision != 8) return "a JPEG of other than 8 bits per sample";
    if (structure.components != 1 && structure.components != 3 && structure.components != 4)
        return "a JPEG of other than 1, 3 or 4 colour components";
    return nullptr;
}

// What the header alone decides: a verdict, or Decoded when the file may be decoded.
DecodedJpeg judgeHeader(const JpegStructure& structure, const ImageLimits& limits) {
    if (!structure.startsLikeJpeg) return failure(JpegStatus::NotJpeg);
    if (!structure.frameFound) return failure(JpegStatus::Corrupt, 0, 0, "no frame header before its image data");
    const unsigned width = structure.width;
    const unsigned height = structure.height;
    if (const char* why = unsupportedFrame(structure)) return failure(JpegStatus::Unsupported, width, height, why);
    if (height == 0 || width == 0)
        return failure(JpegStatus::Unsupported, width, height, "a JPEG that declares no height or no width");
    if (!withinLimits(width, height, limits)) return failure(JpegStatus::TooLarge, width, height);
    DecodedJpeg may;
    may.status = JpegStatus::Decoded;
    return may;
}

class Decompressor {
public:
    Decompressor() : handle_(tjInitDecompress()) {}
    ~Decompressor() {
        if (handle_ != nullptr) tjDestroy(handle_);
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    tjhandle get() const { return handle_; }
    std::string error() const { return handle_ != nullptr ? tjGetErrorStr2(handle_) : "no decompressor"; }

private:
    tjhandle handle_;
};

// Whether a TurboJPEG call gave its result: it also reports failure when libjpeg only
// warned (stray bytes between markers, say), and then the result is there as other
// viewers show it.
bool succeeded(const Decompressor& decompressor, int returned) {
    return returned == 0 || tjGetErrorCode(decompressor.get()) == TJERR_WARNING;
}

// Decompresses (decompress(extra flags) is one call of tjDecompress2) and says whether
// every row came out. TurboJPEG reports a call that only warned as failed, and keeps
// reporting "warning" once one has been given, even when a fatal error follows it and
// leaves rows unwritten; libjpeg keeps the text of its first warning but writes over it
// with a fatal error's. So a damaged file is decompressed twice: first stopping at its
// first warning, whose text that gives, then to the end; the same text at the end means
// warnings only. A sound file is decompressed once.
template <typename Decompress>
bool decompressedDespiteWarnings(const Decompressor& decompressor, const Decompress& decompress) {
    if (decompress(TJFLAG_STOPONWARNING)) return true;
    if (tjGetErrorCode(decompressor.get()) != TJERR_WARNING) return false;
    const std::string first_warning = decompressor.error();
    return decompress(0) || decompressor.error() == first_warning;
}

// CMYK as libjpeg stores it, inverted: 255 is no ink. Packed into RGB or RGBA in place,
// front to back, so every pixel is read before it is written over.
void convertInvertedCmyk(unsigned char* pixels, std::size_t count, unsigned channels) {
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* cmyk = pixels + 4 * i;
        const unsigned k = cmyk[3];
        const auto r = static_cast<unsigned char>((cmyk[0] * k + 127) / 255);
        const auto g = static_cast<unsigned char>((cmyk[1] * k + 127) / 255);
        const auto b = static_cast<unsigned char>((cmyk[2] * k + 127) / 255);
        unsigned char* out = pixels + channels * i;
        out[0] = r;
        out[1] = g;
        out[2] = b;
        if (channels == 4) out[3] = 255;
    }
}

// Where the pixel (x, y) of the turned image comes from in the stored one, as EXIF
// orientation defines it: the stored image is width x height.
struct Source {
    unsigned x;
    unsigned y;
};
Source sourceOf(int orientation, unsigned x, unsigned y, unsigned width, unsigned height) {
    switch (orientation) {
    case 2: // mirrored left to right
        return {width - 1 - x, y};
    case 3: // half a turn
        return {width - 1 - x, height - 1 - y};
    case 4: // mirrored top to bottom
        return {x, height - 1 - y};
    case 5: // mirrored about the diagonal from the top left
        return {y, x};
    case 6: // stored a quarter turn anticlockwise: shown turned clockwise
        return {y, height - 1 - x};
    case 7: // mirrored about the other diagonal
        return {width - 1 - y, height - 1 - x};
    case 8: // stored a quarter turn clockwise: shown turned anticlockwise
        return {width - 1 - y, x};
    default:
        return {x, y};
    }
}

// Turns image (stored pixels) as orientation says. Orientations that keep the size are
// done within the buffer, by swapping pixel pairs; quarter turns copy into a new one.
bool applyOrientation(DecodedJpeg& image, int orientation) {
    if (orientation < 2 || orientation > 8) return true;
    const unsigned width = image.width;
    const unsigned height = image.height;
    const unsigned channels = image.channels;
    unsigned char* pixels = image.rgba.get();
    auto at = [&](unsigned x, unsigned y, unsigned row_width) {
        return pixels + (std::size_t{y} * row_width + x) * channels;
    };
    if (orientation <= 4) {
        // Each pixel and its source swap once: walk the first half of the pixels.
        const std::size_t count = std::size_t{width} * height;
        for (std::size_t i = 0; i < count; ++i) {
            const auto x = static_cast<unsigned>(i % width);
            const auto y = static_cast<unsigned>(i / width);
            const Source from = sourceOf(orientation, x, y, width, height);
            const std::size_t j = std::size_t{from.y} * width + from.x;
            if (j <= i) continue;
            unsigned char held[4];
            std::memcpy(held, at(x, y, width), channels);
            std::memcpy(at(x, y, width), at(from.x, from.y, width), channels);
            std::memcpy(at(from.x, from.y, width), held, channels);
        }
        return true;
    }
    auto* turned = static_cast<unsigned char*>(std::malloc(std::size_t{width} * height * channels));
    if (turned == nullptr) return false;
    const unsigned turned_width = height;
    const unsigned turned_height = width;
    for (unsigned y = 0; y < turned_height; ++y) {
        unsigned char* row = turned + std::size_t{y} * turned_width * channels;
        for (unsigned x = 0; x < turned_width; ++x) {
            const Source from = sourceOf(orientation, x, y, width, height);
            std::memcpy(row + std::size_t{x} * channels, at(from.x, from.y, width), channels);
        }
    }
    image.rgba.reset(turned);
    image.width = turned_width;
    image.height = turned_height;
    return true;
}

// The decode of bytes whose markers have been walked whole.
DecodedJpeg decodeWalked(const unsigned char* bytes, std::size_t size, const JpegStructure& structure,
                         const ImageLimits& limits, ImagePixels pixels) {
    DecodedJpeg verdict = judgeHeader(structure, limits);
    if (verdict.status != JpegStatus::Decoded) return verdict;
    const unsigned width = structure.width;
    const unsigned height = structure.height;
    if (!structure.complete)
        return failure(JpegStatus::Corrupt, width, height, structure.damage != nullptr ? structure.damage : "");
    if (structure.scans > kMaxJpegScans) {
        std::ostringstream why;
        why << "a progressive JPEG of " << structure.scans << " scans, more than " << kMaxJpegScans;
        return failure(JpegStatus::Unsupported, width, height, why.str());
    }

    Decompressor decompressor;
    int header_width = 0;
    int header_height = 0;
    int subsampling = 0;
    int colour_space = 0;
    if (decompressor.get() == nullptr ||
        !succeeded(decompressor, tjDecompressHeader3(decompressor.get(), bytes, static_cast<unsigned long>(size),
                                                     &header_width, &header_height, &subsampling, &colour_space)))
        return failure(JpegStatus::Corrupt, width, height, decompressor.error());
    // libjpeg reads the first frame as the walk did; should they ever differ, the
    // library's size is the one it would fill.
    if (header_width <= 0 || header_height <= 0)
        return failure(JpegStatus::Corrupt, width, height, "libjpeg finds no image size in it");
    if (!withinLimits(static_cast<unsigned>(header_width), static_cast<unsigned>(header_height), limits))
        return failure(JpegStatus::TooLarge, static_cast<unsigned>(header_width), static_cast<unsigned>(header_height));

    const bool cmyk = colour_space == TJCS_CMYK || colour_space == TJCS_YCCK;
    const unsigned channels = pixels == ImagePixels::RgbWhenOpaque ? 3 : 4;
    const int format = cmyk ? TJPF_CMYK : channels == 3 ? TJPF_RGB : TJPF_RGBA;
    const std::size_t count = static_cast<std::size_t>(header_width) * static_cast<std::size_t>(header_height);
    const std::size_t bytes_needed = count * static_cast<std::size_t>(tjPixelSize[format]);
    DecodedJpeg image;
    image.rgba.reset(static_cast<unsigned char*>(std::malloc(bytes_needed)));
    if (!image.rgba) return failure(JpegStatus::TooLarge, width, height);
    adviseHugePages(image.rgba.get(), bytes_needed);
    const auto decompress = [&](int flags) {
        return tjDecompress2(decompressor.get(), bytes, static_cast<unsigned long>(size), image.rgba.get(),
                             header_width, 0, header_height, format, TJFLAG_LIMITSCANS | flags) == 0;
    };
    if (!decompressedDespiteWarnings(decompressor, decompress))
        return failure(JpegStatus::Corrupt, width, height, decompressor.error());
    if (cmyk) convertInvertedCmyk(image.rgba.get(), count, channels);
    image.status = JpegStatus::Decoded;
    image.width = static_cast<unsigned>(header_width);
    image.height = static_cast<unsigned>(header_height);
    image.channels = channels;
    if (!applyOrientation(image, structure.orientation)) return failure(JpegStatus::TooLarge, width, height);
    image.orientation = structure.orientation;
    return image;
}

// Appends the rest of file to bytes a block at a time, telling observer the total read
// after each block. False on a read error, past kMaxJpegFileBytes, or when told to stop.
bool readRest(RegularFile& file, std::vector<unsigned char>& bytes, const JpegReadObserver& observer) {
    // Room for the whole file and the byte that shows it did not grow.
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kMaxJpegFileBytes)) + 1);
    for (;;) {
        const std::size_t filled = bytes.size();
        if (filled > kMaxJpegFileBytes) return false;
        // Up to the room reserved; a file that grew since it was opened grows the buffer.
        const std::size_t room = bytes.capacity() > filled ? bytes.capacity() - filled : kReadBlockBytes;
        const std::size_t want = std::min(room, kReadBlockBytes);
        bytes.resize(filled + want);
        const std::size_t got = file.readSome(reinterpret_cast<char*>(bytes.data() + filled), want);
        bytes.resize(filled + got);
        if (got == 0) return !file.readFailed();
        if (observer && !observer(bytes.size())) return false;
    }
}

} // namespace

DecodedJpeg decodeJpeg(const unsigned char* bytes, std::size_t size, const ImageLimits& limits, ImagePixels pixels) {
    return decodeWalked(bytes, size, readJpegStructure(bytes, size), limits, pixels);
}

DecodedJpeg decodeJpegFile(const std::string& path, const ImageLimits& limits, ImagePixels pixels) {
    RegularFile file;
    if (file.open(path) != FileOpenStatus::Opened) return failure(JpegStatus::Unreadable);
    return decodeJpegFile(file, limits, pixels, JpegReadObserver());
}

DecodedJpeg decodeJpegFile(RegularFile& file, const ImageLimits& limits, ImagePixels pixels,
                           const JpegReadObserver& observer) {
    if (file.size() > kMaxJpegFileBytes) return failure(JpegStatus::Unreadable);
    std::vector<unsigned char> bytes(kFirstLookBytes);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const std::size_t more = file.readSome(reinterpret_cast<char*>(bytes.data() + got), bytes.size() - got);
        if (more == 0) break;
        got += more;
    }
    bytes.resize(got);
    if (file.readFailed() || (observer && !observer(got))) return failure(JpegStatus::Unreadable);
    const JpegStructure header = readJpegStructure(bytes.data(), bytes.size(), true);
    if (!header.startsLikeJpeg || header.frameFound) {
        DecodedJpeg verdict = judgeHeader(header, limits);
        if (verdict.status != JpegStatus::Decoded) return verdict;
    }
    if (got == kFirstLookBytes && !readRest(file, bytes, observer)) return failure(JpegStatus::Unreadable);
    return decodeJpeg(bytes.data(), bytes.size(), limits, pixels);
}

std::string describeJpegFailure(const DecodedJpeg& image, const ImageLimits& limits) {
    std::ostringstream reason;
    switch (image.status) {
    case JpegStatus::Unreadable:
        reason << "not a readable regular file of at most 1 GiB";
        break;
    case JpegStatus::NotJpeg:
        reason << "not a JPEG image";
        break;
    case JpegStatus::TooLarge:
        reason << "refused, its header declares " << image.width << "x" << image.height << " pixels, more than "
               << limits.maxSide << " a side or " << limits.maxPixels << " in all";
        break;
    case JpegStatus::Unsupported:
        reason << image.reason << ", which the editor does not read";
        break;
    case JpegStatus::Corrupt:
        reason << "the " << image.width << "x" << image.height << " image in it is damaged or cut short";
        if (!image.reason.empty()) reason << " (" << image.reason << ")";
        break;
    case JpegStatus::Decoded:
        reason << "not a readable JPEG image";
        break;
    }
    return reason.str();
}
