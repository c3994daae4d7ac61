#include "formats/png_decoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <sstream>
#include <vector>

#include <libdeflate.h>
#include <lodepng.h>
#include <zlib.h>

#include "formats/png_one_pass.h"
#include "formats/regular_file.h"

namespace {

// Comfortably above any PNG within kMaxImagePixels, even one stored uncompressed at 16
// bits per channel; a bigger file is not worth reading into memory.
constexpr std::size_t kMaxPngFileBytes = std::size_t{1} << 30;

constexpr std::size_t kMinInflateCapacity = 64 * 1024;

// What the zlib hook knows about the image being decoded.
struct InflateContext {
    std::size_t imageDataBytes; // filtered scanlines the header promises, filter bytes included
};

std::uint64_t scanlineBytes(std::uint64_t width, std::uint64_t height, std::uint64_t bits_per_pixel) {
    if (width == 0 || height == 0) return 0;
    return height * (1 + (width * bits_per_pixel + 7) / 8);
}

// The decompressed size of the image data: one filter byte per row, per Adam7 pass when
// the image is interlaced.
std::uint64_t imageDataBytes(unsigned width, unsigned height, const LodePNGInfo& info) {
    const std::uint64_t bpp = lodepng_get_bpp(&info.color);
    if (info.interlace_method == 0) return scanlineBytes(width, height, bpp);
    static const unsigned kStartX[7] = {0, 4, 0, 2, 0, 1, 0};
    static const unsigned kStartY[7] = {0, 0, 4, 0, 2, 0, 1};
    static const unsigned kStepX[7] = {8, 8, 4, 4, 2, 2, 1};
    static const unsigned kStepY[7] = {8, 8, 8, 4, 4, 2, 2};
    std::uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const std::uint64_t pass_width = (std::uint64_t{width} + kStepX[pass] - kStartX[pass] - 1) / kStepX[pass];
        const std::uint64_t pass_height = (std::uint64_t{height} + kStepY[pass] - kStartY[pass] - 1) / kStepY[pass];
        total += scanlineBytes(pass_width, pass_height, bpp);
    }
    return total;
}

// Reallocates data to hold wanted bytes, never more than bound.
bool growBuffer(unsigned char*& data, std::size_t& capacity, std::size_t wanted, std::size_t bound) {
    wanted = std::min(wanted, bound);
    if (wanted <= capacity) return false;
    auto* grown = static_cast<unsigned char*>(std::realloc(data, wanted));
    if (grown == nullptr) return false;
    adviseHugePages(grown + capacity, wanted - capacity);
    data = grown;
    capacity = wanted;
    return true;
}

// Inflates a whole zlib stream into data[0, capacity) in one call with libdeflate, which
// takes well under half of zlib's time over the tens of megabytes of a big image. Output
// that would not fit is an error, as it is for the zlib loop below.
unsigned inflateWhole(unsigned char* data, std::size_t capacity, const unsigned char* in, std::size_t in_size,
                      std::size_t* out_size) {
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    if (decompressor == nullptr) return 1;
    std::size_t produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress(decompressor, in, in_size, data, capacity, &produced);
    libdeflate_free_decompressor(decompressor);
    *out_size = result == LIBDEFLATE_SUCCESS ? produced : 0;
    return result == LIBDEFLATE_SUCCESS ? 0 : 1;
}

// Inflates a zlib stream, appending to *out as LodePNG expects. The image data's size is
// known from the header, so its buffer is allocated once and filled in one call; other
// streams (ICC profiles) start small and go through zlib. Output beyond max_output_size
// is an error: for the image data that limit is exactly the size the header promises.
unsigned inflateWithZlib(unsigned char** out, std::size_t* out_size, const unsigned char* in, std::size_t in_size,
                         const LodePNGDecompressSettings* settings) {
    const auto* context = static_cast<const InflateContext*>(settings->custom_context);
    const std::size_t bound = settings->max_output_size != 0 ? settings->max_output_size : context->imageDataBytes;
    unsigned char* data = *out;
    std::size_t size = *out_size;
    std::size_t capacity = size;
    if (size == 0 && bound == context->imageDataBytes && growBuffer(data, capacity, bound, bound)) {
        *out = data;
        return inflateWhole(data, capacity, in, in_size, out_size);
    }

    z_stream stream{};
    int result = inflateInit(&stream);
    std::size_t consumed = 0;
    while (result == Z_OK || result == Z_BUF_ERROR) {
        if (size == capacity) {
            if (!growBuffer(data, capacity, std::max(kMinInflateCapacity, capacity * 2), bound)) break;
            *out = data;
        }
        const std::size_t in_chunk = std::min<std::size_t>(in_size - consumed, UINT_MAX);
        const std::size_t out_chunk = std::min<std::size_t>(capacity - size, UINT_MAX);
        stream.next_in = const_cast<unsigned char*>(in + consumed);
        stream.avail_in = static_cast<uInt>(in_chunk);
        stream.next_out = data + size;
        stream.avail_out = static_cast<uInt>(out_chunk);
        result = inflate(&stream, Z_NO_FLUSH);
        consumed += in_chunk - stream.avail_in;
        size += out_chunk - stream.avail_out;
        // Room left to write and still no progress: the input ended before the stream did.
        if (result == Z_BUF_ERROR && stream.avail_out != 0) break;
    }
    inflateEnd(&stream);
    *out_size = size;
    return result == Z_STREAM_END ? 0 : 1;
}

DecodedPng failure(PngStatus status, unsigned width = 0, unsigned height = 0) {
    DecodedPng result;
    result.status = status;
    result.width = width;
    result.height = height;
    return result;
}

bool withinLimits(unsigned width, unsigned height, const PngLimits& limits) {
    return width <= limits.maxSide && height <= limits.maxSide && std::uint64_t{width} * height <= limits.maxPixels;
}

std::uint32_t bigEndian32(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

bool isType(const unsigned char* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

bool isCritical(const unsigned char* type) { return (type[0] & 0x20) == 0; }

// The ancillary chunks LodePNG reads and can refuse a file over: colour profiles, text
// (though LodePNG is told not to read it), times, densities and such. The editor shows
// none of them, so they never reach the decoder. tRNS does: it makes pixels transparent.
bool isUnusedButReadByDecoder(const unsigned char* type) {
    static const char* const kUnused[] = {"bKGD", "tEXt", "zTXt", "iTXt", "tIME", "pHYs",
                                          "gAMA", "cHRM", "sRGB", "iCCP", "sBIT"};
    for (const char* unused : kUnused) {
        if (isType(type, unused)) return true;
    }
    return false;
}

// An ancillary chunk type LodePNG does not know, which it skips unread.
const char kSkippedType[4] = {'s', 'k', 'I', 'p'};

bool checksumMatches(const unsigned char* type, std::uint32_t length) {
    // libdeflate's crc32 is the same CRC-32, several times faster than LodePNG's own (a
    // byte at a time), which on a big image's data costs more than a tenth of decoding.
    return libdeflate_crc32(0, type, 4 + std::size_t{length}) == bigEndian32(type + 4 + length);
}

// Whether a tRNS chunk of this length fits the image's colour type, as LodePNG requires.
bool transparencyFits(std::uint32_t length, unsigned colour_type, std::uint32_t palette_entries) {
    switch (colour_type) {
    case 0:
        return length == 2; // a grey key
    case 2:
        return length == 6; // an RGB key
    case 3:
        return length <= palette_entries; // alpha per palette entry
    default:
        return false; // the image has alpha of its own
    }
}

// What the chunks of a file say before it is decoded.
struct ChunkScan {
    const char* damage = nullptr;     // why a critical chunk refuses the file, or null
    std::vector<std::size_t> skipped; // offsets of chunks the decoder must not see
};

// Walks the chunks up to IEND. A critical chunk (IHDR, PLTE, IDAT, IEND) with a wrong
// checksum refuses the file; damage in an ancillary chunk only keeps that chunk from the
// decoder, which never sees the ancillary chunks the editor has no use for either. Stops
// without a verdict at a chunk that runs past the end; LodePNG reports that itself.
ChunkScan scanChunks(const unsigned char* bytes, std::size_t size, unsigned colour_type) {
    ChunkScan scan;
    std::uint32_t palette_entries = 0;
    std::size_t at = 8; // after the signature
    while (at + 12 <= size) {
        const std::uint32_t length = bigEndian32(bytes + at);
        if (length > size - at - 12) break;
        const unsigned char* type = bytes + at + 4;
        if (isCritical(type)) {
            if (!checksumMatches(type, length)) {
                scan.damage = checksumDamage(type);
                return scan;
            }
            if (isType(type, "PLTE")) palette_entries = length / 3;
        } else if (isUnusedButReadByDecoder(type) ||
                   (isType(type, "tRNS") &&
                    (!checksumMatches(type, length) || !transparencyFits(length, colour_type, palette_entries)))) {
            scan.skipped.push_back(at);
        }
        if (isType(type, "IEND")) break;
        at += 12 + std::size_t{length};
    }
    return scan;
}

// Owns a LodePNG state for the length of one decode.
class DecoderState {
public:
    DecoderState() { lodepng_state_init(&state_); }
    ~DecoderState() { lodepng_state_cleanup(&state_); }
    DecoderState(const DecoderState&) = delete;
    DecoderState& operator=(const DecoderState&) = delete;
    LodePNGState* get() { return &state_; }

private:
    LodePNGState state_;
};

// The signature and the header chunk, which lodepng_inspect reads.
constexpr std::size_t kHeaderBytes = 33;

class MemorySource : public PngByteSource {
public:
    MemorySource(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    std::size_t next(const unsigned char*& data, std::size_t wanted) override {
        const std::size_t count = std::min(wanted, size_ - at_);
        data = bytes_ + at_;
        at_ += count;
        return count;
    }

private:
    const unsigned char* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Reads a file a block at a time, so that a big image's compressed data never sits in
// memory whole, telling the observer (when there is one) how far it got after each block.
class FileSource : public PngByteSource {
public:
    FileSource(RegularFile& file, const PngReadObserver& observer) : file_(file), observer_(observer) {}

    std::size_t next(const unsigned char*& data, std::size_t wanted) override {
        if (at_ == filled_ && !refill()) return 0;
        const std::size_t count = std::min(wanted, filled_ - at_);
        data = block_.data() + at_;
        at_ += count;
        return count;
    }

    // A read error, more bytes than a PNG may have, or the observer said stop.
    bool unreadable() const { return stopped_ || file_.readFailed(); }

    // Appends what is left of the file to bytes, for a decode that needs it whole.
    bool readRest(std::vector<unsigned char>& bytes) {
        // Room for the whole file and the byte that shows it did not grow, advised before
        // it is first touched.
        bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(file_.size(), kMaxPngFileBytes)) + 1);
        adviseHugePages(bytes.data(), bytes.capacity());
        do {
            bytes.insert(bytes.end(), block_.begin() + static_cast<std::ptrdiff_t>(at_),
                         block_.begin() + static_cast<std::ptrdiff_t>(filled_));
            at_ = filled_;
        } while (refill());
        return !unreadable();
    }

private:
    // A few hundred microseconds of inflating; more would only add to the decode's memory
    // beside the image, which for an RGB image widened to RGBA is otherwise the inflate's alone.
    static constexpr std::size_t kBlockBytes = 32 * 1024;

    bool refill() {
        if (stopped_) return false;
        const std::size_t got = file_.readSome(reinterpret_cast<char*>(block_.data()), block_.size());
        if (got == 0) return false;
        read_ += got;
        at_ = 0;
        filled_ = got;
        stopped_ = read_ > kMaxPngFileBytes || (observer_ && !observer_(read_));
        return !stopped_;
    }

    RegularFile& file_;
    const PngReadObserver& observer_;
    std::vector<unsigned char> block_ = std::vector<unsigned char>(kBlockBytes);
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
    std::uint64_t read_ = 0;
    bool stopped_ = false;
};

// decodePng on bytes that may be written to (writable: the same bytes, or null, when a
// copy is made if chunks must be kept from the decoder).
DecodedPng decode(const unsigned char* bytes, std::size_t size, unsigned char* writable, const PngLimits& limits,
                  PngPixels pixels) {
    DecoderState state;
    unsigned width = 0;
    unsigned height = 0;
    if (lodepng_inspect(&width, &height, state.get(), bytes, size) != 0) return failure(PngStatus::NotPng);
    if (!withinLimits(width, height, limits)) return failure(PngStatus::TooLarge, width, height);
    const LodePNGInfo& header = state.get()->info_png;
    if (decodesInOnePass(header.color.colortype, header.color.bitdepth, header.interlace_method)) {
        MemorySource rest(bytes + kHeaderBytes, size - kHeaderBytes);
        return decodeInOnePass(rest, width, height, header.color.colortype, pixels);
    }
    const ChunkScan scan = scanChunks(bytes, size, state.get()->info_png.color.colortype);
    if (scan.damage != nullptr) {
        DecodedPng refused = failure(PngStatus::Corrupt, width, height);
        refused.damage = scan.damage;
        return refused;
    }
    // A chunk is kept from the decoder by giving it a type the decoder skips; its
    // checksum no longer matches, which the decoder is told not to check.
    std::vector<unsigned char> copy;
    if (!scan.skipped.empty()) {
        if (writable == nullptr) {
            copy.assign(bytes, bytes + size);
            writable = copy.data();
            bytes = writable;
        }
        for (const std::size_t chunk : scan.skipped) std::memcpy(writable + chunk + 4, kSkippedType, 4);
    }

    InflateContext context{static_cast<std::size_t>(imageDataBytes(width, height, state.get()->info_png))};
    LodePNGDecoderSettings& decoder = state.get()->decoder;
    decoder.zlibsettings.custom_zlib = inflateWithZlib;
    decoder.zlibsettings.custom_context = &context;
    decoder.zlibsettings.max_output_size = context.imageDataBytes;
    decoder.read_text_chunks = 0; // the editor has no use for text, so none is inflated
    decoder.ignore_crc = 1;       // checked above, the chunks that matter, faster
    const LodePNGColorMode& file_colour = state.get()->info_png.color;
    const bool keep_rgb =
        pixels == PngPixels::RgbWhenOpaque && file_colour.colortype == LCT_RGB && file_colour.bitdepth == 8;
    state.get()->info_raw.colortype = keep_rgb ? LCT_RGB : LCT_RGBA;
    state.get()->info_raw.bitdepth = 8;

    unsigned char* decoded = nullptr;
    unsigned decoded_width = 0;
    unsigned decoded_height = 0;
    const unsigned error = lodepng_decode(&decoded, &decoded_width, &decoded_height, state.get(), bytes, size);
    DecodedPng result;
    result.rgba.reset(decoded);
    if (error != 0 || decoded == nullptr) return failure(PngStatus::Corrupt, width, height);
    // A colour key (tRNS) makes some RGB pixels transparent, which only RGBA can show; the
    // header does not tell, so such a rare image is decoded again.
    if (keep_rgb && state.get()->info_png.color.key_defined)
        return decode(bytes, size, nullptr, limits, PngPixels::Rgba);
    result.status = PngStatus::Decoded;
    result.width = decoded_width;
    result.height = decoded_height;
    result.channels = keep_rgb ? 3 : 4;
    return result;
}

} // namespace

DecodedPng decodePng(const unsigned char* bytes, std::size_t size, const PngLimits& limits, PngPixels pixels) {
    return decode(bytes, size, nullptr, limits, pixels);
}

DecodedPng decodePngFile(const std::string& path, const PngLimits& limits, PngPixels pixels) {
    RegularFile file;
    if (file.open(path) != FileOpenStatus::Opened) return failure(PngStatus::Unreadable);
    return decodePngFile(file, limits, pixels, PngReadObserver());
}

DecodedPng decodePngFile(RegularFile& file, const PngLimits& limits, PngPixels pixels,
                         const PngReadObserver& observer) {
    if (file.size() > kMaxPngFileBytes) return failure(PngStatus::Unreadable);
    FileSource source(file, observer);
    std::vector<unsigned char> bytes(kHeaderBytes);
    std::size_t got = 0;
    for (const unsigned char* data = nullptr; got < kHeaderBytes;) {
        const std::size_t count = source.next(data, kHeaderBytes - got);
        if (count == 0) break;
        std::memcpy(bytes.data() + got, data, count);
        got += count;
    }
    bytes.resize(got);
    if (source.unreadable()) return failure(PngStatus::Unreadable);

    DecoderState state;
    unsigned width = 0;
    unsigned height = 0;
    const bool header_read = lodepng_inspect(&width, &height, state.get(), bytes.data(), bytes.size()) == 0;
    const LodePNGInfo& header = state.get()->info_png;
    if (header_read && withinLimits(width, height, limits) &&
        decodesInOnePass(header.color.colortype, header.color.bitdepth, header.interlace_method)) {
        DecodedPng image = decodeInOnePass(source, width, height, header.color.colortype, pixels);
        if (image.status != PngStatus::Decoded && source.unreadable()) return failure(PngStatus::Unreadable);
        return image;
    }
    // Every other image, and every refusal, as from memory; a refusal from the header
    // reads no further than the header.
    if (header_read && withinLimits(width, height, limits) && !source.readRest(bytes))
        return failure(PngStatus::Unreadable);
    return decode(bytes.data(), bytes.size(), bytes.data(), limits, pixels);
}

std::string describePngFailure(const DecodedPng& image, const PngLimits& limits) {
    std::ostringstream reason;
    switch (image.status) {
    case PngStatus::Unreadable:
        reason << "not a readable regular file of at most 1 GiB";
        break;
    case PngStatus::NotPng:
        reason << "not a PNG image";
        break;
    case PngStatus::TooLarge:
        reason << "refused, its header declares " << image.width << "x" << image.height << " pixels, more than "
               << limits.maxSide << " a side or " << limits.maxPixels << " in all";
        break;
    case PngStatus::Corrupt:
        reason << "the " << image.width << "x" << image.height << " image in it is damaged or cut short";
        if (image.damage != nullptr) reason << " (" << image.damage << ")";
        break;
    case PngStatus::Decoded:
        reason << "not a readable PNG image";
        break;
    }
    return reason.str();
}
