#include "settings/game_set.h"

// Not built yet: the panel's switches, statistics and head image.
