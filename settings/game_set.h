#pragma once

#include "platform/behaviour.h"

// The settings panel: music and sound switches, statistics, the player's head image.
class GameSet : public platform::Behaviour {
  public:
    // Whether effect sounds play; on at every start of the process.
    static bool soundEffctPlay;
};
