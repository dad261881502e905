#pragma once

namespace platform {
class Registry;
}

// The village layer's behaviours and handlers for scene files.
void RegisterVillage(platform::Registry& r);
