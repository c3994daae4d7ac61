#pragma once

// What a PNG decode gives and the limits it is held to, shared by the decoder
// (png_decoder.h) and its one-pass path (png_one_pass.h).

#include <cstdint>
#include <cstdlib>
#include <memory>

enum class PngStatus {
    Decoded,
    Unreadable, // missing, not a regular file, too big to read, or a read error
    NotPng,     // no valid PNG signature and header
    TooLarge,   // refused from the header: beyond the size limits below
    Corrupt     // the header was fine but a critical chunk (PLTE, IDAT, IEND) is damaged, or the
                // image data could not be decoded
};

// Images the editor refuses to decode. The decoder has no limit of its own: a tiny file
// can declare 100000 x 100000 pixels and make it ask for 40 GB.
struct PngLimits {
    std::uint32_t maxSide;   // the GL's largest texture side
    std::uint64_t maxPixels; // width times height
};

// 8192 x 8192 pixels, 256 MB once decoded to RGBA.
constexpr std::uint64_t kMaxImagePixels = std::uint64_t{64} << 20;

struct FreeDeleter {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};

// What decodePng delivers: always R, G, B, A; or, for an opaque 8-bit RGB image, its
// R, G, B as they are, which spares a big photograph a conversion pass and a third more
// memory when the GL can add the alpha while it copies.
enum class PngPixels { Rgba, RgbWhenOpaque };

struct DecodedPng {
    PngStatus status = PngStatus::Unreadable;
    unsigned width = 0; // as the header gives it, also when TooLarge or Corrupt
    unsigned height = 0;
    unsigned channels = 4; // 4: R, G, B, A; 3: R, G, B, only when RgbWhenOpaque was asked for
    // Only when decoded: width x height pixels of channels bytes each, rows from the top,
    // rows packed without padding.
    std::unique_ptr<unsigned char, FreeDeleter> rgba;
    // When Corrupt because a critical chunk fails its checksum: which one, in words.
    const char* damage = nullptr;
};
