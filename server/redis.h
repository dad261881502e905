#pragma once

// A connection to Redis (hiredis) for one thread at a time, and the two things the server keeps
// there when several processes share the work: the ranking and the log-in names.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct redisContext;
struct redisReply;

namespace server {

struct RedisAddress {
    std::string host = "127.0.0.1";
    int port = 6379;
};
// "HOST:PORT" or "HOST"; nothing when it cannot be read.
std::optional<RedisAddress> ParseRedisAddress(const std::string& text);

// A reply, freed with it.
class RedisReply {
  public:
    explicit RedisReply(redisReply* r = nullptr);
    bool Ok() const;
    bool IsNil() const;
    std::int64_t Integer() const;
    std::string Text() const;
    std::vector<RedisReply> Items() const;  // borrowed views of an array's elements
    redisReply* get() const { return reply_.get(); }

  private:
    struct Free {
        void operator()(redisReply* r) const;
    };
    std::shared_ptr<redisReply> reply_;
};

// One connection; reconnects on the next command after a failure. Throws std::runtime_error
// when Redis cannot be reached or answers an error.
class Redis {
  public:
    explicit Redis(RedisAddress address);
    ~Redis();
    Redis(const Redis&) = delete;
    Redis& operator=(const Redis&) = delete;

    RedisReply Command(const std::vector<std::string_view>& args);
    // Several commands in one round trip; the replies in order.
    std::vector<RedisReply> Pipeline(const std::vector<std::vector<std::string>>& commands);

  private:
    void Connect();
    RedisAddress address_;
    redisContext* context_ = nullptr;
    bool everConnected_ = false;  // a later connection is a reconnect
};

// The ranking as a sorted set: score minus the highest level, member the sequence and id (fixed
// width, so equal levels order by who reached them first, then id) followed by the head image
// and the name, so the top list is one read. A hash keeps each record's member and version, so a
// late, older change never replaces a newer one.
struct RankEntry {
    std::int64_t id = 0;
    std::string braveId;
    std::int64_t histroyLevel = 0;
    std::int64_t imgIndex = 0;
    std::int64_t reachedSeq = 0;
    std::int64_t version = 0;
};

namespace ranking {
inline constexpr const char* kSet = "quillast:rank";
inline constexpr const char* kMembers = "quillast:rank:members";
inline constexpr const char* kBuilt = "quillast:rank:built";
inline constexpr const char* kRebuildLock = "quillast:rank:rebuilding";

// The command that puts an entry in place (if its version is newer).
std::vector<std::string> SetCommand(const RankEntry& e);
// The same for many entries, one script call for each few hundred, for a pipeline.
std::vector<std::string> SetCommand(std::span<const RankEntry> entries);
std::vector<std::vector<std::string>> SetCommands(std::span<const RankEntry> entries);
// The best `limit`, rownum from 1.
struct Row {
    std::string braveId;
    std::int64_t histroyLevel = 0, imgIndex = 0, rownum = 0;
};
std::vector<Row> Top(Redis& redis, int limit);
std::optional<Row> Ranked(Redis& redis, std::int64_t id);
// The same as commands and readers of their replies, for a pipeline.
std::vector<std::string> TopCommand(int limit);
std::vector<Row> TopRows(const RedisReply& reply);
std::vector<std::string> RankedCommand(std::int64_t id);
std::optional<Row> RankedRow(const RedisReply& reply);
}  // namespace ranking

}  // namespace server
