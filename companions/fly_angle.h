#pragma once

#include "game/tappable.h"
#include "platform/behaviour.h"

// The flying elf that crosses the battle once a minute carrying the reward box.
class FlyAngle : public platform::Behaviour, public game::Tappable {
  public:
    // Drops the box.
    void BoxFree();
    // A tap on the elf drops its box.
    void Tapped() override { BoxFree(); }
};
