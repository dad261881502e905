#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "pomelo/codec.h"
#include "pomelo/server.h"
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
class GameService {
public:
    using Json = nlohmann::json;

    explicit GameService(Storage& storage);

    // Wires the service into a transport's handlers.
    pomelo::ServerHandlers Handlers();

    Json Handle(pomelo::Session& session, const std::string& route, const Json& body);
    void OnClose(pomelo::Session& session);

    // For tests and the gate route.
    void SetConnectorPort(std::uint16_t port) { connectorPort_ = port; }
    void SetServer(pomelo::Server* server) { server_ = server; }

    static Json Ok(Json result);
    static Json Fail(std::string msg);

private:
    Json Enter(pomelo::Session& session, const Json& body);
    Json Insert(const Json& body);
    Json GetOne(const Json& body, bool withRank);
    Json GetTop(const Json& body);
    // Checks id and token, then applies the fields the route allows.
    Json Update(const Json& body, const std::string& route);
    static Json RecordJson(const PlayerRecord& r);

    Storage& storage_;
    pomelo::Server* server_ = nullptr;
    std::atomic<std::uint16_t> connectorPort_{0};
    std::mutex sessionsMutex_;
    std::unordered_map<std::string, std::weak_ptr<pomelo::Session>> byUser_;
};

// 32 random bytes from the system's secure source, as 64 hex digits.
std::string NewToken();
std::string ToHex(const Digest& d);

}  // namespace server
