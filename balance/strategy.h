#pragma once

// The scripted players of the balance simulator, by name. A strategy says which parts of the
// game the player uses; how it spends within them is the smart player's rule (smart_player.h).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace balance {

struct Strategy {
    std::string name;
    std::string description;
    bool heroOnly = false;  // today's scripted drag player: hero levels every 15 s, nothing else
    bool partners = true;
    bool skills = true;     // unlock, level and press them
    bool village = true;    // buildings and the altar
    bool smithy = true;
    bool tavern = true;
    bool signIn = true;
    bool elfBoxes = true;
    bool rebirth = true;
};

const std::vector<Strategy>& Strategies();
std::optional<Strategy> FindStrategy(std::string_view name);
// "hero, smart, smart-no-rebirth", for messages.
std::string StrategyNames();

}  // namespace balance
