// Arbitrary text as number text: parsed, written back, and shown by the display converter.
#include "fuzz/number_text_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::NumberTextInput(data, size);
}
