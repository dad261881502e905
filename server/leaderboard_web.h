#pragma once

// The leaderboard on the web port: a page anyone may open (the top 100 and a player's own rank by
// name, refreshed in place) and the JSON it reads. Only what getTop shows goes out: name, highest
// level, head image and rank.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "server/http_server.h"
#include "server/record_store.h"

namespace server {

inline constexpr const char* kLeaderboardPath = "/leaderboard";
inline constexpr int kLeaderboardRows = 100;
// How many rows of one name the search answers.
inline constexpr int kLeaderboardNameRows = 10;

class LeaderboardWeb {
  public:
    // `fresh`: how long one top list is answered from memory (and what caches may keep it).
    explicit LeaderboardWeb(RecordStore& store, std::chrono::milliseconds fresh = std::chrono::seconds(2));
    // Registers the page, its script and the JSON under /leaderboard.
    void AddTo(http::Server& http);
    http::Response operator()(const http::Request& request);

  private:
    http::Response Top(const http::Request& request);
    http::Response Rank(const http::Request& request);

    RecordStore& store_;
    std::chrono::milliseconds fresh_;
    std::mutex mutex_;
    std::string topBody_, topTag_;
    std::chrono::steady_clock::time_point topAt_{};
};

// The JSON of some rows: {"rows": [{"brave_id", "histroy_level", "img_index", "rownum"}, ...]}.
std::string LeaderboardJson(const std::vector<PublicRow>& rows);

}  // namespace server
