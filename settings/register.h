#pragma once

namespace platform {
class Registry;
}

// The settings layer's behaviours and handlers for scene files.
void RegisterSettings(platform::Registry& r);
