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

// The highest level may rise by at most this many levels, plus one level per this many
// milliseconds since the record's last update (see the README for why these numbers).
inline constexpr std::int64_t kLevelRiseAllowance = 200;
inline constexpr std::int64_t kMillisPerLevel = 1000;
// True when a highest level may go from `from` to `to` in `elapsedMs`. Falling or staying is
// always allowed.
bool LevelRiseAllowed(std::int64_t from, std::int64_t to, std::int64_t elapsedMs);
// The log line of a refused rise.
void LogRefusedRise(std::int64_t id, std::int64_t from, std::int64_t to, std::int64_t elapsedMs,
                    const std::string& address);

}  // namespace server
