#pragma once

// A limit that several server processes spend from together: a token bucket per key, kept in
// Redis. Asked on a thread of its own, so no network thread waits for Redis; the requests that
// come together go in one round trip.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/group_writer.h"
#include "server/redis.h"

namespace server {

class SharedLimit {
  public:
    virtual ~SharedLimit() = default;
    // Takes one from the key's bucket; `done` (from any thread) gets whether there was one, or
    // nothing when the limit could not be asked.
    virtual void Take(const std::string& key, std::function<void(std::optional<bool>)> done) = 0;
};

// `burst` at once per key, refilled at `perMinute`; the keys are `prefix` followed by the key.
class RedisLimit final : public SharedLimit {
  public:
    RedisLimit(RedisAddress redis, std::string prefix, double burst, double perMinute);
    ~RedisLimit() override;
    void Take(const std::string& key, std::function<void(std::optional<bool>)> done) override;

  private:
    struct Job {
        std::string key;
        std::function<void(std::optional<bool>)> done;
    };
    void Work(std::vector<Job>& group);

    Redis redis_;  // the worker's only
    std::string prefix_;
    std::string burst_, perMinute_;
    std::unique_ptr<GroupWriter<Job>> worker_;
};

}  // namespace server
