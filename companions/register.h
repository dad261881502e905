#pragma once

namespace platform {
class Registry;
}

// The companions layer's behaviours and handlers for scene files.
void RegisterCompanions(platform::Registry& r);
