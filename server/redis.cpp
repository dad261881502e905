/*
 * Keeps one hiredis connection and turns ranking entries into commands and replies back into rows.
 * Command and Pipeline connect when there is no connection, and Checked either takes over a raw
 * reply or throws, dropping a broken connection so that the next call opens a new one. In the
 * ranking part the command builders touch no connection; they return argument lists that a caller
 * may mix in one Pipeline, and TopRows and RankedRow decode the replies. Member and FromMember
 * must agree on the layout of a member, because a row's name and image are read back out of it.
 */
#include "server/redis.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "server/metrics.h"

namespace server {

// Splits at the last colon. "db:6380" gives host db and port 6380, "db" keeps the default port,
// and "db:" or ":6380" gives nothing, since a port or host left empty is refused.
std::optional<RedisAddress> ParseRedisAddress(const std::string& text) {
    RedisAddress a;
    auto colon = text.rfind(':');
    a.host = text.substr(0, colon);
    if (colon != std::string::npos) {
        auto port = text.substr(colon + 1);
        auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), a.port);
        // from_chars stops at the first character that is no digit, so the end pointer is checked
        // too: "63x" would otherwise pass as 63.
        if (ec != std::errc() || p != port.data() + port.size() || a.port <= 0 || a.port > 65535)
            return std::nullopt;
    }
    if (a.host.empty()) return std::nullopt;
    return a;
}

RedisReply::RedisReply(redisReply* r) : reply_(r, Free{}) {}

// A shared_ptr runs its deleter even when it was built from a null pointer, so null can arrive
// here.
void RedisReply::Free::operator()(redisReply* r) const {
    if (r) freeReplyObject(r);
}

bool RedisReply::Ok() const {
    return reply_ && reply_->type != REDIS_REPLY_ERROR;
}

bool RedisReply::IsNil() const {
    return !reply_ || reply_->type == REDIS_REPLY_NIL;
}

// Takes a number sent as an integer or as a string. A missing reply, nil or another type gives 0,
// so a caller that must tell these from a real 0 asks IsNil or Ok first. A string that does not
// start with a number makes stoll throw.
std::int64_t RedisReply::Integer() const {
    if (!reply_) return 0;
    if (reply_->type == REDIS_REPLY_INTEGER) return reply_->integer;
    if (reply_->type == REDIS_REPLY_STRING) return std::stoll(std::string(reply_->str, reply_->len));
    return 0;
}

// Copies by length, so zero bytes inside a value survive. An error reply carries its message here,
// which Checked puts into the exception.
std::string RedisReply::Text() const {
    if (!reply_ || !reply_->str) return {};
    return std::string(reply_->str, reply_->len);
}

std::vector<RedisReply> RedisReply::Items() const {
    std::vector<RedisReply> out;
    if (!reply_ || reply_->type != REDIS_REPLY_ARRAY) return out;
    for (std::size_t i = 0; i < reply_->elements; ++i) {
        RedisReply item;
        // Shares ownership with the whole reply, which frees the elements.
        item.reply_ = std::shared_ptr<redisReply>(reply_, reply_->element[i]);
        out.push_back(item);
    }
    return out;
}

Redis::Redis(RedisAddress address) : address_(std::move(address)) {}

Redis::~Redis() {
    if (context_) redisFree(context_);
}

// Does nothing while a connection exists. The two seconds bound the connecting and, through
// redisSetTimeout, each later wait on the socket.
void Redis::Connect() {
    if (context_) return;
    timeval tv{2, 0};
    context_ = redisConnectWithTimeout(address_.host.c_str(), address_.port, tv);
    // everConnected_ is set only at the end of a successful connect, so the first connection is
    // not counted as a reconnect.
    if (everConnected_ && context_ && !context_->err) Metrics().redisReconnects.Add();
    if (!context_ || context_->err) {
        Metrics().redisErrors.Add();
        std::string why = context_ ? context_->errstr : "out of memory";
        if (context_) redisFree(context_);
        context_ = nullptr;
        throw std::runtime_error("cannot reach Redis at " + address_.host + ":" + std::to_string(address_.port) +
                                 ": " + why);
    }
    redisSetTimeout(context_, tv);
    everConnected_ = true;
}

namespace {

// A null `raw` means the connection itself failed. `context` is a reference to the caller's
// pointer, so clearing it here is what makes Connect open a new one; the error text is copied
// first because redisFree destroys it.
RedisReply Checked(redisContext*& context, void* raw) {
    if (!raw) {
        Metrics().redisErrors.Add();
        std::string why = context && context->errstr[0] ? context->errstr : "no reply";
        redisFree(context);
        context = nullptr;
        throw std::runtime_error("Redis: " + why);
    }
    // Owned from here on, so an error reply is freed as well when the throw leaves this function.
    RedisReply r(static_cast<redisReply*>(raw));
    if (!r.Ok()) {
        Metrics().redisErrors.Add();
        throw std::runtime_error("Redis: " + r.Text());
    }
    return r;
}

}  // namespace

// The lengths go along with the pointers, as a string_view need not end in a zero byte and may
// contain one.
RedisReply Redis::Command(const std::vector<std::string_view>& args) {
    Connect();
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    for (auto a : args) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    return Checked(context_, redisCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lens.data()));
}

// Appending only formats the commands into hiredis's output buffer; the first redisGetReply sends
// them and waits. Replies arrive in the order of the commands, so reply i belongs to command i.
std::vector<RedisReply> Redis::Pipeline(const std::vector<std::vector<std::string>>& commands) {
    Connect();
    for (auto& c : commands) {
        std::vector<const char*> argv;
        std::vector<std::size_t> lens;
        for (auto& a : c) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        redisAppendCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lens.data());
    }
    std::vector<RedisReply> out;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        void* raw = nullptr;
        if (redisGetReply(context_, &raw) != REDIS_OK) raw = nullptr;
        out.push_back(Checked(context_, raw));
    }
    return out;
}

namespace ranking {

namespace {

// KEYS: set, members; ARGV: id, version, score, member, four for each entry. Older versions
// are ignored. The number of entries put in place.
const char* const kSetScript = R"(
local done = 0
for i = 1, #ARGV, 4 do
  local id, version = ARGV[i], tonumber(ARGV[i + 1])
  local old = redis.call('HGET', KEYS[2], id)
  local newer, moved = true, true
  if old then
    local sep = string.find(old, '|', 1, true)
    if tonumber(string.sub(old, 1, sep - 1)) >= version then
      newer = false
    elseif string.sub(old, sep + 1) == ARGV[i + 3] then
      -- The same member has the same level (a new level takes a new sequence): only the version.
      moved = false
    else
      redis.call('ZREM', KEYS[1], string.sub(old, sep + 1))
    end
  end
  if newer then
    if moved then redis.call('ZADD', KEYS[1], ARGV[i + 2], ARGV[i + 3]) end
    redis.call('HSET', KEYS[2], id, ARGV[i + 1] .. '|' .. ARGV[i + 3])
    done = done + 1
  end
end
return done)";

// KEYS: set, members; ARGV: id. The member and its rank (from 0), or nil.
const char* const kRankScript = R"(
local m = redis.call('HGET', KEYS[2], ARGV[1])
if not m then return false end
m = string.sub(m, string.find(m, '|', 1, true) + 1)
local r = redis.call('ZRANK', KEYS[1], m)
if not r then return false end
return {m, r, redis.call('ZSCORE', KEYS[1], m)})";

// These widths must match the ones in Member's format string, because FromMember cuts at fixed
// offsets.
constexpr std::size_t kSeqDigits = 20, kImgDigits = 4;

// Redis orders members of equal score byte by byte, so the numbers are padded with zeros:
// unpadded, "10" would sort before "9". Sequence 7, id 42, image 3 and name Ann give
// "00000000000000000007:00000000000000000042:0003:Ann". The name comes last, so it may contain
// colons itself.
std::string Member(const RankEntry& e) {
    char head[64];
    std::snprintf(head, sizeof head, "%020lld:%020lld:%04lld:", static_cast<long long>(e.reachedSeq),
                  static_cast<long long>(e.id), static_cast<long long>(e.imgIndex));
    return head + e.braveId;
}

// Splits a member back; the level comes from the score.
Row FromMember(const std::string& m, const std::string& score) {
    Row r;
    // Two fields of 20 digits, each with its colon, put the image at offset 42 and the name at 47.
    // A member shorter than that leaves both at their defaults.
    const std::size_t imgAt = 2 * (kSeqDigits + 1);
    if (m.size() >= imgAt + kImgDigits + 1) {
        r.imgIndex = std::stoll(m.substr(imgAt, kImgDigits));
        r.braveId = m.substr(imgAt + kImgDigits + 1);
    }
    // Undoes the sign SetCommand gave the level: score -12 is level 12.
    r.histroyLevel = -std::stoll(score);
    return r;
}

}  // namespace

std::vector<std::string> SetCommand(const RankEntry& e) {
    return SetCommand(std::span<const RankEntry>(&e, 1));
}

// "2" tells EVAL how many of the following arguments are keys; the rest become ARGV, four for each
// entry in the order kSetScript steps through them.
std::vector<std::string> SetCommand(std::span<const RankEntry> entries) {
    std::vector<std::string> c = {"EVAL", kSetScript, "2", kSet, kMembers};
    c.reserve(c.size() + 4 * entries.size());
    for (const auto& e : entries) {
        c.push_back(std::to_string(e.id));
        c.push_back(std::to_string(e.version));
        // A sorted set runs from the lowest score up, so the negated level puts the highest level
        // first.
        c.push_back(std::to_string(-e.histroyLevel));
        c.push_back(Member(e));
    }
    return c;
}

std::vector<std::vector<std::string>> SetCommands(std::span<const RankEntry> entries) {
    // Redis runs one script at a time, so a long one would hold up every other client's reads.
    constexpr std::size_t kPerScript = 256;
    // 600 entries become three commands of 256, 256 and 88; no entries, no commands.
    std::vector<std::vector<std::string>> out;
    for (std::size_t at = 0; at < entries.size(); at += kPerScript)
        out.push_back(SetCommand(entries.subspan(at, std::min(kPerScript, entries.size() - at))));
    return out;
}

// ZRANGE includes its end index, so a limit of 10 asks for 0 to 9. The limit must be at least 1,
// since an end of -1 stands for the last member.
std::vector<std::string> TopCommand(int limit) {
    return {"ZRANGE", kSet, "0", std::to_string(limit - 1), "WITHSCORES"};
}

// WITHSCORES gives a flat list of member, score, member, score, hence the steps of two. The row is
// counted after it is added, so the first gets rownum 1.
std::vector<Row> TopRows(const RedisReply& reply) {
    auto items = reply.Items();
    std::vector<Row> rows;
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
        rows.push_back(FromMember(items[i].Text(), items[i + 1].Text()));
        rows.back().rownum = static_cast<std::int64_t>(rows.size());
    }
    return rows;
}

std::vector<std::string> RankedCommand(std::int64_t id) {
    return {"EVAL", kRankScript, "2", kSet, kMembers, std::to_string(id)};
}

// kRankScript answers member, rank and score, or nil for an id without a rank; nil has no items,
// so the size check covers it. Redis counts ranks from 0, so rank 0 becomes rownum 1.
std::optional<Row> RankedRow(const RedisReply& reply) {
    auto items = reply.Items();
    if (items.size() != 3) return std::nullopt;
    auto row = FromMember(items[0].Text(), items[2].Text());
    row.rownum = items[1].Integer() + 1;
    return row;
}

std::vector<Row> Top(Redis& redis, int limit) {
    return TopRows(redis.Pipeline({TopCommand(limit)}).at(0));
}

std::optional<Row> Ranked(Redis& redis, std::int64_t id) {
    return RankedRow(redis.Pipeline({RankedCommand(id)}).at(0));
}

}  // namespace ranking

}  // namespace server
