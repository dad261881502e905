#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "pomelo/codec.h"
#include "pomelo/server.h"
#include "server/record_store.h"
#include "server/refusal_log.h"
#include "server/sessions.h"
#include "server/shared_limit.h"
#include "server/storage.h"
#include "wire/wire.h"

namespace server {

class CloudSaveService;
class SaveStore;

// The routes this server answers, with the codes it offers for route compression.
pomelo::RouteDictionary GameRoutes();

// How many records one address and one connection may make a minute (that many at once, then
// spread over the minute). A player makes one; an address may be many players behind one router.
struct InsertLimits {
    double perAddressPerMinute = 30;
    double perConnectionPerMinute = 5;
};

// A token bucket per key: `burst` at once, refilled at `perMinute`.
class RateLimiter {
  public:
    RateLimiter(double burst, double perMinute) : burst_(burst), perSecond_(perMinute / 60.0) {}
    bool Take(const std::string& key);
    void Forget(const std::string& key);

  private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point at;
    };
    double burst_, perSecond_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

// The game's routes on top of the transport: log-in, player records and the leaderboard. Checks
// each body, then reads from the record store or hands the write to it; a write is answered once
// it is committed.
class GameService {
  public:
    using Json = nlohmann::json;
    using Reply = std::function<void(std::string)>;

    // One process: every record in memory, written to `storage`.
    explicit GameService(Storage& storage, InsertLimits limits = {});
    // Records and names kept elsewhere (shared by several processes); with `addressLimit`, the
    // processes share each address's insert limit through it.
    GameService(RecordStore& store, NameRegistry& names, InsertLimits limits = {},
                std::unique_ptr<SharedLimit> addressLimit = nullptr);
    ~GameService();
    GameService(const GameService&) = delete;
    GameService& operator=(const GameService&) = delete;

    // Waits until every write handed over so far is answered.
    void Flush();
    // Makes a record as the insert route does (waiting for the commit); returns its id.
    std::int64_t AddRecord(const PlayerRecord& record, const std::string& token);

    // The records and the ranking, for the leaderboard page.
    RecordStore& Records() { return store_; }
    // Why the service cannot serve now, or nothing.
    std::string Unready() { return store_.Unready(); }

    // Answers the cloud-save routes from now on (before the transport starts); without it they
    // are unknown routes.
    void EnableCloudSaves(std::unique_ptr<SaveStore> saves);

    // Wires the service into a transport's handlers.
    pomelo::ServerHandlers Handlers();

    // Any route, waiting for a write to be committed; for tests, never on a network thread.
    Json Handle(pomelo::Session& session, const std::string& route, const Json& body);
    // The writes (insert and the updates), answered through `reply` once committed, from the
    // writer's thread; and the log-in, answered once the name is bound. False for every other route.
    bool HandleLater(pomelo::Session& session, const std::string& route, const Json& body, Reply reply);
    // The reads, as reply text; the top list, the busiest read, is written without building a tree.
    std::string HandleText(pomelo::Session& session, const std::string& route, const Json& body);
    void OnClose(pomelo::Session& session);

    // The gate route's answer.
    void SetConnectorPort(std::uint16_t port) { connectorPort_ = port; }

    static Json Ok(Json result);
    static Json Fail(std::string msg);

  private:
    Json Read(const std::string& route, const Json& body);
    // These take `reply` only once nothing more can throw, so a refusal is still answered through it.
    void Enter(pomelo::Session& session, const Json& body, Reply& reply);
    void Insert(pomelo::Session& session, const Json& body, Reply& reply);
    void MakeRecord(PlayerRecord record, Reply& reply);
    void Update(pomelo::Session& session, const Json& body, const wire::UpdateRoute& route, Reply& reply);
    Json GetOne(const Json& body, bool withRank);
    // A read for a store that answers it later.
    void ReadLater(const std::string& route, const Json& body, Reply& reply);

    RefusalLog refusals_;  // before the store, whose answers may still use it
    std::unique_ptr<RecordStore> ownStore_;
    std::unique_ptr<NameRegistry> ownNames_;
    RecordStore& store_;
    NameRegistry& names_;
    RateLimiter perAddress_, perConnection_;
    std::atomic<std::uint16_t> connectorPort_{0};
    std::unique_ptr<SharedLimit> addressLimit_;
    std::unique_ptr<CloudSaveService> cloud_;  // last: stops first
};

// 32 random bytes from the system's secure source, as 64 hex digits.
std::string NewToken();
std::string ToHex(const Digest& d);

}  // namespace server
