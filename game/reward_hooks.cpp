/*
 * Keeps callbacks by reward id in one process-wide table that registering, running and clearing
 * share.
 */
#include "game/reward_hooks.h"

#include <map>

namespace game {

namespace {
std::map<int, RewardHooks::Grant>& Hooks() {
    static std::map<int, RewardHooks::Grant> h;
    return h;
}
}  // namespace

void RewardHooks::Register(int id, Grant grant) {
    if (grant)
        Hooks()[id] = std::move(grant);
    else
        Hooks().erase(id);
}

bool RewardHooks::Run(int id) {
    auto it = Hooks().find(id);
    if (it == Hooks().end()) return false;
    // The copy keeps the callable alive while it runs, even if it replaces or removes its own
    // entry.
    auto grant = it->second;  // a grant may register again
    grant();
    return true;
}

bool RewardHooks::Has(int id) {
    return Hooks().count(id) > 0;
}

void RewardHooks::Clear() {
    Hooks().clear();
}

}  // namespace game
