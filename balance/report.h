#pragma once

// The simulator's report: DIR/index.html with SVG plots (opens in any browser, no network),
// DIR/series.csv (a row a simulated minute of every run), DIR/summary.json. Each run is also kept
// as DIR/runs/PLAYER-seedN.json, so runs of several players written into one folder one after
// another are compared on the same plots.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "balance/run_record.h"

namespace balance {

// What a run comes to, as summary.json gives it.
struct RunSummary {
    std::string player;
    std::uint64_t seed = 1;
    double hours = 0;
    std::optional<int> stageAt1h, stageAt4h, stageAt24h;  // empty when the run was shorter
    int highestStage = 1;
    std::optional<double> firstRebirthMinutes;
    int rebirths = 0;
    double longestWaitMinutes = 0;  // between reaching one highest stage and the next
    int longestWaitFrom = 1;        // the stage it waited at
};

RunSummary Summarise(const RunResult& run);

// Keeps the runs in DIR/runs and writes the three files from every run kept there.
// Returns an error message, empty on success.
std::string WriteReport(const std::filesystem::path& dir, const std::vector<RunResult>& runs);

// The CSV's header line, without the line end.
std::string SeriesHeader();

}  // namespace balance
