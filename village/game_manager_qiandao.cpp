// The battle controller's daily sign-in seam.

#include "battle/game_manager.h"

// Not built yet: the daily sign-in check at scene start.
void GameManager::QianDaoRead() {}
