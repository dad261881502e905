#pragma once

#include "platform/behaviour.h"

// The box the elf drops: opens on landing or when tapped and gives one of three rewards.
class RewardBox : public platform::Behaviour {
  public:
    // Opens the box.
    void GiftGet();
};
