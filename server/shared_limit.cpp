/*
 * Turns each Take into a job for a worker, which sends a whole group of them to Redis in one
 * pipeline and calls each job's done with the answer. The bucket arithmetic runs inside Redis as a
 * script, so processes that share a key can't both spend the same token.
 */
#include "server/shared_limit.h"

#include <cstdio>

namespace server {

namespace {

// KEYS: the bucket; ARGV: burst, refill a minute. 1 when a token was taken. Redis's own clock, so
// the processes' clocks need not agree.
const char* const kTakeScript = R"(
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local burst = tonumber(ARGV[1])
local perMs = tonumber(ARGV[2]) / 60000
local b = redis.call('HMGET', KEYS[1], 'tokens', 'at')
local tokens = tonumber(b[1]) or burst
local at = tonumber(b[2]) or now
tokens = math.min(burst, tokens + math.max(0, now - at) * perMs)
local took = 0
if tokens >= 1 then
  tokens = tokens - 1
  took = 1
end
redis.call('HSET', KEYS[1], 'tokens', tostring(tokens), 'at', tostring(now))
local life = 86400000
if perMs > 0 then life = math.ceil(burst / perMs) + 1000 end
redis.call('PEXPIRE', KEYS[1], life)
return took)";

}  // namespace

RedisLimit::RedisLimit(RedisAddress redis, std::string prefix, double burst, double perMinute)
    : redis_(std::move(redis)),
      prefix_(std::move(prefix)),
      burst_(std::to_string(burst)),
      perMinute_(std::to_string(perMinute)) {
    // Made last, since its callback uses the connection, the prefix and the numbers set above.
    worker_ = std::make_unique<GroupWriter<Job>>([this](std::vector<Job>& group) { Work(group); });
}

RedisLimit::~RedisLimit() {
    worker_.reset();
}

void RedisLimit::Take(const std::string& key, std::function<void(std::optional<bool>)> done) {
    worker_->Submit(Job{key, std::move(done)});
}

void RedisLimit::Work(std::vector<Job>& group) {
    std::vector<std::vector<std::string>> commands;
    // One script call per job, even for equal keys, so each takes its own token and reply i
    // belongs to job i.
    for (auto& job : group)
        commands.push_back({"EVAL", kTakeScript, "1", prefix_ + job.key, burst_, perMinute_});
    std::vector<RedisReply> replies;
    try {
        replies = redis_.Pipeline(commands);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillast-server: cannot ask the shared limit: %s\n", e.what());
    }
    // If the pipeline threw, replies is empty and each job gets nullopt, which is not the same as
    // false, an empty bucket.
    for (std::size_t i = 0; i < group.size(); ++i)
        group[i].done(i < replies.size() ? std::optional<bool>(replies[i].Integer() == 1) : std::nullopt);
}

}  // namespace server
