#pragma once

#include "game/tappable.h"
#include "platform/behaviour.h"

// The box the elf drops: opens on landing or when tapped and gives one of three rewards.
class RewardBox : public platform::Behaviour, public game::Tappable {
  public:
    // Opens the box.
    void GiftGet();
    // A tap on the box opens it.
    void Tapped() override { GiftGet(); }
};
