// libFuzzer entry: PNG bytes. A broken invariant is printed and aborts, which the fuzzer
// reports as a crash with the input saved.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

#include "fuzz_checks.h"

namespace {

// The bytes with every whole chunk's checksum made right. A mutation inside a chunk
// otherwise stops at the checksum test, and the inflate and the filters would only ever
// see the seeds' image data.
std::vector<std::uint8_t> withChecksumsFixed(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> fixed(data, data + size);
    std::size_t at = 8; // after the signature
    while (at + 12 <= size) {
        const std::size_t length =
            std::size_t{fixed[at]} << 24 | fixed[at + 1] << 16 | fixed[at + 2] << 8 | fixed[at + 3];
        if (length > size - at - 12) break;
        const uLong crc = crc32(crc32(0, nullptr, 0), fixed.data() + at + 4, static_cast<uInt>(4 + length));
        for (int i = 0; i < 4; ++i) fixed[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
    return fixed;
}

void check(const std::uint8_t* data, std::size_t size) {
    const std::string broken = checkPngBytes(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "broken: %s\n", broken.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check(data, size);
    const std::vector<std::uint8_t> fixed = withChecksumsFixed(data, size);
    check(fixed.data(), fixed.size());
    return 0;
}
