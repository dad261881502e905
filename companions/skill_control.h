#pragma once

#include "game/switches.h"
#include "platform/behaviour.h"

// One active skill: bought and levelled with juice, fired from its button, then cooling down.
class SkillControl : public platform::Behaviour {
  public:
    // The fruit-fly skill is active: every hero hit spills an extra juice coin (kept in the game
    // tier, which the battle reads).
    static inline bool& fruitIsFly = game::Switches::fruitIsFly;
};
