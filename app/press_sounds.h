#pragma once

namespace platform {
class Registry;
}

namespace app {

// Gives every handler a button or toggle can be bound to the sound its presses play.
void RegisterPressSounds(platform::Registry& r);

}  // namespace app
