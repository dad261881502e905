#pragma once

// Runs scripted players through the real game, headless and faster than real time, and records
// what happened a minute at a time.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "balance/run_record.h"

namespace platform {
class Registry;
}

namespace balance {

struct RunPlan {
    std::string player = "smart";
    std::uint64_t seed = 1;
    double hours = 1;
};

struct SimulationSetup {
    // Registers the game's behaviours and handlers (the app's RegisterAll).
    std::function<void(platform::Registry&)> registerTypes;
    double step = 1.0 / 60;  // seconds a frame, as the headless driver runs the game
};

// One run in this process; `progress` is told the share done (0 to 1) now and then.
RunResult Simulate(const RunPlan& plan, const SimulationSetup& setup,
                   const std::function<void(double)>& progress = {});

// Every run, up to `jobs` at once in processes of their own; a progress bar on `bar` (none when
// null). The results come in the order of `plans`. Throws std::runtime_error when a run fails.
std::vector<RunResult> SimulateAll(const std::vector<RunPlan>& plans, const SimulationSetup& setup, int jobs,
                                   std::ostream* bar);

}  // namespace balance
