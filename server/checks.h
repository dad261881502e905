#pragma once

// What a request body may hold: types, lengths and ranges of every record field, and how fast a
// record's highest level may rise. A refused body throws Invalid with the reason the reply names.
#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "server/storage.h"
#include "wire/wire.h"

namespace server {

struct Invalid : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const nlohmann::json* Field(const nlohmann::json& body, const char* key);

// A record id; a client may send the text (as ids go out) or the number.
std::int64_t IdField(const nlohmann::json& body);
// The log-in name.
std::string UsernameField(const nlohmann::json& body);
// The top list's "limit", or the default when absent.
int LimitField(const nlohmann::json& body);
// The record an insert body describes.
PlayerRecord NewRecord(const nlohmann::json& body);
// The update route for a route name, or null.
const wire::UpdateRoute* FindUpdateRoute(const std::string& route);
// The fields of `route` that `body` carries; throws when there are none or one is bad.
RecordPatch UpdatePatch(const nlohmann::json& body, const wire::UpdateRoute& route);

// The level-rise budget (see the README for why these numbers): a record's highest level may rise
// by as many levels as its budget holds, which fills by one level every kMillisPerLevel up to
// kLevelBudgetCap. A new record starts with kLevelRiseAllowance levels, which is also the highest
// level it may start at; what it starts at is spent from them.
inline constexpr std::int64_t kLevelRiseAllowance = 200;
inline constexpr std::int64_t kMillisPerLevel = 1000;
inline constexpr std::int64_t kLevelBudgetCap = 86'400;  // a day's filling
// A record keeps its budget as the time from which it fills (riseFromMs): the budget at `nowMs` is
// the time since then, in levels, at most the cap. A record from before budgets (0) has it full.
std::int64_t LevelBudget(std::int64_t riseFromMs, std::int64_t nowMs);
// True when the highest level may go from `from` to `to` now. Falling or staying is always allowed.
bool LevelRiseAllowed(std::int64_t from, std::int64_t to, std::int64_t riseFromMs, std::int64_t nowMs);
// The budget's time after an allowed change from `from` to `to`.
std::int64_t SpendLevelBudget(std::int64_t from, std::int64_t to, std::int64_t riseFromMs,
                              std::int64_t nowMs);
// The budget's time of a new record that starts at `level`.
std::int64_t NewLevelBudget(std::int64_t level, std::int64_t nowMs);

}  // namespace server
