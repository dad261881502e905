#pragma once

// The cloud-save routes: uploadSave and restoreCode under the record's token (the same ownership
// rule as the updates), restoreSave with a restore code. Their work (a slow hash, a database
// write) runs on a thread of its own, never on a network thread; each is answered once done.
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "pomelo/server.h"
#include "server/cloud_saves.h"
#include "server/game_service.h"
#include "server/group_writer.h"
#include "server/record_store.h"

namespace server {

class CloudSaveService {
  public:
    using Reply = std::function<void(std::string)>;
    // `restoresPerMinute`: restore attempts one address may make a minute (that many at once).
    CloudSaveService(RecordStore& records, std::unique_ptr<SaveStore> saves, double restoresPerMinute = 10);
    ~CloudSaveService();

    // False for a route that is not one of these.
    bool Handle(pomelo::Session& session, const std::string& route, const nlohmann::json& body, Reply reply);
    // Waits until every request handed over so far is answered.
    void Flush() { worker_->Flush(); }

  private:
    std::string Upload(const nlohmann::json& body);
    std::string MakeCode(const nlohmann::json& body);
    std::string Restore(const nlohmann::json& body);

    RecordStore& records_;
    std::unique_ptr<SaveStore> saves_;
    RateLimiter restores_;
    std::unique_ptr<GroupWriter<std::function<void()>>> worker_;  // last: stops first
};

}  // namespace server
