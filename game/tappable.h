#pragma once

// A behaviour whose collider the player can tap on the battle area (the elf, its box). The
// battle's tap finds the behaviour that owns the collider it hit and calls Tapped.

namespace game {

class Tappable {
  public:
    virtual ~Tappable() = default;
    virtual void Tapped() = 0;
};

}  // namespace game
