/*
 * Builds the table of scripted players once, on first use, then finds a player in it by exact name
 * or joins the names for messages. Both walk the same table in its order, so a player added there
 * is found and listed with no other change.
 */
#include "balance/strategy.h"

namespace balance {

const std::vector<Strategy>& Strategies() {
    static const std::vector<Strategy> all = [] {
        Strategy hero;
        hero.name = "hero";
        hero.description = "drag attack, hero levels every 15 s, bosses retried after 5 s";
        hero.heroOnly = true;
        hero.partners = hero.skills = hero.village = hero.smithy = hero.tavern = false;
        hero.signIn = hero.elfBoxes = hero.rebirth = false;

        Strategy smart;
        smart.name = "smart";
        smart.description = "spends on the best damage per unit of cost, uses every system, takes rebirths";

        // Starts as a copy of smart, so a switch changed on smart above this line reaches both
        // players and rebirth stays their only difference in play.
        Strategy noRebirth = smart;
        noRebirth.name = "smart-no-rebirth";
        noRebirth.description = "the smart player without rebirths";
        noRebirth.rebirth = false;
        return std::vector<Strategy>{hero, smart, noRebirth};
    }();
    return all;
}

std::optional<Strategy> FindStrategy(std::string_view name) {
    for (const Strategy& s : Strategies())
        if (s.name == name) return s;
    return std::nullopt;
}

std::string StrategyNames() {
    std::string out;
    for (const Strategy& s : Strategies()) out += (out.empty() ? "" : ", ") + s.name;
    return out;
}

}  // namespace balance
