// libFuzzer entry: OBJ text through the editor's line scanner and tinyobjloader's parser
// side by side. A difference is printed and aborts, which the fuzzer reports as a crash
// with the input saved.

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    abortWhenBroken(checkObjAgainstReference(data, size));
    return 0;
}
