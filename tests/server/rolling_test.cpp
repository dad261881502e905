// A rolling restart: one of two processes on PostgreSQL and Redis stopped with SIGTERM while its
// players update their records as fast as they are answered, then started again.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "pomelo/raw_peer.h"
#include "server/processes.h"
#include "server/web_peer.h"

using namespace std::chrono_literals;
using Json = nlohmann::json;
using rawpeer::RawConnection;

namespace {

// A player as the game behaves: on one server until its connection ends, then on the next one
// of its list. Counts its sessions, the kicks it was told and the connections lost without a word.
struct Player {
    std::string id, token;
    // Grades count up from 0, so -1 means nothing sent or answered yet. sent is stored before the
    // request leaves and answered only after a 200, so the stored grade must lie between the two.
    std::atomic<long> answered{-1}, sent{-1};
    // sessions counts finished handshakes, not dial attempts, and answeredAfterKick counts updates
    // answered 200 once a kick has arrived. They are atomic because the player's own thread
    // changes them while it runs.
    std::atomic<int> sessions{0}, kicks{0}, lostSilently{0}, answeredAfterKick{0};
    std::string kickReason;  // written by its thread, read after it ends
};

// Lost covers a read that gives nothing within its time, a closed connection and a message that
// cannot be decoded.
enum class Got { Reply, Kick, Lost };

// Reads until the reply or a kick; heartbeats are skipped.
Got Await(RawConnection& c, Json& reply, std::string& kickReason) {
    // The three seconds are for each read, not for the whole wait: a skipped heartbeat starts them
    // afresh. A read that yields nothing ends the loop and is reported as Lost.
    while (auto p = c.Read(3000ms)) {
        if (p->type == pomelo::PackageType::Kick) {
            // With exceptions switched off, a body that is not JSON parses to a discarded value.
            // That is not an object, so the reason becomes empty and the kick still counts.
            auto j = Json::parse(p->body.begin(), p->body.end(), nullptr, false);
            kickReason = j.is_object() ? j.value("reason", "") : "";
            return Got::Kick;
        }
        if (p->type != pomelo::PackageType::Data) continue;
        auto m = pomelo::DecodeMessage(p->body);
        if (m.error != pomelo::DecodeError::None) return Got::Lost;
        // A reply that is not JSON still returns Reply with a discarded value, which is why the
        // caller asks is_object() before it looks up the code.
        reply = Json::parse(m.message.body, nullptr, false);
        return Got::Reply;
    }
    return Got::Lost;
}

// Two game servers over one PostgreSQL and one Redis, started afresh for each test. The databases
// come up first because the servers are given their addresses on the command line.
struct Rolling : ::testing::Test {
    void SetUp() override {
        std::string why;
        // GTEST_SKIP returns from SetUp and gtest then leaves out the test body, so a machine
        // without the databases reports a skip and not a failure.
        if (!processes::FindProgram("redis-server") ||
            !processes::FindProgram("initdb", {"/usr/lib/postgresql/*/bin"}))
            GTEST_SKIP() << "PostgreSQL or Redis is not installed (scripts/install-deps.sh installs both)";
        ASSERT_TRUE(pg.Start(why)) << why;
        ASSERT_TRUE(redis.Start(why)) << why;
        ASSERT_TRUE(a.Start(Options(), logs.File("a.log")));
        ASSERT_TRUE(b.Start(Options(), logs.File("b.log")));
    }
    // Each server, the restarted one included, gets the same options. Port 0 lets the system
    // choose a free port, so several can run side by side, and the tests ask each process for the
    // port it got. The raised insert limits let one connection make all the players, and the stop
    // timeout of 5 is the bound the restart test measures.
    std::vector<std::string> Options() const {
        return {"--db",
                pg.Url(),
                "--redis",
                redis.Address(),
                "--inserts-per-connection",
                "1000",
                "--inserts-per-address",
                "100000",
                "--metrics",
                "127.0.0.1:0",
                "--stop-timeout",
                "5",
                "--web-port",
                "0"};
    }
    // Members are destroyed in reverse order, so the servers go first, then Redis and PostgreSQL,
    // and the folder with the logs last.
    processes::TempFolder logs{"quillast-rolling"};
    processes::Postgres pg;
    processes::RedisServer redis;
    processes::GameServerProcess a, b;
};

}  // namespace

TEST_F(Rolling, RestartingOneOfTwoLosesNoAnsweredUpdateAndCostsEachPlayerOneReconnect) {
    constexpr int kPlayers = 12;
    std::vector<std::unique_ptr<Player>> players;
    {
        // All records are made through the first process, yet half the players use them on the
        // second, so this already relies on the shared storage. The connection closes with the
        // block, before that process is stopped, and is not among the kicked ones.
        RawConnection maker = RawConnection::Dial(a.Port());
        ASSERT_TRUE(maker.Handshake());
        for (int i = 0; i < kPlayers; ++i) {
            maker.SendRequest(static_cast<std::uint32_t>(i + 1), "user.userHandler.insert",
                              {{"braveId", "R" + std::to_string(i)}});
            auto r = maker.ReadReply();
            ASSERT_TRUE(r && (*r)["code"] == 200);
            // Each Player sits behind a pointer, since atomics cannot be moved when the vector
            // grows and the threads keep the raw address.
            players.push_back(std::make_unique<Player>());
            players.back()->id = (*r)["result"]["id"];
            players.back()->token = (*r)["result"]["token"];
        }
    }
    // Half start on the process that is restarted.
    std::array<std::atomic<std::uint16_t>, 2> ports{a.Port(), b.Port()};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kPlayers; ++i)
        threads.emplace_back([&, i, pl = players[static_cast<std::size_t>(i)].get()] {
            // Even players start on the process that is stopped, odd ones on the other. Player 4
            // starts at index 0, is kicked, and goes on at index 1.
            std::size_t at = static_cast<std::size_t>(i % 2);
            RawConnection c(-1);
            std::uint32_t next = 1;
            long n = 0;
            while (!stop) {
                // The connection starts out invalid, so the first dial and every later reconnect
                // take this same path.
                if (!c.Ok()) {
                    c = RawConnection::Dial(ports[at]);
                    // A refused dial or handshake is neither a session nor a silent loss. The
                    // player tries the other port after a short pause, which keeps it from
                    // spinning while a process is down.
                    if (!c.Ok() || !c.Handshake()) {
                        c = RawConnection(-1);
                        at = (at + 1) % 2;
                        std::this_thread::sleep_for(10ms);
                        continue;
                    }
                    ++pl->sessions;
                }
                // This must come before the send: a kick can arrive after the server has stored
                // the update but before its answer, and the stored grade may then be one above the
                // last answered one.
                pl->sent = n;
                c.SendRequest(next++, "user.userHandler.updateGrade",
                              {{"id", pl->id}, {"token", pl->token}, {"grade", n}});
                Json reply;
                std::string reason;
                switch (Await(c, reply, reason)) {
                    case Got::Reply:
                        // n moves on after any reply, but only a 200 raises answered. A kick
                        // leaves n alone, so a player kicked while waiting for grade 57 sends 57
                        // again on the next server.
                        if (reply.is_object() && reply["code"] == 200) {
                            pl->answered = n;
                            if (pl->kicks > 0) ++pl->answeredAfterKick;
                        }
                        ++n;
                        // This continues the while loop and keeps the connection, whereas the
                        // breaks below leave the switch and reach the lines that drop it.
                        continue;
                    case Got::Kick:
                        ++pl->kicks;
                        pl->kickReason = reason;
                        break;
                    case Got::Lost:
                        // Losses after the test has raised stop are part of its own ending and are
                        // not held against the server.
                        if (!stop) ++pl->lostSilently;
                        break;
                }
                // After a kick or a loss the player moves on to the other process and stays there,
                // even once the first is back. That is why exactly two sessions are expected of a
                // kicked player.
                c = RawConnection(-1);
                at = (at + 1) % 2;
            }
        });
    std::this_thread::sleep_for(800ms);
    auto stopAt = std::chrono::steady_clock::now();
    // The wait allowed here is longer than the five seconds checked below, so a stop that overruns
    // its bound still shows as a measured time.
    int status = a.StopWithin(SIGTERM, 15s);
    auto took = std::chrono::steady_clock::now() - stopAt;
    // Gives the kicked players time to reconnect and be answered by the process that stayed up,
    // before the first one returns.
    std::this_thread::sleep_for(800ms);
    // The restarted process takes players again.
    processes::GameServerProcess again;
    ASSERT_TRUE(again.Start(Options(), logs.File("a2.log")));
    // The new process listens on a port of its own. The array holds atomics because the player
    // threads read it whenever they dial.
    ports[0] = again.Port();
    std::this_thread::sleep_for(300ms);
    stop = true;
    // Joining comes before any of the checks, because kickReason is a plain string that its thread
    // may write until it ends.
    for (auto& t : threads) t.join();

    EXPECT_EQ(status, 0) << "the stopped process did not exit cleanly";
    EXPECT_LT(took, 5s) << "the stop took longer than its bound";
    // The grades are read through the restarted process, so updates answered by either process
    // must have reached the shared storage.
    RawConnection check = RawConnection::Dial(again.Port());
    ASSERT_TRUE(check.Handshake());
    std::uint32_t next = 1;
    for (int i = 0; i < kPlayers; ++i) {
        auto& p = *players[static_cast<std::size_t>(i)];
        bool onStopped = i % 2 == 0;
        EXPECT_EQ(p.lostSilently.load(), 0) << "player " << i << " lost its connection without a kick";
        EXPECT_EQ(p.sessions.load(), onStopped ? 2 : 1) << "player " << i;
        EXPECT_EQ(p.kicks.load(), onStopped ? 1 : 0) << "player " << i;
        if (onStopped) {
            EXPECT_EQ(p.kickReason, "server restarting");
            EXPECT_GT(p.answeredAfterKick.load(), 0) << "player " << i << " was not served after the kick";
        }
        check.SendRequest(next++, "user.userHandler.getOne", {{"id", p.id}, {"token", p.token}});
        auto own = check.ReadReply();
        ASSERT_TRUE(own && (*own)["code"] == 200);
        long grade = (*own)["result"]["grade"];
        // With 56 answered and 57 sent, both 56 and 57 are right: the answer to 57 may have been
        // cut off by the kick. Below 56 an answered update is lost, and above 57 is a grade nobody
        // sent.
        EXPECT_GE(grade, p.answered.load()) << "player " << i << " lost an answered update";
        EXPECT_LE(grade, p.sent.load()) << "player " << i;
    }
}

// /readyz tells a load balancer when Redis is gone; /healthz still answers; the errors are counted.
TEST_F(Rolling, ReadyzFailsWhenRedisIsGone) {
    auto ready = webpeer::Get(a.MetricsPort(), "/readyz");
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->status, 200) << ready->body;
    redis.Stop();
    // The same process is asked again without a restart, so readiness has to follow the present
    // state of Redis and not the state at start.
    auto gone = webpeer::Get(a.MetricsPort(), "/readyz");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 503);
    EXPECT_NE(gone->body.find("Redis"), std::string::npos) << gone->body;
    EXPECT_EQ(webpeer::Get(a.MetricsPort(), "/healthz")->status, 200);
    auto scrape = webpeer::Get(a.MetricsPort(), "/metrics");
    ASSERT_TRUE(scrape);
    // How many errors were counted depends on how often Redis was tried, so only the line with a
    // count of zero is ruled out.
    EXPECT_EQ(scrape->body.find("quillast_redis_errors_total 0\n"), std::string::npos);
}

// Cloud save on PostgreSQL: a save uploaded through one process, a code made on the other, and
// the save restored through the first; the newest of two devices' saves wins.
TEST_F(Rolling, CloudSavesAreSharedByTheProcesses) {
    // Each call uses a connection of its own, so nothing can be remembered in a session between
    // calls. A failed handshake or an absent reply gives a null Json, whose code then differs from
    // 200 and fails the check.
    auto call = [](std::uint16_t port, const std::string& route, const Json& body) {
        RawConnection c = RawConnection::Dial(port);
        if (!c.Handshake()) return Json();
        c.SendRequest(1, "user.userHandler." + route, body);
        return c.ReadReply().value_or(Json());
    };
    auto made = call(a.Port(), "insert", {{"braveId", "Cloudy"}});
    ASSERT_EQ(made["code"], 200);
    // Both stay Json values so that they go back to the server in the type they came in.
    Json id = made["result"]["id"], token = made["result"]["token"];
    auto up = [&](std::uint16_t port, const std::string& save, int at) {
        return call(port, "uploadSave", {{"id", id}, {"token", token}, {"save", save}, {"savedAt", at}});
    };
    EXPECT_EQ(up(a.Port(), "from the phone", 2000)["code"], 200);
    // The second upload has savedAt 1000 against 2000 already stored through the other process. It
    // is answered with newest false, and the restore below must still give the phone's save.
    EXPECT_EQ(up(b.Port(), "from the tablet, older", 1000)["result"]["newest"], false);
    auto code = call(b.Port(), "restoreCode", {{"id", id}, {"token", token}});
    ASSERT_EQ(code["code"], 200) << code.dump();
    // The code alone is sent, without id or token. The reply hands back the record's token, so the
    // restoring device can go on with the same record.
    auto back = call(a.Port(), "restoreSave", {{"code", code["result"]["code"]}});
    ASSERT_EQ(back["code"], 200) << back.dump();
    EXPECT_EQ(back["result"]["save"], "from the phone");
    EXPECT_EQ(back["result"]["token"], token);
    EXPECT_EQ(call(b.Port(), "uploadSave",
                   {{"id", id}, {"token", std::string(64, '0')}, {"save", "x"}, {"savedAt", 1}})["msg"],
              "bad token");
}

// The web leaderboard on PostgreSQL and Redis: records made through one process, read through
// the other, a name's rows found through PostgreSQL's index and ranked by Redis.
TEST_F(Rolling, TheWebLeaderboardReadsTheSharedRanking) {
    RawConnection c = RawConnection::Dial(a.Port());
    ASSERT_TRUE(c.Handshake());
    std::uint32_t next = 1;
    // By level the order is High 20, Twin 9, Twin 5, Low 3, which differs from the order of
    // insertion, so the ranks cannot come from the ids.
    for (auto [name, level] : {std::pair{"Low", 3}, {"Twin", 9}, {"High", 20}, {"Twin", 5}}) {
        c.SendRequest(next++, "user.userHandler.insert", {{"braveId", name}, {"histroyLevel", level}});
        auto r = c.ReadReply();
        ASSERT_TRUE(r && (*r)["code"] == 200);
    }
    ASSERT_NE(b.WebPort(), 0);
    auto top = webpeer::Get(b.WebPort(), "/leaderboard/top.json");
    ASSERT_TRUE(top && top->status == 200);
    auto rows = Json::parse(top->body)["rows"];
    ASSERT_EQ(rows.size(), 4u);
    // The whole row is compared, so an extra column would fail here. The picture is 0 because the
    // insert did not name one.
    EXPECT_EQ(rows[0], (Json{{"brave_id", "High"}, {"histroy_level", 20}, {"img_index", 0}, {"rownum", 1}}));
    auto twins = webpeer::Get(b.WebPort(), "/leaderboard/rank.json?name=Twin");
    ASSERT_TRUE(twins && twins->status == 200);
    auto found = Json::parse(twins->body)["rows"];
    ASSERT_EQ(found.size(), 2u);
    // Both rows keep their rank in the full list, 2 and 3 behind High, and are not numbered afresh
    // within the result.
    EXPECT_EQ(found[0]["rownum"], 2);
    EXPECT_EQ(found[1]["rownum"], 3);
    // A name nobody has gives an empty list of rows and not an error page.
    EXPECT_EQ(
        Json::parse(webpeer::Get(b.WebPort(), "/leaderboard/rank.json?name=Nobody")->body)["rows"].size(),
        0u);
}
