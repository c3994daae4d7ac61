/*
 * Gives the kernel paging advice for big buffers and scans decoded pixels for alpha, changing no
 * byte of either.
 */
#include "formats/decoded_image.h"

#include <sys/mman.h>

void adviseHugePages(void* data, std::size_t size) {
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Start rounds up and end down, keeping the advice inside the buffer: 1 MB to 5 MB gives 2 MB
    // to 4 MB.
    const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + size) & ~(kHugePage - 1);
    if (data != nullptr && end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

bool hasTranslucentPixels(const DecodedImage& image) {
    if (!image.hasPixels() || image.channels != 4) return false;
    const std::size_t bytes = std::size_t{image.width} * image.height * 4;
    const unsigned char* pixels = image.rgba.get();
    for (std::size_t i = 3; i < bytes; i += 4) {
        if (pixels[i] != 255) return true;
    }
    return false;
}
