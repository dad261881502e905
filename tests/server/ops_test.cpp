// The operator's address: metrics in the Prometheus text format (checked by promtool when it is
// installed), /healthz and /readyz; and the graceful stop of the transport.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <thread>

#include "server/fixture.h"
#include "server/metrics.h"
#include "server/ops_endpoint.h"
#include "server/processes.h"
#include "server/web_peer.h"

using namespace std::chrono_literals;
using Json = nlohmann::json;
using rawpeer::RawConnection;

namespace {

// Every sample of a scrape, by its name and labels as written.
std::map<std::string, double> Samples(const std::string& text) {
    std::map<std::string, double> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        auto space = line.rfind(' ');
        out[line.substr(0, space)] = std::stod(line.substr(space + 1));
    }
    return out;
}

// promtool's verdict on a scrape: empty when it passes; nothing when promtool is not installed.
std::optional<std::string> PromtoolProblems(const std::string& text) {
    auto promtool = processes::FindProgram("promtool");
    if (!promtool) return std::nullopt;
    processes::TempFolder dir("quillast-promtool");
    std::ofstream(dir.File("scrape.txt")) << text;
    int rc = processes::RunAndWait(
        {"/bin/sh", "-c", *promtool + " check metrics < " + dir.File("scrape.txt")}, dir.File("out.txt"));
    std::ifstream log(dir.File("out.txt"));
    std::string said((std::istreambuf_iterator<char>(log)), {});
    return rc == 0 ? std::string() : "promtool exit " + std::to_string(rc) + ": " + said;
}

struct Peer {
    RawConnection c = RawConnection(-1);
    std::uint32_t next = 1;
    explicit Peer(std::uint16_t port) : c(RawConnection::Dial(port)) { c.Handshake(); }
    Json Call(const std::string& route, const Json& body) {
        c.SendRequest(next++, "user.userHandler." + route, body);
        return c.ReadReply().value_or(Json());
    }
};

struct LocalSession : pomelo::Session {
    LocalSession() : pomelo::Session(1, "127.0.0.1") {}
    void Push(std::string, const Json&) override {}
    void Kick(std::string) override {}
    void Close() override {}
};

struct OpsFixture : GameServerFixture {
    OpsFixture() : ops("127.0.0.1", 0, [this] { return service->Unready(); }) {
        server::AddTransportReadings(readings, *transport);
        ops.Start();
    }
    ~OpsFixture() { ops.Stop(); }
    std::string Scrape() {
        auto r = webpeer::Get(ops.Port(), "/metrics");
        return r && r->status == 200 ? r->body : std::string();
    }
    server::Readings readings;
    server::OpsEndpoint ops;
};

}  // namespace

// Requests by route and code, refusals, commits and the transport's counts move as the players
// play, and the whole scrape is valid text format.
TEST(OpsMetrics, PlayCountsRequestsRefusalsCommitsAndConnections) {
    OpsFixture f;
    auto before = Samples(f.Scrape());
    ASSERT_FALSE(before.empty());

    Peer p(f.Port());
    // Five records at once is the connection's share; the sixth is refused.
    Json first;
    for (int i = 0; i < 6; ++i) {
        auto r = p.Call("insert", {{"braveId", "P" + std::to_string(i)}});
        if (i == 0) first = r;
    }
    auto id = first["result"]["id"], token = first["result"]["token"];
    EXPECT_EQ(p.Call("updateHistroyLevel", {{"id", id}, {"token", token}, {"histroyLevel", 100000}})["code"],
              500);
    EXPECT_EQ(p.Call("updateGrade", {{"id", id}, {"token", token}, {"grade", 3}})["code"], 200);
    EXPECT_EQ(p.Call("getTop", {{"limit", 5}})["code"], 200);
    // A group is counted once its answers are out: wait for the writer to finish it.
    f.service->Flush();

    auto text = f.Scrape();
    auto after = Samples(text);
    auto delta = [&](const std::string& key) { return after[key] - before[key]; };
    const std::string insert = "route=\"user.userHandler.insert\"";
    EXPECT_EQ(delta("quillast_requests_total{" + insert + ",code=\"200\"}"), 5);
    EXPECT_EQ(delta("quillast_requests_total{" + insert + ",code=\"500\"}"), 1);
    EXPECT_EQ(delta("quillast_request_duration_seconds_count{" + insert + "}"), 6);
    EXPECT_EQ(delta("quillast_request_duration_seconds_bucket{" + insert + ",le=\"+Inf\"}"), 6);
    EXPECT_EQ(delta("quillast_requests_total{route=\"user.userHandler.updateHistroyLevel\",code=\"500\"}"),
              1);
    EXPECT_EQ(delta("quillast_requests_total{route=\"user.userHandler.getTop\",code=\"200\"}"), 1);
    EXPECT_EQ(delta("quillast_inserts_refused_total"), 1);
    EXPECT_EQ(delta("quillast_level_rises_refused_total"), 1);
    // Five inserts and two updates were committed, in however many groups.
    EXPECT_EQ(delta("quillast_commit_group_size_sum"), 7);
    EXPECT_GE(delta("quillast_commit_duration_seconds_count"), 1);
    EXPECT_EQ(after["quillast_connections_open"], 1);
    EXPECT_EQ(delta("quillast_handshakes_total"), 1);

    auto problems = PromtoolProblems(text);
    if (!problems) GTEST_SKIP() << "promtool is not installed (Debian's prometheus; scripts/install-deps.sh)";
    EXPECT_EQ(*problems, "") << text;
}

// Histogram buckets are cumulative and end at +Inf; label values are escaped.
TEST(OpsMetrics, HistogramsAndLabelsAreWrittenAsTheFormatWants) {
    server::Histogram h({0.1, 1});
    for (double v : {0.05, 0.1, 0.5, 3.0}) h.Observe(v);
    auto s = h.Read();
    EXPECT_EQ(s.cumulative, (std::vector<std::uint64_t>{2, 3, 4}));
    EXPECT_EQ(s.count, 4u);
    EXPECT_NEAR(s.sum, 3.65, 1e-6);

    server::Readings r;
    r.Add("quillast_test_reading", "A reading with an awkward label.", "gauge", {{"what", "a \"b\" \\ c"}},
          [] { return 2.5; });
    auto text = server::Metrics().Render();
    EXPECT_NE(text.find("quillast_test_reading{what=\"a \\\"b\\\" \\\\ c\"} 2.5\n"), std::string::npos);
    auto problems = PromtoolProblems(text);
    if (problems) {
        EXPECT_EQ(*problems, "") << text;
    }
}

// /healthz answers while the process runs; /readyz only while the store answers and it is not
// stopping; the SQLite log's size is read.
TEST(OpsHealth, ReadyzFollowsTheStoreAndTheStop) {
    processes::TempFolder dir("quillast-ops");
    auto storage = server::OpenSqliteStorage(dir.File("server.db"));
    server::GameService service(*storage);
    server::Readings readings;
    server::AddWalReading(readings, dir.File("server.db"));
    server::OpsEndpoint ops("127.0.0.1", 0, [&] { return service.Unready(); });
    ops.Start();

    struct Case {
        const char* path;
        const char* method;
        int status;
    };
    for (const Case& c :
         {Case{"/healthz", "GET", 200}, Case{"/readyz", "GET", 200}, Case{"/metrics", "HEAD", 200},
          Case{"/metrics", "POST", 405}, Case{"/nothing", "GET", 404}}) {
        auto r = webpeer::Get(ops.Port(), c.path, {}, c.method);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, c.status) << c.method << " " << c.path;
        if (c.status == 200) {
            EXPECT_EQ(r->Header("cache-control"), "no-store") << c.path;
        }
    }
    auto session = std::make_shared<LocalSession>();
    service.Handle(*session, "user.userHandler.insert", {{"braveId", "W"}});
    auto wal = Samples(webpeer::Get(ops.Port(), "/metrics")->body)["quillast_sqlite_wal_bytes"];
    EXPECT_GT(wal, 0) << "the write-ahead log was not read";

    ops.SetStopping();
    auto stopping = webpeer::Get(ops.Port(), "/readyz");
    ASSERT_TRUE(stopping);
    EXPECT_EQ(stopping->status, 503);
    EXPECT_NE(stopping->body.find("stopping"), std::string::npos);
    EXPECT_EQ(webpeer::Get(ops.Port(), "/healthz")->status, 200);
    ops.Stop();
}

// A stop while a client's updates stream in: each one the server read is answered, in order,
// then the client is told why it is closed and hung up on; nothing answered is lost.
TEST(GracefulStop, WhatWasReadIsAnsweredThenTheClientIsKicked) {
    GameServerFixture f;
    auto port = f.Port();
    Peer p(port);
    auto made = p.Call("insert", {{"braveId", "S"}});
    ASSERT_EQ(made["code"], 200);
    std::uint32_t firstId = p.next;
    std::thread sender([&] {
        for (int g = 1; g <= 400; ++g)
            p.c.SendRequest(p.next++, "user.userHandler.updateGrade",
                            {{"id", made["result"]["id"]}, {"token", made["result"]["token"]}, {"grade", g}});
    });
    std::this_thread::sleep_for(2ms);
    bool drained = false;
    // Bounds far above what the stop needs, so a loaded machine is not taken for a stop that hangs.
    std::thread stopper([&] { drained = f.transport->Drain("server restarting", 20s); });

    std::uint32_t expect = firstId;
    std::string reason;
    while (auto pkg = p.c.Read(20000ms)) {
        if (pkg->type == pomelo::PackageType::Kick) {
            reason = Json::parse(pkg->body.begin(), pkg->body.end()).value("reason", "");
            break;
        }
        if (pkg->type != pomelo::PackageType::Data) continue;
        auto m = pomelo::DecodeMessage(pkg->body);
        ASSERT_EQ(m.error, pomelo::DecodeError::None);
        EXPECT_EQ(m.message.id, expect) << "an answer was skipped";
        EXPECT_EQ(Json::parse(m.message.body)["code"], 200);
        ++expect;
    }
    sender.join();
    stopper.join();
    EXPECT_EQ(reason, "server restarting");
    EXPECT_TRUE(p.c.WaitClosed(2000ms));
    EXPECT_TRUE(drained);
    EXPECT_FALSE(RawConnection::Dial(port).Handshake()) << "still accepting after the stop began";
    f.service->Flush();
    long lastAnswered = static_cast<long>(expect - firstId);
    auto stored = f.storage->Get(std::stoll(made["result"]["id"].get<std::string>()));
    ASSERT_TRUE(stored);
    EXPECT_GE(stored->grade, lastAnswered);
}
