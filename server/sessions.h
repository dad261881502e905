#pragma once

// Who is logged in under which name. A name proves nothing, so the same name from another address
// is refused; from the same address it is the player coming back, and the older session is kicked.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "pomelo/server.h"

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

}  // namespace server
