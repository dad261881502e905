#pragma once

// The real game service on loopback (a free port) behind a transport that also keeps every
// request it was sent, for scene tests that watch what the game sends.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "online/pomelo_manager.h"
#include "online/server_host.h"
#include "server/fixture.h"

// The real game service behind a transport that also keeps every request it was sent.
struct WatchedServer {
    WatchedServer() {
        storage = server::OpenSqliteStorage(":memory:");
        service = std::make_unique<server::GameService>(*storage);
        auto handlers = service->Handlers();
        auto keep = [this](const std::string& route, const nlohmann::json& body) {
            std::lock_guard lock(mutex);
            seen.emplace_back(route, body);
        };
        if (auto text = handlers.onRequestText)
            handlers.onRequestText = [keep, text](pomelo::Session& s, const std::string& route,
                                                  const nlohmann::json& body) {
                keep(route, body);
                return text(s, route, body);
            };
        if (auto later = handlers.onRequestLater)
            handlers.onRequestLater = [keep, later](pomelo::Session& s, const std::string& route,
                                                    const nlohmann::json& body, std::function<void(std::string)> reply) {
                // Kept before the reply leaves, and only for the requests this handler takes.
                return later(s, route, body, [keep, route, body, reply](std::string text) {
                    keep(route, body);
                    reply(std::move(text));
                });
            };
        if (auto tree = handlers.onRequest)
            handlers.onRequest = [keep, tree](pomelo::Session& s, const std::string& route,
                                              const nlohmann::json& body) {
                keep(route, body);
                return tree(s, route, body);
            };
        transport = std::make_unique<pomelo::Server>(GameServerFixture::Defaults(), handlers);
        transport->Start();
    }
    ~WatchedServer() { transport->Stop(); }

    std::vector<nlohmann::json> Bodies(const std::string& route) {
        std::lock_guard lock(mutex);
        std::vector<nlohmann::json> out;
        for (const auto& [r, body] : seen)
            if (r == route) out.push_back(body);
        return out;
    }

    std::unique_ptr<server::Storage> storage;
    std::unique_ptr<server::GameService> service;
    std::unique_ptr<pomelo::Server> transport;
    std::mutex mutex;
    std::vector<std::pair<std::string, nlohmann::json>> seen;
};

// A WatchedServer that the game's connection goes to for as long as this lives; the game's own
// connection is closed first (an earlier scene's back-off would delay this one) and after.
struct GameOnWatchedServer {
    GameOnWatchedServer() {
        PomeloManager::Instance().Close();
        server = std::make_unique<WatchedServer>();
        const int port = server->transport->Ports().at(0);
        ServerHost::ip = "127.0.0.1";
        ServerHost::ports = {port, port, port};
    }
    ~GameOnWatchedServer() {
        PomeloManager::Instance().Close();
        server.reset();
        ServerHost::ports = {4050, 4051, 4052};
    }
    WatchedServer* operator->() { return server.get(); }
    std::unique_ptr<WatchedServer> server;
};
