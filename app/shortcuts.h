#pragma once

#include <string>

#include "platform/behaviour.h"
#include "platform/node.h"

namespace platform {
class Engine;
}

namespace app {

// Keyboard play on a desktop: Space is a finger on the fruit (held while the key is held),
// the number keys press the purchase-size controls, Escape presses the close button of the
// topmost open panel. Everything goes through the engine's own input routing, so a covered
// control is not pressed.
class KeyboardShortcuts : public platform::Behaviour {
  public:
    // Finger id used for the presses the keys make (clear of real touch ids).
    static constexpr int kFinger = 0x5a5a;

    void Update() override;

    // The close button of the topmost open panel, or nullptr.
    static platform::Node* TopmostCloseButton(platform::Engine& engine);
    // The control bound to a purchase size ("1", "10", "100", "0" for max), or nullptr.
    static platform::Node* PurchaseSizeControl(platform::Engine& engine, int digit);

  private:
    void Tap(platform::Node& target);
    bool spaceHeld_ = false;
    bool releaseTap_ = false;
    platform::Vec2 tapScreen_;
};

// Puts the shortcuts on a node that survives scene loads.
void InstallKeyboardShortcuts(platform::Engine& engine);

}  // namespace app
