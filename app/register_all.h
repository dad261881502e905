#pragma once

namespace platform {
class Registry;
}

namespace app {

// Registers the behaviours and button handlers of every game layer.
void RegisterAll(platform::Registry& registry);

}  // namespace app
