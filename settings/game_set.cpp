#include "settings/game_set.h"

bool GameSet::soundEffctPlay = true;
