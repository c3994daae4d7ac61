#pragma once

// What every image decoder of the editor gives (PNG, JPEG) and the limits it is held to,
// so that the texture upload takes any decoded image the same way. No GL is involved.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

// Images the editor refuses to decode. A decoder has no limit of its own: a tiny file
// can declare 100000 x 100000 pixels and make it ask for 40 GB.
struct ImageLimits {
    std::uint32_t maxSide;   // the GL's largest texture side
    std::uint64_t maxPixels; // width times height
};

// 8192 x 8192 pixels, 256 MB once decoded to RGBA.
constexpr std::uint64_t kMaxImagePixels = std::uint64_t{64} << 20;

struct FreeDeleter {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};

// What a decoder delivers: always R, G, B, A; or, for an opaque 8-bit image, R, G, B,
// which spares a big photograph a conversion pass and a third more memory when the GL
// can add the alpha while it copies.
enum class ImagePixels { Rgba, RgbWhenOpaque };

// Decoded pixels. Each decoder's result adds its own status to these.
struct DecodedImage {
    unsigned width = 0; // as the header gives it, also when the decode was refused
    unsigned height = 0;
    unsigned channels = 4; // 4: R, G, B, A; 3: R, G, B, only when RgbWhenOpaque was asked for
    // Only when decoded: width x height pixels of channels bytes each, rows from the top,
    // rows packed without padding.
    std::unique_ptr<unsigned char, FreeDeleter> rgba;

    bool hasPixels() const { return rgba != nullptr; }
};

// The big buffers of a load (the file, the decoded pixels) are filled right after they
// are allocated. Asking for transparent huge pages lets the kernel back them 2 MB at a
// time instead of faulting in every 4 KB page, and on a virtual machine those faults are
// a large share of a big image's load time. Only advice: without transparent huge pages
// nothing changes, and the memory stays malloc's to free.
void adviseHugePages(void* data, std::size_t size);

// Whether some pixel of image is less than opaque: only an image of four channels can
// be, and then only one whose alpha falls below 255 somewhere.
bool hasTranslucentPixels(const DecodedImage& image);
