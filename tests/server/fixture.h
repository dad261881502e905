#pragma once

#include <memory>

#include "pomelo/server.h"
#include "server/game_service.h"
#include "server/settings.h"
#include "server/storage.h"

// The real game server on a free loopback port with an in-memory database.
struct GameServerFixture {
    explicit GameServerFixture(pomelo::ServerOptions options = Defaults()) {
        storage = server::OpenSqliteStorage(":memory:");
        service = std::make_unique<server::GameService>(*storage);
        transport = std::make_unique<pomelo::Server>(options, service->Handlers());
        transport->Start();
    }
    ~GameServerFixture() { transport->Stop(); }

    static pomelo::ServerOptions Defaults() {
        server::ServerSettings s;
        s.ports = {0};
        s.threads = 2;
        return server::ToServerOptions(s);
    }
    // Short timers and a small package cap, for tests that misbehave on purpose.
    static pomelo::ServerOptions Quick() {
        auto o = Defaults();
        o.heartbeatSeconds = 0.25;
        o.handshakeTimeout = std::chrono::milliseconds(500);
        o.maxBody = 1024;
        return o;
    }
    std::uint16_t Port() const { return transport->Ports().at(0); }

    // Declared in order of dependence, so the transport is destroyed first and the storage last.
    std::unique_ptr<server::Storage> storage;
    std::unique_ptr<server::GameService> service;
    std::unique_ptr<pomelo::Server> transport;
};
