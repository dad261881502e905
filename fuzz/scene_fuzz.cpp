// Arbitrary text as a scene file, built over a loading scene, then a few frames.
#include "fuzz/scene_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::LoadSceneInput(data, size);
}
