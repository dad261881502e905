#pragma once

#include "platform/behaviour.h"

// The flying elf that crosses the battle once a minute carrying the reward box.
class FlyAngle : public platform::Behaviour {
  public:
    // Drops the box.
    void BoxFree();
};
