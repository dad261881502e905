/*
 * Turns a run into JSON text and back through nlohmann's generated converters, which use the
 * member names as keys.
 */
#include "balance/run_record.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace balance {

// A key missing from the text makes reading throw; the member's default is not used instead.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(MinuteRow, minute, stage, highestStage, heroLevel, partners, skills, rebirths,
                                   juice, gold, ore, juiceIncome, goldIncome, oreIncome, heroDps, partnerDps)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Purchase, minute, kind, what, count, levelAfter, cost, currency)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(BossTime, stage, minute, seconds)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(RunResult, player, seed, hours, rows, purchases, bosses, rebirthMinutes)

std::string RunToJson(const RunResult& run) {
    return nlohmann::json(run).dump();
}

RunResult RunFromJson(const std::string& text) {
    try {
        return nlohmann::json::parse(text).get<RunResult>();
    } catch (const nlohmann::json::exception& e) {
        // One catch covers malformed text, wrong types and missing keys, which all derive from
        // json::exception.
        throw std::runtime_error(std::string("not a simulation run: ") + e.what());
    }
}

}  // namespace balance
