#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pomelo/server.h"
#include "server/game_service.h"
#include "server/web_front.h"

namespace server {

struct ServerSettings {
    std::string address = "127.0.0.1";
    std::vector<std::uint16_t> ports{4050, 4051, 4052};
    std::string database;  // empty: server.db in the data directory; or a postgresql:// URL
    std::string redis;     // HOST:PORT, needed with PostgreSQL
    double heartbeatSeconds = 10;
    int handshakeTimeoutMs = 10000;
    std::size_t maxPackage = 64 * 1024;
    int maxConnectionsPerAddress = 64;
    int threads = 0;
    double insertsPerMinutePerAddress = 30;
    double insertsPerMinutePerConnection = 5;
    // The web listener (files and WebSocket on one HTTP port): off unless a port is given.
    std::optional<std::uint16_t> webPort;
    std::string webRoot;  // empty: no files
    std::vector<std::string> webOrigins;
    bool webIsolation = false;
    // The operator's address for /metrics, /healthz and /readyz: off unless given.
    std::string metricsAddress;
    std::uint16_t metricsPort = 0;
    // After SIGTERM: how long clients get to have their requests answered before the process ends.
    double stopTimeoutSeconds = 10;
    bool jsonLogs = false;
    std::string configFile;  // where the settings were read from, if anywhere
};

struct SettingsResult {
    std::optional<ServerSettings> settings;
    std::string error;  // set when settings is empty and help is false
    bool help = false;
};

using EnvLookup = std::function<const char*(const char*)>;

// Defaults, then the configuration file (--config or QUILLAST_SERVER_CONFIG), then the
// QUILLAST_SERVER_* environment variables, then the command line.
SettingsResult ParseServerSettings(const std::vector<std::string>& args, const EnvLookup& env);

std::string SettingsHelp();

// One setting a line, "name = value" with the flag's name without its dashes; '#' starts a
// comment. An unknown name or a bad value is an error naming the file and line.
bool ApplyConfigText(const std::string& text, const std::string& fileName, ServerSettings& s,
                     std::string& error);

// $XDG_DATA_HOME/quillast/server.db, else ~/.local/share/quillast/server.db.
std::string DefaultDatabasePath(const EnvLookup& env);

pomelo::ServerOptions ToServerOptions(const ServerSettings& s);
InsertLimits ToInsertLimits(const ServerSettings& s);
// Only meaningful when webPort is set.
WebOptions ToWebOptions(const ServerSettings& s);

}  // namespace server
