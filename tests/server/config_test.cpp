// The server's configuration file and its logs as lines of JSON.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "pomelo/raw_peer.h"
#include "server/json_log.h"
#include "server/processes.h"
#include "server/settings.h"

using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

// Checks how the server reads its settings and how it writes logs as JSON. The settings tests
// write a file into a temporary folder and run it through Parse, which hands ParseServerSettings a
// map in place of the real environment; the result carries either settings or an error text. The
// log tests read lines back with nlohmann::json, first from a direct call and then from the log of
// a running server process.
server::SettingsResult Parse(const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env) {
    return server::ParseServerSettings(args, [&env](const char* k) -> const char* {
        // An absent name gives null, while a name set to an empty string gives a non-null pointer.
        // The pointer refers into the caller's map, so it is good only while that map lives.
        auto it = env.find(k);
        return it == env.end() ? nullptr : it->second.c_str();
    });
}

}  // namespace

// The file says what the defaults do not; the environment overrides the file and the command line
// overrides both, setting by setting.
TEST(ConfigFile, FileThenEnvironmentThenCommandLine) {
    processes::TempFolder dir("quillast-config");
    auto file = dir.File("server.conf");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before Parse reads it.
    std::ofstream(file) << "# the public server\n"
                           "\n"
                           "address = 0.0.0.0\n"
                           "ports = 5000, 5001\n"  // spaces after a comma are not a port
                           "db = /srv/quillast/server.db\n";
    EXPECT_FALSE(Parse({"--config", file}, {}).settings) << "a port list with spaces was taken";

    // Opening the same path again truncates it, so the bad ports line is gone. This text also
    // covers a line of blanks and a name with no spaces round its equals sign.
    std::ofstream(file) << "# the public server\n"
                           "   \n"
                           "address = 0.0.0.0\n"
                           "ports=5000,5001\n"
                           "db = /srv/quillast/server.db\n"
                           "metrics = 127.0.0.1:9100\n"
                           "heartbeat = 20\n"
                           "log-format = json\n"
                           "stop-timeout = 30\n";
    auto fromFile = Parse({"--config", file}, {});
    ASSERT_TRUE(fromFile.settings) << fromFile.error;
    auto& s = *fromFile.settings;
    EXPECT_EQ(s.address, "0.0.0.0");
    EXPECT_EQ(s.ports, (std::vector<std::uint16_t>{5000, 5001}));
    EXPECT_EQ(s.database, "/srv/quillast/server.db");
    EXPECT_EQ(s.metricsAddress, "127.0.0.1");
    EXPECT_EQ(s.metricsPort, 9100);
    EXPECT_EQ(s.heartbeatSeconds, 20);
    EXPECT_TRUE(s.jsonLogs);
    EXPECT_EQ(s.stopTimeoutSeconds, 30);

    // The environment names the file as well as a flag can.
    auto layered =
        Parse({"--heartbeat=5"}, {{"QUILLAST_SERVER_CONFIG", file}, {"QUILLAST_SERVER_PORTS", "6000"}});
    ASSERT_TRUE(layered.settings) << layered.error;
    // The file's 5000 and 5001 are replaced as a whole by 6000, not added to.
    EXPECT_EQ(layered.settings->ports, (std::vector<std::uint16_t>{6000}));
    EXPECT_EQ(layered.settings->heartbeatSeconds, 5);
    // Only the file sets the address here, so it shows that the upper layers leave other settings
    // alone.
    EXPECT_EQ(layered.settings->address, "0.0.0.0");
    EXPECT_EQ(Parse({"--config=" + file}, {}).settings->metricsPort, 9100);
}

// A mistake in the file stops the server with the file and line named.
TEST(ConfigFile, MistakesNameTheFileAndLine) {
    processes::TempFolder dir("quillast-config");
    struct Case {
        const char* text;
        const char* says;
    };
    for (const Case& c : {Case{"ports = 4050\nbogus = 1\n", ":2: unknown setting bogus"},
                          Case{"heartbeat = -3\n", ":1: bad value for heartbeat"},
                          Case{"# fine\njust words\n", ":2: expected name = value"},
                          Case{"metrics = 9100\n", ":1: bad value for metrics"},
                          Case{"--ports = 4050\n", ":1: unknown setting --ports"},
                          Case{"config = other.conf\n", ":1: unknown setting config"}}) {
        auto file = dir.File("bad.conf");
        std::ofstream(file) << c.text;
        auto r = Parse({"--config", file}, {});
        EXPECT_FALSE(r.settings) << c.text;
        // The path runs straight into the expected text, as in bad.conf:2: unknown setting bogus.
        EXPECT_NE(r.error.find(file + c.says), std::string::npos) << r.error;
    }
    auto missing = Parse({"--config", dir.File("none.conf")}, {});
    EXPECT_FALSE(missing.settings);
    EXPECT_NE(missing.error.find("none.conf"), std::string::npos);
    EXPECT_FALSE(Parse({"--config"}, {}).settings);
}

// Every setting the file may hold is a flag of the help, and the other way round.
TEST(ConfigFile, EveryFlagIsAKeyOfTheFile) {
    processes::TempFolder dir("quillast-config");
    auto help = server::SettingsHelp();
    std::istringstream in(help);
    std::string line;
    int flags = 0;
    while (std::getline(in, line)) {
        // Only a line that begins with exactly two spaces and the dashes matches at 0; deeper
        // indentation matches later and is skipped.
        auto at = line.find("  --");
        if (at != 0) continue;
        // For "  --ports X" the space is at 9, so 9 - 4 = 5 characters give "ports". With no space
        // the count is huge and substr stops at the line's end.
        auto name = line.substr(4, line.find(' ', 4) - 4);
        if (name == "config") continue;
        ++flags;
        std::ofstream(dir.File("one.conf")) << name << " = ?\n";
        auto r = Parse({"--config", dir.File("one.conf")}, {});
        // A bad value, not an unknown name.
        EXPECT_EQ(r.error.find("unknown setting"), std::string::npos) << name << ": " << r.error;
    }
    // Without this, a change in the help's layout could leave the loop checking nothing and still
    // passing.
    EXPECT_GT(flags, 10);
}

TEST(JsonLogs, ALineIsOneObjectWithTimeLevelAndMessage) {
    // 2027-01-02 10:11:14.005 UTC
    auto line = server::JsonLogLine("quillast-server: refused \"x\"\tfrom 10.0.0.1\r", true, 1798884674005);
    auto j = Json::parse(line);
    EXPECT_EQ(j["time"], "2027-01-02T10:11:14.005Z");
    EXPECT_EQ(j["level"], "warning");
    // The program's name in front and the trailing carriage return are dropped, while the inner
    // quotes and tab survive.
    EXPECT_EQ(j["msg"], "refused \"x\"\tfrom 10.0.0.1");
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(Json::parse(server::JsonLogLine("listening", false, 0))["level"], "info");
}

// The program with --log-format json: what it prints and what it warns of are each one JSON line.
TEST(JsonLogs, TheServerWritesEveryLineAsJson) {
    processes::TempFolder dir("quillast-jsonlog");
    processes::GameServerProcess server;
    // One insert per connection makes the second request below the refused one, which produces the
    // warning.
    ASSERT_TRUE(server.Start({"--db", ":memory:", "--log-format", "json", "--inserts-per-connection", "1"},
                             dir.File("server.log")));
    auto c = rawpeer::RawConnection::Dial(server.Port());
    ASSERT_TRUE(c.Handshake());
    for (std::uint32_t i = 1; i <= 2; ++i) {
        c.SendRequest(i, "user.userHandler.insert", {{"braveId", "J"}});
        ASSERT_TRUE(c.ReadReply());
    }
    // The process has to end before its log is read, or late lines could be missed.
    EXPECT_EQ(server.StopWithin(SIGTERM, 10s), 0);
    std::ifstream log(dir.File("server.log"));
    std::string line;
    int lines = 0;
    bool refusal = false;
    while (std::getline(log, line)) {
        ++lines;
        // With false, bad JSON gives a discarded value instead of throwing; is_object then fails
        // first and the line is printed.
        auto j = Json::parse(line, nullptr, false);
        ASSERT_TRUE(j.is_object() && j.contains("time") && j.contains("level") && j["msg"].is_string())
            << line;
        if (j["msg"].get<std::string>().find("too many new records") != std::string::npos) {
            refusal = true;
            EXPECT_EQ(j["level"], "warning");
        }
    }
    EXPECT_TRUE(refusal) << "the refusal was not logged";
    EXPECT_GT(lines, 0);
}
