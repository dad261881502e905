// Arbitrary text as settings.json.
#include "fuzz/settings_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::ReadSettingsInput(data, size);
}
