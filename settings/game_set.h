#pragma once

#include "game/switches.h"
#include "platform/behaviour.h"

// The settings panel: music and sound switches, statistics, the player's head image.
class GameSet : public platform::Behaviour {
  public:
    // Whether effect sounds play; on at every start of the process (kept in the game tier, which
    // every effect reads).
    static inline bool& soundEffctPlay = game::Switches::soundEffctPlay;
};
