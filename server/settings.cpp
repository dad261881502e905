/*
 * Builds the server's settings from four layers and reshapes them for the parts that use them. One
 * table pairs each flag with its environment variable, its help text and a function that checks
 * the text and stores it; the file, environment, command-line and help code all walk that table,
 * so they share one set of checks. Each layer writes over the one before in a single settings
 * object, and the first bad value ends the parse with an error. Checks that span two settings come
 * last, after which the object is handed out.
 */
#include "server/settings.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/game_service.h"
#include "server/redis.h"
#include "server/shared_store.h"

namespace server {

namespace {

// One setting. The flag without its dashes is also the name in the configuration file, so a new
// entry here works in the file, the environment, the command line and the help at once.
struct Option {
    const char* flag;
    const char* env;
    const char* help;
    // Returns false on a bad value. It may have changed the settings by then, as --ports does when
    // its second number is bad, so a caller must drop the object after a failure.
    std::function<bool(ServerSettings&, const std::string&)> apply;
};

// Takes the whole text as a decimal number or fails: from_chars skips no spaces and takes no plus
// sign, an overflow sets ec, and p short of e means trailing text. So 10 passes, while 10s and an
// empty text don't. The range is checked last and includes both ends; out may hold a number
// outside it after a failure.
bool ParseInt(const std::string& text, long long lo, long long hi, long long& out) {
    const char* b = text.data();
    const char* e = b + text.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && out >= lo && out <= hi;
}

// Replaces the list rather than adding to it, so the ports of a later layer win over earlier ones
// and the defaults. For 4050,4051 getline gives two parts; an empty part, as in 4050,,4051, fails
// in ParseInt, and an empty text fails by leaving the list empty.
bool ParsePorts(const std::string& text, std::vector<std::uint16_t>& out) {
    out.clear();
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        long long v;
        if (!ParseInt(part, 0, 65535, v)) return false;
        out.push_back(static_cast<std::uint16_t>(v));
    }
    return !out.empty();
}

// The lowest rate is 1, so a limit can't be set to zero this way; fractions are refused as well.
bool ParseRate(const std::string& text, double& out) {
    long long n;
    if (!ParseInt(text, 1, 1'000'000'000, n)) return false;
    out = static_cast<double>(n);
    return true;
}

const std::vector<Option>& Options() {
    static const std::vector<Option> options = {
        {"--address", "QUILLAST_SERVER_ADDRESS", "address to listen on (default 127.0.0.1; 0.0.0.0 for all)",
         [](ServerSettings& s, const std::string& v) {
             s.address = v;
             return !v.empty();
         }},
        {"--ports", "QUILLAST_SERVER_PORTS",
         "comma-separated ports (default 4050,4051,4052; 0 picks a free one)",
         [](ServerSettings& s, const std::string& v) { return ParsePorts(v, s.ports); }},
        {"--db", "QUILLAST_SERVER_DB",
         "SQLite file (default server.db in the data directory), or postgresql://... for PostgreSQL",
         [](ServerSettings& s, const std::string& v) {
             s.database = v;
             return !v.empty();
         }},
        {"--redis", "QUILLAST_SERVER_REDIS",
         "HOST:PORT of Redis, for the ranking and log-in names with PostgreSQL",
         [](ServerSettings& s, const std::string& v) {
             s.redis = v;
             return ParseRedisAddress(v).has_value();
         }},
        {"--heartbeat", "QUILLAST_SERVER_HEARTBEAT", "seconds between heartbeats (default 10; 0 for none)",
         [](ServerSettings& s, const std::string& v) {
             try {
                 // stod stops at the first character it can't use, so used is compared with the
                 // length: 5s gives 5 but uses one character of two and is refused.
                 std::size_t used = 0;
                 double d = std::stod(v, &used);
                 // Written as a negated range so that NaN, for which both comparisons are false,
                 // is refused too.
                 if (used != v.size() || !(d >= 0 && d <= 3600)) return false;
                 s.heartbeatSeconds = d;
                 return true;
             } catch (...) {
                 return false;
             }
         }},
        {"--handshake-timeout", "QUILLAST_SERVER_HANDSHAKE_TIMEOUT",
         "milliseconds to finish the handshake (default 10000)",
         [](ServerSettings& s, const std::string& v) {
             long long n;
             if (!ParseInt(v, 1, 3600000, n)) return false;
             s.handshakeTimeoutMs = static_cast<int>(n);
             return true;
         }},
        {"--max-package", "QUILLAST_SERVER_MAX_PACKAGE", "largest package body in bytes (default 65536)",
         [](ServerSettings& s, const std::string& v) {
             long long n;
             if (!ParseInt(v, 64, static_cast<long long>(pomelo::kMaxBodyLength), n)) return false;
             s.maxPackage = static_cast<std::size_t>(n);
             return true;
         }},
        {"--max-connections-per-address", "QUILLAST_SERVER_MAX_CONNECTIONS_PER_ADDRESS",
         "connections one address may hold (default 64)",
         [](ServerSettings& s, const std::string& v) {
             long long n;
             if (!ParseInt(v, 1, 1000000, n)) return false;
             s.maxConnectionsPerAddress = static_cast<int>(n);
             return true;
         }},
        {"--inserts-per-address", "QUILLAST_SERVER_INSERTS_PER_ADDRESS",
         "new records one address may make a minute (default 30; with Redis, on all processes together)",
         [](ServerSettings& s, const std::string& v) { return ParseRate(v, s.insertsPerMinutePerAddress); }},
        {"--inserts-per-connection", "QUILLAST_SERVER_INSERTS_PER_CONNECTION",
         "new records one connection may make a minute (default 5)",
         [](ServerSettings& s, const std::string& v) {
             return ParseRate(v, s.insertsPerMinutePerConnection);
         }},
        {"--web-port", "QUILLAST_SERVER_WEB_PORT",
         "HTTP port for the web build's files and its WebSocket at /ws (default: off; 0 picks a free one)",
         [](ServerSettings& s, const std::string& v) {
             long long n;
             if (!ParseInt(v, 0, 65535, n)) return false;
             // Zero is stored as a value, which differs from no value: ParseServerSettings asks
             // whether a port was given, not whether it is nonzero.
             s.webPort = static_cast<std::uint16_t>(n);
             return true;
         }},
        {"--web-root", "QUILLAST_SERVER_WEB_ROOT", "folder whose files the web port serves (default: none)",
         [](ServerSettings& s, const std::string& v) {
             std::error_code ec;
             s.webRoot = v;
             // With the error code a missing path gives false instead of an exception, so it
             // becomes an ordinary bad value.
             return std::filesystem::is_directory(v, ec);
         }},
        {"--web-origins", "QUILLAST_SERVER_WEB_ORIGINS",
         "comma-separated origins whose pages may open the WebSocket besides the web port's own, "
         "or * for any",
         [](ServerSettings& s, const std::string& v) {
             // A later layer replaces the origins of an earlier one. Empty parts are left out, so
             // an empty value is allowed and gives an empty list.
             s.webOrigins.clear();
             std::stringstream in(v);
             std::string part;
             while (std::getline(in, part, ','))
                 if (!part.empty()) s.webOrigins.push_back(part);
             return true;
         }},
        {"--web-isolation", "QUILLAST_SERVER_WEB_ISOLATION",
         "on: send the cross-origin isolation headers a threaded web build needs (default off)",
         [](ServerSettings& s, const std::string& v) {
             if (v != "on" && v != "off") return false;
             s.webIsolation = v == "on";
             return true;
         }},
        {"--metrics", "QUILLAST_SERVER_METRICS",
         "HOST:PORT for /metrics, /healthz and /readyz over HTTP (default: off; port 0 picks a free one)",
         [](ServerSettings& s, const std::string& v) {
             // The last colon parts host from port, since a bracketed IPv6 address has colons of
             // its own; the brackets come off below. A colon in first place means no host and is
             // refused.
             auto colon = v.rfind(':');
             long long n;
             if (colon == std::string::npos || colon == 0 || !ParseInt(v.substr(colon + 1), 0, 65535, n))
                 return false;
             s.metricsAddress = v.substr(0, colon);
             // [::1]:9100 names an IPv6 address.
             if (s.metricsAddress.size() > 2 && s.metricsAddress.front() == '[' &&
                 s.metricsAddress.back() == ']')
                 s.metricsAddress = s.metricsAddress.substr(1, s.metricsAddress.size() - 2);
             s.metricsPort = static_cast<std::uint16_t>(n);
             return true;
         }},
        {"--stop-timeout", "QUILLAST_SERVER_STOP_TIMEOUT",
         "seconds a stop (SIGTERM) waits for requests in flight before it ends the process (default 10)",
         [](ServerSettings& s, const std::string& v) {
             long long n;
             if (!ParseInt(v, 0, 3600, n)) return false;
             s.stopTimeoutSeconds = static_cast<double>(n);
             return true;
         }},
        {"--log-format", "QUILLAST_SERVER_LOG_FORMAT",
         "text (default) or json: each log line one JSON object",
         [](ServerSettings& s, const std::string& v) {
             if (v != "text" && v != "json") return false;
             s.jsonLogs = v == "json";
             return true;
         }},
        {"--threads", "QUILLAST_SERVER_THREADS", "network threads (default: from the machine, up to 4)",
         [](ServerSettings& s, const std::string& v) {
             long long n;
             if (!ParseInt(v, 0, 256, n)) return false;
             s.threads = static_cast<int>(n);
             return true;
         }},
    };
    return options;
}

}  // namespace

// Applies the lines in order and stops at the first error, with the lines before it already in s.
// A name given twice keeps the later value.
bool ApplyConfigText(const std::string& text, const std::string& fileName, ServerSettings& s,
                     std::string& error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // The carriage return is trimmed as well, so files with Windows line ends read the same.
    auto trim = [](std::string v) {
        auto b = v.find_first_not_of(" \t\r");
        if (b == std::string::npos) return std::string();
        auto e = v.find_last_not_of(" \t\r");
        return v.substr(b, e - b + 1);
    };
    while (std::getline(in, line)) {
        ++number;
        std::string where = fileName + ":" + std::to_string(number) + ": ";
        line = trim(line);
        // Only a # at the start of a line makes a comment; later in the line it belongs to the
        // value.
        if (line.empty() || line[0] == '#') continue;
        // Splits at the first equals sign, so a value such as a database URL may contain more of
        // them.
        auto eq = line.find('=');
        if (eq == std::string::npos) {
            error = where + "expected name = value";
            return false;
        }
        std::string name = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        const Option* match = nullptr;
        // --config is not in the table, so a file can't name another file.
        for (auto& o : Options())
            if ("--" + name == o.flag) match = &o;
        if (!match) {
            error = where + "unknown setting " + name;
            return false;
        }
        if (!match->apply(s, value)) {
            error = where + "bad value for " + name + ": " + value;
            return false;
        }
    }
    return true;
}

// settings is filled only at the end; each early return leaves it empty, with either error or help
// set.
SettingsResult ParseServerSettings(const std::vector<std::string>& args, const EnvLookup& env) {
    SettingsResult result;
    ServerSettings s;
    // The file first, so the environment and the command line override what it says.
    std::string config;
    // env may be an empty function, which counts as an environment with nothing set. A variable
    // that is set but empty counts as unset, here and in the loop over the options.
    if (const char* v = env ? env("QUILLAST_SERVER_CONFIG") : nullptr; v && *v) config = v;
    // Looks for --config ahead of the real pass over the arguments, as the file must be applied
    // before them. The last one wins, and --config= with nothing after it means no file, even if
    // the environment names one.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--config" && i + 1 < args.size()) config = args[i + 1];
        if (args[i].rfind("--config=", 0) == 0) config = args[i].substr(9);
    }
    if (!config.empty()) {
        std::ifstream file(config);
        if (!file) {
            result.error = "cannot read the configuration file " + config;
            return result;
        }
        std::stringstream text;
        text << file.rdbuf();
        if (!ApplyConfigText(text.str(), config, s, result.error)) return result;
        s.configFile = config;
    }
    for (auto& o : Options()) {
        const char* v = env ? env(o.env) : nullptr;
        if (v && *v && !o.apply(s, v)) {
            result.error = std::string("bad value for ") + o.env + ": " + v;
            return result;
        }
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            result.help = true;
            return result;
        }
        std::string flag = a, value;
        bool hasValue = false;
        if (auto eq = a.find('='); eq != std::string::npos) {
            flag = a.substr(0, eq);
            value = a.substr(eq + 1);
            hasValue = true;
        }
        if (flag == "--config") {
            if (!hasValue && ++i >= args.size()) {
                result.error = "missing value for --config";
                return result;
            }
            continue;
        }
        const Option* match = nullptr;
        for (auto& o : Options())
            if (flag == o.flag) match = &o;
        if (!match) {
            result.error = "unknown option: " + a;
            return result;
        }
        if (!hasValue) {
            // The next argument is the value whatever it looks like, even if it starts with
            // dashes.
            if (i + 1 >= args.size()) {
                result.error = "missing value for " + flag;
                return result;
            }
            value = args[++i];
        }
        if (!match->apply(s, value)) {
            result.error = "bad value for " + flag + ": " + value;
            return result;
        }
    }
    // Decided after all layers, so the default path is used only when none of them named a
    // database; the PostgreSQL check below then sees the final choice.
    if (s.database.empty()) s.database = DefaultDatabasePath(env);
    if (IsPostgresUrl(s.database) && s.redis.empty()) {
        result.error = "a PostgreSQL database needs --redis HOST:PORT";
        return result;
    }
    if (!s.webRoot.empty() && !s.webPort) {
        result.error = "--web-root needs --web-port";
        return result;
    }
    result.settings = s;
    return result;
}

std::string SettingsHelp() {
    std::ostringstream out;
    out << "usage: quillast-server [options]\n";
    out << "  --config FILE   (QUILLAST_SERVER_CONFIG)\n      settings file: one \"name = value\" a line, "
           "the names "
           "below without their dashes; the environment and the command line override it\n";
    for (auto& o : Options()) out << "  " << o.flag << " VALUE   (" << o.env << ")\n      " << o.help << "\n";
    return out.str();
}

// A variable that is set but empty counts as unset. Without either one the path is under the
// working directory: ./quillast/server.db.
std::string DefaultDatabasePath(const EnvLookup& env) {
    const char* xdg = env ? env("XDG_DATA_HOME") : nullptr;
    const char* home = env ? env("HOME") : nullptr;
    std::string dir;
    if (xdg && *xdg)
        dir = xdg;
    else if (home && *home)
        dir = std::string(home) + "/.local/share";
    else
        dir = ".";
    return dir + "/quillast/server.db";
}

pomelo::ServerOptions ToServerOptions(const ServerSettings& s) {
    pomelo::ServerOptions o;
    o.address = s.address;
    o.ports = s.ports;
    o.heartbeatSeconds = s.heartbeatSeconds;
    o.handshakeTimeout = std::chrono::milliseconds(s.handshakeTimeoutMs);
    o.maxBody = s.maxPackage;
    o.maxConnectionsPerAddress = s.maxConnectionsPerAddress;
    o.threads = s.threads;
    o.dict = GameRoutes();
    return o;
}

WebOptions ToWebOptions(const ServerSettings& s) {
    WebOptions o;
    o.address = s.address;
    // Zero is used when no port was given, so callers must look at webPort first to tell off from
    // a free port.
    o.port = s.webPort.value_or(0);
    o.root = s.webRoot;
    o.origins = s.webOrigins;
    o.crossOriginIsolation = s.webIsolation;
    o.maxConnectionsPerAddress = s.maxConnectionsPerAddress;
    return o;
}

InsertLimits ToInsertLimits(const ServerSettings& s) {
    // Filled by position: the rate per address comes first, then the one per connection. Both are
    // doubles, so the compiler wouldn't notice a swap.
    return {s.insertsPerMinutePerAddress, s.insertsPerMinutePerConnection};
}

}  // namespace server
