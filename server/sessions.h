#pragma once

// Who is logged in under which name. A name proves nothing, so the same name from another address
// is refused; from the same address it is the player coming back, and the older session is kicked.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "pomelo/server.h"
#include "server/redis.h"

namespace server {

class NameRegistry {
  public:
    virtual ~NameRegistry() = default;
    // Binds the session to the name; false when another address holds it.
    virtual bool Enter(pomelo::Session& session, const std::string& username) = 0;
    virtual void Leave(pomelo::Session& session) = 0;
};

// The names of one process.
class LocalNames final : public NameRegistry {
  public:
    bool Enter(pomelo::Session& session, const std::string& username) override;
    void Leave(pomelo::Session& session) override;

  private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::weak_ptr<pomelo::Session>> byName_;
};

// Names shared by every process through Redis: each is a short-lived key holding the address and
// the session that has it, renewed while the session lasts. A process finds out that another took
// one of its names at the next renewal, and kicks its own session then.
class RedisNames final : public NameRegistry {
  public:
    explicit RedisNames(RedisAddress redis, std::chrono::milliseconds lifetime = std::chrono::seconds(30));
    ~RedisNames() override;
    bool Enter(pomelo::Session& session, const std::string& username) override;
    void Leave(pomelo::Session& session) override;

  private:
    struct Held {
        std::weak_ptr<pomelo::Session> session;
        std::string value;
    };
    void RenewLoop();

    std::chrono::milliseconds lifetime_;
    std::string process_;  // random, names this process in the keys' values
    std::mutex mutex_;     // the connection and the table
    Redis redis_;
    std::unordered_map<std::string, Held> held_;
    std::mutex stopMutex_;
    std::condition_variable stopWake_;
    bool stop_ = false;
    std::thread renewer_;
};

}  // namespace server
