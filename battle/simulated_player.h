#pragma once

#include <functional>

namespace platform {
class HeadlessDriver;
}

// A scripted player for headless runs: it turns drag attack on, keeps a finger on the fruit and
// sweeps it to and fro, lifts it now and then, buys hero levels with what it collects and
// challenges a boss that got away. Called before every frame with the seconds played so far.
using BattlePlayerScript = std::function<void(platform::HeadlessDriver&, double seconds)>;

struct SimulatedPlayerOptions {
    bool buyHeroLevels = true;    // every 15 s, as many as the juice pays
    bool challengeBosses = true;  // 5 s after a boss got away
};
BattlePlayerScript SimulatedPlayer(SimulatedPlayerOptions options = {});
