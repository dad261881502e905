#pragma once

namespace platform {
class Registry;
}

// The core layer's behaviours for scene files: AsyncLoadScene, SingletonAtom, Test_SinInstance.
void RegisterCore(platform::Registry& r);
