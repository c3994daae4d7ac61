// libFuzzer entry: glTF bytes, text or binary. A broken invariant is printed and aborts,
// which the fuzzer reports as a crash with the input saved.

#include <cstring>
#include <string>
#include <vector>

#include "fuzz_checks.h"

namespace {

void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A binary file with its header's lengths made to agree with its size: a mutation inside
// the JSON then reaches the parser instead of stopping at the header check.
std::vector<std::uint8_t> withLengthsFixed(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> fixed(data, data + size);
    if (size < 20 || std::memcmp(data, "glTF", 4) != 0) return fixed;
    put32(fixed, 8, size);
    std::size_t json =
        std::size_t{data[12]} | std::size_t{data[13]} << 8 | std::size_t{data[14]} << 16 | std::size_t{data[15]} << 24;
    if (json > size - 20) json = size - 20;
    put32(fixed, 12, json);
    if (20 + json + 8 <= size) put32(fixed, 20 + json, (size - 20 - json - 8) & ~std::size_t{3});
    return fixed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    abortWhenBroken(checkGltfBytes(data, size));
    if (size >= 20 && std::memcmp(data, "glTF", 4) == 0) {
        const std::vector<std::uint8_t> fixed = withLengthsFixed(data, size);
        abortWhenBroken(checkGltfBytes(fixed.data(), fixed.size()));
    }
    return 0;
}
