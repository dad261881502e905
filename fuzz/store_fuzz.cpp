// Arbitrary bytes as the store file.
#include "fuzz/store_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::OpenStoreInput(data, size);
}
