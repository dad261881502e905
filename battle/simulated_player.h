#pragma once

#include <functional>

namespace platform {
class HeadlessDriver;
}

// A scripted player for headless runs: it turns drag attack on, keeps a finger on the fruit and
// sweeps it to and fro, lifts it now and then, buys hero levels with what it collects and
// challenges a boss that got away. Called before every frame with the seconds played so far.
using BattlePlayerScript = std::function<void(platform::HeadlessDriver&, double seconds)>;
BattlePlayerScript SimulatedPlayer();
