// Arbitrary text as one of the data tables or the unit table.
#include "fuzz/tables_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::LoadTableInput(data, size);
}
