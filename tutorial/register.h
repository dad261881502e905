#pragma once

namespace platform {
class Registry;
}

// The tutorial layer's behaviours and handlers for scene files.
void RegisterTutorial(platform::Registry& r);
