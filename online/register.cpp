/*
 * Registers the leaderboard panel's behaviour and its two button handlers under text names, which
 * do not follow a C++ rename.
 */
#include "online/register.h"

#include "online/game_range.h"
#include "platform/registry.h"

void RegisterOnline(platform::Registry& r) {
    r.Behaviour<GameRange>("GameRange");
    r.Handler("GameRange.RangePanelOpen", &GameRange::RangePanelOpen);
    r.Handler("GameRange.RangePanelClose", &GameRange::RangePanelClose);
}
