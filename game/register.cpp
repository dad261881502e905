/*
 * Resets the game's process-wide state, which would otherwise carry over from one engine to the
 * next.
 */
#include "game/register.h"

#include "game/drag_attack.h"
#include "game/reward_hooks.h"
#include "game/signals.h"

void RegisterGame(platform::Registry& /*r*/) {
    game::Signals& s = game::signals();
    // Assigning over the object drops its listeners while references to it stay valid.
    s = game::Signals{};
    game::DragAttack::Reset();
    game::RewardHooks::Clear();
}
