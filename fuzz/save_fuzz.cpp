// Arbitrary text as the body of a save with a right checksum.
#include "fuzz/save_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::ImportSaveInput(data, size);
}
