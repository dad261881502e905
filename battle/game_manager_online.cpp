// The battle controller's push of the player's record to the server.

#include "battle/game_manager.h"
#include "core/keys.h"
#include "online/record_bodies.h"
#include "platform/engine.h"
#include "platform/prefs.h"

void GameManager::ServersRenew() {
    // The same update as the leaderboard's, with the play time saved at the last start; the
    // reply is of no use here.
    SendUpdateAll(platform::Engine::Current().prefs().GetString(keys::kTotalGameTime, "0"));
}
