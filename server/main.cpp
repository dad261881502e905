// quillast-server: the game server. Settings come from a file, QUILLAST_SERVER_* and the command line.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "pomelo/server.h"
#include "server/cloud_saves.h"
#include "server/game_service.h"
#include "server/json_log.h"
#include "server/leaderboard_web.h"
#include "server/metrics.h"
#include "server/ops_endpoint.h"
#include "server/sessions.h"
#include "server/settings.h"
#include "server/shared_store.h"
#include "server/storage.h"
#include "server/web_front.h"

namespace {

// What a player is told when the process goes away; the game connects again, to another one.
constexpr const char* kStopReason = "server restarting";

}  // namespace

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
    // Its threads start after the mask, so they never take a stop signal either.
    std::unique_ptr<server::JsonLines> jsonLogs;
    if (settings.jsonLogs) jsonLogs = std::make_unique<server::JsonLines>();

    try {
        std::unique_ptr<server::Storage> storage;
        std::unique_ptr<server::SharedStore> shared;
        std::unique_ptr<server::RedisNames> names;
        std::unique_ptr<server::GameService> servicePtr;
        server::Readings readings;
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
                server::AddWalReading(readings, settings.database);
            }
            storage = server::OpenSqliteStorage(settings.database);
            servicePtr = std::make_unique<server::GameService>(*storage, server::ToInsertLimits(settings));
        }
        auto& service = *servicePtr;
        service.EnableCloudSaves(server::IsPostgresUrl(settings.database)
                                     ? server::OpenPostgresSaves(settings.database)
                                     : server::OpenSqliteSaves(settings.database));
        pomelo::Server transport(server::ToServerOptions(settings), service.Handlers());
        server::AddTransportReadings(readings, transport);
        std::unique_ptr<server::OpsEndpoint> ops;
        if (!settings.metricsAddress.empty()) {
            ops = std::make_unique<server::OpsEndpoint>(settings.metricsAddress, settings.metricsPort,
                                                        [&service] { return service.Unready(); });
            ops->Start();
            std::cout << "quillast-server metrics on http://" << settings.metricsAddress << ":" << ops->Port()
                      << "/metrics" << std::endl;
        }
        transport.Start();
        auto ports = transport.Ports();
        service.SetConnectorPort(ports.empty() ? 0 : ports.front());
        server::LeaderboardWeb leaderboard(service.Records());
        std::unique_ptr<server::WebFront> web;
        if (settings.webPort) {
            web = std::make_unique<server::WebFront>(server::ToWebOptions(settings), transport);
            leaderboard.AddTo(web->Http());
            web->Start();
            std::cout << "quillast-server web on http://" << settings.address << ":" << web->Port() << "/"
                      << (settings.webRoot.empty() ? "" : " from " + settings.webRoot) << std::endl;
        }
        // Printed last: whoever waits for it may use every port it names.
        std::cout << "quillast-server listening on " << settings.address << " ports";
        for (auto p : ports) std::cout << ' ' << p;
        // A URL may carry a password: only its kind is printed.
        std::cout << " database "
                  << (server::IsPostgresUrl(settings.database) ? "PostgreSQL" : settings.database)
                  << std::endl;
        int sig = 0;
        sigwait(&stop, &sig);
        auto bound = std::chrono::milliseconds(static_cast<long long>(settings.stopTimeoutSeconds * 1000));
        std::cout << "quillast-server stopping: answering what is in flight (up to "
                  << settings.stopTimeoutSeconds << " s)" << std::endl;
        // A second signal, or a stop that hangs (a database that does not answer), ends it at once.
        std::thread([bound, stop] {
            int again = 0;
            timespec wait{static_cast<time_t>(bound.count() / 1000 + 5), 0};
            if (sigtimedwait(&stop, nullptr, &wait) >= 0) again = 1;
            std::cerr << "quillast-server: " << (again ? "stopped at once" : "the stop took too long")
                      << std::endl;
            ::_exit(1);
        }).detach();
        if (ops) ops->SetStopping();
        if (web) web->Stop();
        bool drained = transport.Drain(kStopReason, bound);
        service.Flush();
        transport.Stop();
        if (ops) ops->Stop();
        std::cout << "quillast-server stopped" << (drained ? "" : " (some clients had not finished)")
                  << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "quillast-server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
