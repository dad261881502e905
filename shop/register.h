#pragma once

namespace platform {
class Registry;
}

// The shop layer's behaviours and handlers for scene files.
void RegisterShop(platform::Registry& r);
