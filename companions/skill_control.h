#pragma once

#include "platform/behaviour.h"

// One active skill: bought and levelled with juice, fired from its button, then cooling down.
class SkillControl : public platform::Behaviour {
  public:
    // The fruit-fly skill is active: every hero hit spills an extra juice coin.
    static bool fruitIsFly;
};
