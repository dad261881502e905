#pragma once

// What one simulated run leaves behind: a row a simulated minute, what was bought, how long each
// boss took and when rebirths came. The report is written from these.

#include <cstdint>
#include <string>
#include <vector>

namespace balance {

struct MinuteRow {
    double minute = 0;
    int stage = 1;
    int highestStage = 1;
    int heroLevel = 1;
    int partners = 0;  // unlocked
    int skills = 0;    // unlocked
    int rebirths = 0;
    double juice = 0, gold = 0, ore = 0;
    double juiceIncome = 0, goldIncome = 0, oreIncome = 0;  // earned during the minute
    double heroDps = 0, partnerDps = 0;                      // the damage model's estimate
};

// Purchases of one kind within one minute, summed.
struct Purchase {
    double minute = 0;
    std::string kind;  // hero, partner, skill, building, altar, tavern, smithy, equipment
    std::string what;  // which partner, skill, building or piece
    int count = 0;
    int levelAfter = 0;
    double cost = 0;
    std::string currency;  // juice, gold, ore
};

// From the moment a stage was reached to the kill of its boss.
struct BossTime {
    int stage = 0;
    double minute = 0;  // when it was beaten
    double seconds = 0;
};

struct RunResult {
    std::string player;
    std::uint64_t seed = 1;
    double hours = 0;
    std::vector<MinuteRow> rows;
    std::vector<Purchase> purchases;
    std::vector<BossTime> bosses;
    std::vector<double> rebirthMinutes;
};

// The whole run as JSON and back (between processes, and kept beside the report).
std::string RunToJson(const RunResult& run);
// Throws std::runtime_error when the text is no run.
RunResult RunFromJson(const std::string& text);

}  // namespace balance
