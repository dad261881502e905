// quillast-server: the game server. Settings come from QUILLAST_SERVER_* and the command line.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "pomelo/server.h"
#include "server/game_service.h"
#include "server/sessions.h"
#include "server/settings.h"
#include "server/shared_store.h"
#include "server/storage.h"
#include "server/web_front.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = server::ParseServerSettings(args, [](const char* name) { return std::getenv(name); });
    if (parsed.help) {
        std::cout << server::SettingsHelp();
        return 0;
    }
    if (!parsed.settings) {
        std::cerr << "quillast-server: " << parsed.error << "\n" << server::SettingsHelp();
        return 2;
    }
    const auto& settings = *parsed.settings;

    // Block the stop signals before any thread starts so only sigwait below sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    // A file size limit makes writes fail, which the writer answers; it must not end the server.
    signal(SIGXFSZ, SIG_IGN);

    try {
        std::unique_ptr<server::Storage> storage;
        std::unique_ptr<server::SharedStore> shared;
        std::unique_ptr<server::RedisNames> names;
        std::unique_ptr<server::GameService> servicePtr;
        if (server::IsPostgresUrl(settings.database)) {
            auto redis = *server::ParseRedisAddress(settings.redis);
            shared = std::make_unique<server::SharedStore>(settings.database, redis);
            names = std::make_unique<server::RedisNames>(redis);
            auto limits = server::ToInsertLimits(settings);
            servicePtr = std::make_unique<server::GameService>(
                *shared, *names, limits,
                std::make_unique<server::RedisLimit>(redis, "quillast:inserts:", limits.perAddressPerMinute,
                                                     limits.perAddressPerMinute));
        } else {
            if (settings.database != ":memory:") {
                auto dir = std::filesystem::path(settings.database).parent_path();
                if (!dir.empty()) std::filesystem::create_directories(dir);
            }
            storage = server::OpenSqliteStorage(settings.database);
            servicePtr = std::make_unique<server::GameService>(*storage, server::ToInsertLimits(settings));
        }
        auto& service = *servicePtr;
        pomelo::Server transport(server::ToServerOptions(settings), service.Handlers());
        transport.Start();
        auto ports = transport.Ports();
        service.SetConnectorPort(ports.empty() ? 0 : ports.front());
        std::cout << "quillast-server listening on " << settings.address << " ports";
        for (auto p : ports) std::cout << ' ' << p;
        // A URL may carry a password: only its kind is printed.
        std::cout << " database " << (server::IsPostgresUrl(settings.database) ? "PostgreSQL" : settings.database)
                  << std::endl;
        std::unique_ptr<server::WebFront> web;
        if (settings.webPort) {
            web = std::make_unique<server::WebFront>(server::ToWebOptions(settings), transport);
            web->Start();
            std::cout << "quillast-server web on http://" << settings.address << ":" << web->Port() << "/"
                      << (settings.webRoot.empty() ? "" : " from " + settings.webRoot) << std::endl;
        }
        int sig = 0;
        sigwait(&stop, &sig);
        std::cout << "quillast-server stopping" << std::endl;
        if (web) web->Stop();
        transport.Stop();
    } catch (const std::exception& e) {
        std::cerr << "quillast-server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
