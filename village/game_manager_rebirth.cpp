// The battle controller's rebirth seam.

#include "battle/game_manager.h"

// Not built yet: the rebirth check that unlocks the rebirth button from hero level 501.
void GameManager::ZhuanShengTest(int /*level*/) {}
