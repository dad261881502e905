#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "pomelo/codec.h"
#include "pomelo/server.h"
#include "server/record_cache.h"
#include "server/storage.h"

namespace server {

inline constexpr int kCodeOk = 200;
inline constexpr int kCodeFail = 500;

// Limits on what a request body may hold.
inline constexpr std::size_t kMaxNameChars = 32;
inline constexpr std::size_t kMaxNumberText = 32;
inline constexpr std::int64_t kMaxLevel = 1'000'000'000;
inline constexpr std::int64_t kMaxImgIndex = 999;
inline constexpr int kMaxTopLimit = 100;

// The routes this server answers, with the codes it offers for route compression.
pomelo::RouteDictionary GameRoutes();

// The game's routes on top of the transport: log-in, player records and the leaderboard.
// Requests read and change the in-memory records; a new record is written to storage before its
// reply goes out, and changed records are written by a background writer in batches (one
// transaction each), a few milliseconds behind. Each update carries the whole changed state, so
// the next one repairs whatever a crash lost of the last batch.
class GameService {
  public:
    using Json = nlohmann::json;

    // Loads every record from storage.
    explicit GameService(Storage& storage);
    // Writes what is still pending.
    ~GameService();
    GameService(const GameService&) = delete;
    GameService& operator=(const GameService&) = delete;

    // Waits until every change so far is in storage.
    void Flush();
    // Makes a record as the insert route does; returns its id.
    std::int64_t AddRecord(const PlayerRecord& record, const std::string& token);

    // Wires the service into a transport's handlers.
    pomelo::ServerHandlers Handlers();

    Json Handle(pomelo::Session& session, const std::string& route, const Json& body);
    // The insert route, answered by the writer once the record is in storage, so a network thread
    // never waits on the database. False for every other request, and for a body the insert
    // refuses (Handle answers those).
    bool HandleLater(pomelo::Session& session, const std::string& route, const Json& body,
                     std::function<void(std::string)> reply);
    // As Handle, as reply text; the top list, the busiest read, is written without building a tree.
    std::string HandleText(pomelo::Session& session, const std::string& route, const Json& body);
    void OnClose(pomelo::Session& session);

    // For tests and the gate route.
    void SetConnectorPort(std::uint16_t port) { connectorPort_ = port; }
    void SetServer(pomelo::Server* server) { server_ = server; }

    static Json Ok(Json result);
    static Json Fail(std::string msg);

  private:
    Json Enter(pomelo::Session& session, const Json& body);
    Json Insert(const Json& body);
    // The record an insert body describes; throws when the body is refused.
    static PlayerRecord NewRecord(const Json& body);
    Json GetOne(const Json& body, bool withRank);
    Json GetTop(const Json& body);
    // Checks id and token, then applies the fields the route allows.
    Json Update(const Json& body, const std::string& route);
    static Json RecordJson(const PlayerRecord& r);

    // A record waiting to be inserted, with its token and whom to answer.
    struct Newcomer {
        StoredRecord stored;
        std::string token;
        std::function<void(std::string)> reply;
    };
    void WriterLoop();
    // Inserts them in one transaction, then lets the requests read them and answers.
    void WriteNewcomers(std::vector<Newcomer>& newcomers);
    // Hands a changed record to the writer; it keeps the latest copy of each.
    void MarkDirty(RecordChange change);

    Storage& storage_;
    RecordCache cache_;
    pomelo::Server* server_ = nullptr;

    std::mutex writeMutex_;
    std::condition_variable writeWake_, writeDone_;
    // Copies, not ids, so the writer never takes the lock the requests share.
    std::unordered_map<std::int64_t, RecordChange> dirty_;
    std::vector<Newcomer> newcomers_;
    bool writing_ = false;
    bool stop_ = false;
    std::thread writer_;
    std::atomic<std::uint16_t> connectorPort_{0};
    std::mutex sessionsMutex_;
    std::unordered_map<std::string, std::weak_ptr<pomelo::Session>> byUser_;
};

// 32 random bytes from the system's secure source, as 64 hex digits.
std::string NewToken();
std::string ToHex(const Digest& d);

}  // namespace server
