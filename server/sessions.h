#pragma once

// Who is logged in under which name. A name proves nothing, so the same name from another address
// is refused; from the same address it is the player coming back, and the older session is kicked.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "pomelo/server.h"
#include "server/group_writer.h"
#include "server/redis.h"

namespace server {

enum class Entered {
    Ok,
    Taken,   // another address holds the name
    Failed,  // the registry could not be asked
};

class NameRegistry {
  public:
    virtual ~NameRegistry() = default;
    // Binds the session to the name; `done` is called once, from any thread (perhaps at once).
    virtual void Enter(pomelo::Session& session, const std::string& username,
                       std::function<void(Entered)> done) = 0;
    // Never waits for anything.
    virtual void Leave(pomelo::Session& session) = 0;
};

// The names of one process.
class LocalNames final : public NameRegistry {
  public:
    void Enter(pomelo::Session& session, const std::string& username,
               std::function<void(Entered)> done) override;
    void Leave(pomelo::Session& session) override;

  private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::weak_ptr<pomelo::Session>> byName_;
};

// Names shared by every process through Redis: each is a short-lived key holding the address and
// the session that has it, renewed while the session lasts. A process finds out that another took
// one of its names at the next renewal, and kicks its own session then; a key that is simply gone
// (Redis restarted or was emptied) is taken again. Every call to Redis is made on a thread of the
// registry's own, so a network thread never waits for Redis; the calls that come together go in
// one round trip.
class RedisNames final : public NameRegistry {
  public:
    explicit RedisNames(RedisAddress redis, std::chrono::milliseconds lifetime = std::chrono::seconds(30));
    ~RedisNames() override;
    void Enter(pomelo::Session& session, const std::string& username,
               std::function<void(Entered)> done) override;
    void Leave(pomelo::Session& session) override;

  private:
    enum class Kind { Enter, Leave, Renew };
    struct Job {
        Kind kind = Kind::Renew;
        std::weak_ptr<pomelo::Session> session;  // Enter
        std::uint64_t sessionId = 0;
        std::string name;     // Enter
        std::string address;  // Enter
        std::string value;    // the key's value for this session: address, process and session
        std::function<void(Entered)> done;
    };
    struct Held {
        std::weak_ptr<pomelo::Session> session;
        std::string value;
    };
    std::string ValueFor(const pomelo::Session& session) const;
    void Work(std::vector<Job>& group);
    void Renew();
    void RenewLoop();

    std::chrono::milliseconds lifetime_;
    std::string process_;  // random, names this process in the keys' values
    // Only the worker's thread touches these three.
    Redis redis_;
    std::unordered_map<std::string, Held> held_;
    std::unordered_map<std::uint64_t, std::string> nameOf_;  // by session id
    std::mutex stopMutex_;
    std::condition_variable stopWake_;
    bool stop_ = false;
    std::unique_ptr<GroupWriter<Job>> worker_;
    std::thread renewer_;
};

}  // namespace server
