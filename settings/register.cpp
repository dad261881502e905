#include "settings/register.h"

#include "settings/game_set.h"
#include "platform/registry.h"

void RegisterSettings(platform::Registry& r) {
    r.Behaviour<GameSet>("GameSet");
}
