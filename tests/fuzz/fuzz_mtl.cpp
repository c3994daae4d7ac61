// libFuzzer entry: material library text. A broken invariant is printed and aborts,
// which the fuzzer reports as a crash with the input saved.

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    abortWhenBroken(checkMtlText(data, size));
    return 0;
}
