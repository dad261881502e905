// The real quillast-server program: killed while it answers updates, and as several processes
// sharing PostgreSQL and Redis.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <libpq-fe.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "pomelo/raw_peer.h"
#include "server/checks.h"
#include "server/game_service.h"
#include "server/processes.h"
#include "server/redis.h"
#include "server/sessions.h"
#include "server/storage.h"

using namespace std::chrono_literals;
using Json = nlohmann::json;
using rawpeer::RawConnection;

namespace {

// Binds the chosen source address before connecting, so the server sees that address as the peer.
// The source port stays 0 and the kernel picks one. When the connect fails the descriptor is
// closed and the result wraps -1, which callers test with Ok().
RawConnection DialFrom(std::uint16_t port, const char* source) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return RawConnection(-1);
    }
    return RawConnection(fd);
}

// One player's connection to one server process.
struct Client {
    RawConnection c{-1};
    // Request ids keep counting across reconnects, since Open replaces the connection but not this
    // counter.
    std::uint32_t next = 1;

    bool Open(std::uint16_t port, const char* source = "127.0.0.1") {
        c = DialFrom(port, source);
        return c.Ok() && c.Handshake();
    }
    // Nothing returned means there was no connection, the send failed or no reply came within
    // three seconds. After such a result the server may still have applied the request. A refusal
    // is different: it comes back as JSON with its code.
    std::optional<Json> Call(const std::string& route, const Json& body) {
        if (!c.Ok() || !c.SendRequest(next++, "user.userHandler." + route, body)) return std::nullopt;
        return c.ReadReply(3000ms);
    }
    std::optional<Json> Enter(const std::string& name) {
        if (!c.SendRequest(next++, "connector.entryHandler.enter", {{"username", name}, {"rid", name}}))
            return std::nullopt;
        return c.ReadReply(3000ms);
    }
};

struct Record {
    std::string id, token;
};

// The code is checked before the result is read, so a refused insert gives nothing instead of an
// exception on missing strings.
std::optional<Record> Insert(Client& c, const std::string& name, int level) {
    auto r = c.Call("insert", {{"braveId", name}, {"histroyLevel", level}});
    if (!r || (*r)["code"] != 200) return std::nullopt;
    return Record{(*r)["result"]["id"], (*r)["result"]["token"]};
}

const std::vector<std::string> kGenerousInserts = {"--inserts-per-connection", "1000", "--inserts-per-address",
                                                   "100000"};

// Players update their records as fast as the server answers; each keeps the last grade that was
// answered 200 and the last it sent. `server` says where a player connects (again) after a failure.
struct UpdateLoad {
    // The atomics make a Player neither copyable nor movable. It is therefore held by unique_ptr,
    // which also keeps the raw pointers given to the threads valid.
    struct Player {
        Record record;
        // Grades start at 0, so -1 means that nothing was sent or answered yet.
        std::atomic<long> answered{-1}, sent{-1}, answeredAfterSwitch{0};
    };
    std::vector<std::unique_ptr<Player>> players;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;

    // Starts one thread per player. The threads use this object, the players and `switched` by
    // pointer or reference, so these must outlive Stop(), as must whatever `server` captures by
    // reference.
    void Run(std::function<std::uint16_t()> server, std::atomic<bool>& switched) {
        for (auto& p : players)
            threads.emplace_back([this, server, &switched, pl = p.get()] {
                Client c;
                long n = 0;
                auto until = std::chrono::steady_clock::now() + 20s;
                while (!stop && std::chrono::steady_clock::now() < until) {
                    // The port is asked for again at each attempt, so a player follows a switch as
                    // soon as its old connection is gone.
                    if (!c.c.Ok() && !c.Open(server())) {
                        std::this_thread::sleep_for(20ms);
                        continue;
                    }
                    // Read before sending, so a request already under way at the switch is not
                    // counted as served after it.
                    bool after = switched;
                    // Stored before the call because the server may save a grade whose reply is
                    // lost. If 41 was answered and the kill comes during 42, the record may hold
                    // 41 or 42, which is the range from answered to sent.
                    pl->sent = n;
                    auto r = c.Call("updateGrade", {{"id", pl->record.id}, {"token", pl->record.token}, {"grade", n}});
                    if (!r) {
                        // Drops the connection so that a late reply cannot be taken for the answer
                        // to the next request. n stays the same, so the same grade is sent again
                        // after reconnecting.
                        c.c = RawConnection(-1);
                        continue;
                    }
                    if ((*r)["code"] == 200) {
                        pl->answered = n;
                        if (after) ++pl->answeredAfterSwitch;
                    }
                    ++n;
                }
            });
    }
    // A thread sees the flag once its current call ends, which can take the full reply timeout.
    // After the joins the counters no longer change and can be compared. Call it once, as the
    // threads stay in the list.
    void Stop() {
        stop = true;
        for (auto& t : threads) t.join();
    }
    // Makes the players' records on one process; false when one is not made.
    bool MakePlayers(std::uint16_t port, int n) {
        Client maker;
        if (!maker.Open(port)) return false;
        for (int i = 0; i < n; ++i) {
            auto r = Insert(maker, "P" + std::to_string(i), 1);
            if (!r) return false;
            players.push_back(std::make_unique<Player>());
            players.back()->record = *r;
        }
        return true;
    }
};

}  // namespace

// Every update answered 200 before a kill -9 is in the file afterwards.
TEST(Durability, KillNineAfterAnsweredUpdatesLosesNone) {
    // Declared before the server, so it is destroyed after it: the process is gone before its
    // folder is removed.
    processes::TempFolder dir("quillast-kill");
    auto db = dir.File("server.db");
    processes::GameServerProcess server;
    auto options = kGenerousInserts;
    options.insert(options.end(), {"--db", db});
    ASSERT_TRUE(server.Start(options, dir.File("server.log")));
    UpdateLoad load;
    ASSERT_TRUE(load.MakePlayers(server.Port(), 12));
    std::atomic<bool> switched{false};
    std::atomic<bool> killed{false};
    // From the kill on, players are sent to port 1 and keep retrying there until Stop().
    // `switched` stays false in this test.
    load.Run([&] { return killed ? std::uint16_t(1) : server.Port(); }, switched);
    std::this_thread::sleep_for(500ms);
    killed = true;
    // SIGKILL cannot be caught, so no shutdown code gets to save anything. Kill also waits for the
    // process to end, so it no longer has the file open when the test reads it.
    server.Kill(SIGKILL);
    load.Stop();

    auto storage = server::OpenSqliteStorage(db);
    long total = 0;
    for (auto& p : load.players) {
        auto r = storage->Get(std::stoll(p->record.id));
        ASSERT_TRUE(r);
        EXPECT_GE(r->grade, p->answered.load()) << p->record.id;
        // A player who never sent has -1 here; the clamp lets its record still be at grade 0.
        EXPECT_LE(r->grade, std::max(0L, p->sent.load())) << p->record.id;
        // Grades count from 0, so a last answer of 9 adds 10 and a player without answers adds 0.
        total += p->answered + 1;
    }
    EXPECT_GT(total, 100) << "too few updates were answered to tell";
}

namespace {

// PostgreSQL, Redis and two server processes on them.
struct Shared : ::testing::Test {
    virtual std::vector<std::string> InsertOptions() const { return kGenerousInserts; }
    // Runs on the database before the processes start.
    virtual void BeforeServers() {}
    void SetUp() override {
        std::string why;
        if (!processes::FindProgram("redis-server") ||
            !processes::FindProgram("initdb", {"/usr/lib/postgresql/*/bin"}))
            GTEST_SKIP() << "PostgreSQL or Redis is not installed (scripts/install-deps.sh installs both)";
        ASSERT_TRUE(pg.Start(why)) << why;
        ASSERT_TRUE(redis.Start(why)) << why;
        BeforeServers();
        if (HasFatalFailure()) return;
        auto options = InsertOptions();
        options.insert(options.end(), {"--db", pg.Url(), "--redis", redis.Address()});
        ASSERT_TRUE(a.Start(options, logs.File("a.log")));
        ASSERT_TRUE(b.Start(options, logs.File("b.log")));
    }
    processes::TempFolder logs{"quillast-shared"};
    processes::Postgres pg;
    processes::RedisServer redis;
    processes::GameServerProcess a, b;
};

}  // namespace

// Replays the same inserts and updates on the two processes and on an in-process reference, then
// compares their answers. Ids and tokens belong to one database, so each request is built twice
// from the same fields.
TEST_F(Shared, TwoProcessesSeeOneAnothersInsertsTokensNamesAndRanks) {
    Client onA, onB;
    ASSERT_TRUE(onA.Open(a.Port()));
    ASSERT_TRUE(onB.Open(b.Port()));
    // The same story told to one process on SQLite: the ranking must come out the same.
    auto storage = server::OpenSqliteStorage(":memory:");
    server::GameService reference(*storage, server::InsertLimits{1e9, 1e9});
    // Handle returns the reply directly, so what the session would send can be discarded.
    struct Session : pomelo::Session {
        Session() : pomelo::Session(1, "127.0.0.1") {}
        void Push(std::string, const Json&) override {}
        void Kick(std::string) override {}
        void Close() override {}
    };
    auto local = std::make_shared<Session>();
    auto Ref = [&](const std::string& route, const Json& body) {
        return reference.Handle(*local, "user.userHandler." + route, body);
    };
    struct Made {
        Record shared, ref;
    };
    std::vector<Made> made;
    // Three players tie at 5, so the comparison also covers how ties are ordered.
    const std::vector<std::pair<std::string, int>> players = {{"A", 5}, {"B", 5}, {"C", 9}, {"D", 1}, {"E", 5}};
    for (std::size_t i = 0; i < players.size(); ++i) {
        auto& [name, level] = players[i];
        // Even indexes go to the first process and odd ones to the second: A, C and E, then B and
        // D.
        auto r = Insert(i % 2 ? onB : onA, name, level);
        ASSERT_TRUE(r) << name;
        auto ref = Ref("insert", {{"braveId", name}, {"histroyLevel", level}});
        made.push_back({*r, {ref["result"]["id"], ref["result"]["token"]}});
    }
    // A token made on one process works on the other, in either direction; A climbs and falls
    // back, so B and E have been at 5 longer than A now.
    struct Step {
        std::size_t who;
        bool onFirst;
        Json fields;
    };
    // A was made on the first process and is updated on the second; D goes the other way. At the
    // end C is at 9 and the other four are at 5, with D the last to get there.
    const std::vector<Step> steps = {
        {0, false, {{"histroyLevel", 7}}},
        {0, true, {{"histroyLevel", 5}}},
        {3, true, {{"histroyLevel", 5}}},
        {1, false, {{"imgIndex", 7}}},
        {4, true, {{"braveId", "Eve"}}},
    };
    for (auto& s : steps) {
        Json body = s.fields, refBody = s.fields;
        body["id"] = made[s.who].shared.id;
        body["token"] = made[s.who].shared.token;
        refBody["id"] = made[s.who].ref.id;
        refBody["token"] = made[s.who].ref.token;
        std::string route = s.fields.contains("histroyLevel") ? "updateHistroyLevel"
                            : s.fields.contains("imgIndex")   ? "updateImgIndex"
                                                              : "updateNewBraveId";
        auto r = (s.onFirst ? onA : onB).Call(route, body);
        ASSERT_TRUE(r);
        EXPECT_EQ((*r)["code"], 200) << r->dump();
        // The reference must accept the step too, or the two rankings would no longer describe the
        // same history.
        ASSERT_EQ(Ref(route, refBody)["code"], 200);
    }
    // Someone else's token is refused on either.
    auto wrong = onB.Call("updateGrade", {{"id", made[0].shared.id}, {"token", made[1].shared.token}, {"grade", 3}});
    ASSERT_TRUE(wrong);
    EXPECT_EQ((*wrong)["code"], 500);

    auto want = Ref("getTop", {{"limit", 10}})["result"];
    // Guards the comparisons below against an empty or failed reference answer.
    ASSERT_EQ(want.size(), players.size());
    for (Client* c : {&onA, &onB}) {
        auto top = c->Call("getTop", {{"limit", 10}});
        ASSERT_TRUE(top);
        EXPECT_EQ((*top)["result"], want);
        for (auto& m : made) {
            auto own = c->Call("getOneCustom", {{"id", m.shared.id}});
            ASSERT_TRUE(own);
            EXPECT_EQ((*own)["result"], Ref("getOneCustom", {{"id", m.ref.id}})["result"]);
        }
    }

    // A log-in name held on one process is held on the other.
    Client home, stranger, sameAddress;
    ASSERT_TRUE(home.Open(a.Port()));
    // A different loopback address makes this client a stranger. The name is refused to it but
    // granted to the third client, which shares the holder's address.
    ASSERT_TRUE(stranger.Open(b.Port(), "127.0.0.2"));
    ASSERT_TRUE(sameAddress.Open(b.Port()));
    EXPECT_EQ((*home.Enter("quillast1700000000000"))["code"], 200);
    EXPECT_EQ((*stranger.Enter("quillast1700000000000"))["code"], 500);
    EXPECT_EQ((*sameAddress.Enter("quillast1700000000000"))["code"], 200);

    // An emptied Redis gets the ranking back from PostgreSQL.
    server::Redis r(*server::ParseRedisAddress(redis.Address()));
    // Deletes the keys of all Redis databases, so it comes after the other checks.
    r.Command({"FLUSHALL"});
    bool back = false;
    // Allows about five seconds of pauses for the rebuild. Nothing was updated since `want` was
    // taken, so it must match exactly.
    for (int i = 0; i < 100 && !back; ++i) {
        auto top = onB.Call("getTop", {{"limit", 10}});
        back = top && (*top)["result"] == want;
        if (!back) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(back) << "the ranking was not rebuilt";
}

// Players on a process that is killed go to the other one (as the game does through its list of
// servers); every update that was answered 200 is in the database.
TEST_F(Shared, OneProcessKilledUnderLoadLosesNoAnsweredRequest) {
    UpdateLoad load;
    ASSERT_TRUE(load.MakePlayers(a.Port(), 12));
    std::atomic<bool> switched{false};
    // One flag both redirects the players and starts the count of answers after the switch.
    load.Run([&] { return switched ? b.Port() : a.Port(); }, switched);
    std::this_thread::sleep_for(500ms);
    // Set before the kill, so a player who loses its connection dials the second process at once.
    switched = true;
    a.Kill(SIGKILL);
    std::this_thread::sleep_for(1000ms);
    load.Stop();

    Client check;
    ASSERT_TRUE(check.Open(b.Port()));
    for (auto& p : load.players) {
        auto own = check.Call("getOne", {{"id", p->record.id}, {"token", p->record.token}});
        ASSERT_TRUE(own);
        ASSERT_EQ((*own)["code"], 200) << own->dump();
        long grade = (*own)["result"]["grade"];
        EXPECT_GE(grade, p->answered.load()) << p->record.id;
        // No clamp is needed here: a player served after the switch has sent at least grade 0.
        EXPECT_LE(grade, p->sent.load()) << p->record.id;
        // Without this, players who never reached the second process would still pass the grade
        // checks.
        EXPECT_GT(p->answeredAfterSwitch.load(), 0) << "player " << p->record.id << " was not served after";
    }
}

namespace {

// The same, where an address may make four new records a minute.
struct SharedFewInserts : Shared {
    std::vector<std::string> InsertOptions() const override {
        return {"--inserts-per-connection", "1000", "--inserts-per-address", "4"};
    }
};

}  // namespace

// The processes spend from one insert limit per address and from one level budget per record.
TEST_F(SharedFewInserts, TheProcessesShareEachAddresssInsertLimitAndEachRecordsLevelBudget) {
    Client onA, onB;
    ASSERT_TRUE(onA.Open(a.Port(), "127.0.0.5"));
    ASSERT_TRUE(onB.Open(b.Port(), "127.0.0.5"));
    int made = 0;
    for (int i = 0; i < 3; ++i)
        for (Client* c : {&onA, &onB}) made += Insert(*c, "N" + std::to_string(i), 1).has_value();
    EXPECT_EQ(made, 4);
    auto refused = onB.Call("insert", {{"braveId", "N"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["msg"], "too many new records");

    // Another address goes on; a record cannot start at the top on either process.
    Client homeA, homeB;
    ASSERT_TRUE(homeA.Open(a.Port(), "127.0.0.6"));
    ASSERT_TRUE(homeB.Open(b.Port(), "127.0.0.6"));
    auto high = homeB.Call("insert", {{"braveId", "High"}, {"histroyLevel", 1'000'000'000}});
    ASSERT_TRUE(high);
    EXPECT_EQ((*high)["msg"], "level rises too fast");
    auto r = Insert(homeA, "Climber", 10);
    ASSERT_TRUE(r);
    auto rise = [&](Client& c, int to) {
        auto reply = c.Call("updateHistroyLevel", {{"id", r->id}, {"token", r->token}, {"histroyLevel", to}});
        return reply ? (*reply)["code"].get<int>() : 0;
    };
    EXPECT_EQ(rise(homeA, 160), 200);
    EXPECT_EQ(rise(homeB, 310), 500) << "the budget was spent on the other process";
    EXPECT_EQ(rise(homeA, 310), 500);
    EXPECT_EQ(rise(homeB, 200), 200);
    auto own = homeA.Call("getOne", {{"id", r->id}, {"token", r->token}});
    ASSERT_TRUE(own);
    EXPECT_EQ((*own)["result"]["histroy_level"], 200);
}

namespace {

// A database made before the level-rise budget, with two records: one changed 100 s ago, one
// never changed since times were kept.
struct SharedFromOldTable : Shared {
    static inline const std::string kToken = std::string(64, 'b');
    void BeforeServers() override {
        PGconn* db = PQconnectdb(pg.Url().c_str());
        ASSERT_EQ(PQstatus(db), CONNECTION_OK) << PQerrorMessage(db);
        const std::string now = std::to_string(server::NowMs());
        const std::string sql =
            "CREATE SEQUENCE players_reached_seq;"
            "CREATE TABLE players (id BIGSERIAL PRIMARY KEY, brave_id TEXT NOT NULL, resource_a_num TEXT NOT NULL,"
            " resource_b_num TEXT NOT NULL, damage TEXT NOT NULL, grade BIGINT NOT NULL,"
            " histroy_level BIGINT NOT NULL, histroy_level_time TEXT NOT NULL, img_index BIGINT NOT NULL,"
            " token_hash BYTEA NOT NULL, reached_seq BIGINT NOT NULL DEFAULT nextval('players_reached_seq'),"
            " updated_ms BIGINT NOT NULL, version BIGINT NOT NULL DEFAULT 1);"
            "INSERT INTO players (brave_id, resource_a_num, resource_b_num, damage, grade, histroy_level,"
            " histroy_level_time, img_index, token_hash, updated_ms) VALUES"
            " ('Old', '0', '0', '0', 1, 50, '0', 18, decode('" + server::ToHex(server::Sha256(kToken)) + "', 'hex'), " +
            now + " - 100000),"
            " ('Older', '0', '0', '0', 1, 50, '0', 18, decode('" + server::ToHex(server::Sha256(kToken)) +
            "', 'hex'), 0);";
        PGresult* r = PQexec(db, sql.c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(db);
        PQclear(r);
        PQfinish(db);
    }
};

}  // namespace

// The records keep what the bound of their day gave their next update, on either process.
TEST_F(SharedFromOldTable, RecordsFromBeforeTheBudgetKeepWhatTheOldBoundGaveThem) {
    Client onA, onB;
    ASSERT_TRUE(onA.Open(a.Port()));
    ASSERT_TRUE(onB.Open(b.Port()));
    auto rise = [&](Client& c, int id, std::int64_t to) {
        auto r = c.Call("updateHistroyLevel", {{"id", id}, {"token", kToken}, {"histroyLevel", to}});
        return r ? (*r)["code"].get<int>() : 0;
    };
    EXPECT_EQ(rise(onA, 1, 50 + server::kLevelRiseAllowance + 110), 500);
    EXPECT_EQ(rise(onB, 1, 50 + server::kLevelRiseAllowance + 100), 200);
    EXPECT_EQ(rise(onA, 1, 50 + server::kLevelRiseAllowance + 102), 500);
    EXPECT_EQ(rise(onB, 2, 50 + server::kLevelBudgetCap + 1), 500);
    EXPECT_EQ(rise(onA, 2, 50 + server::kLevelBudgetCap), 200);
    // New records made now get the budget of a new record.
    auto made = Insert(onB, "New", 10);
    ASSERT_TRUE(made);
    auto r = onA.Call("updateHistroyLevel", {{"id", made->id}, {"token", made->token}, {"histroyLevel", 201}});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["msg"], "level rises too fast");
}

namespace {

// A session of the test's own, which keeps the kicks it got.
struct NamedSession : pomelo::Session {
    NamedSession(std::uint64_t id, const char* address) : pomelo::Session(id, address) {}
    void Push(std::string, const Json&) override {}
    void Kick(std::string reason) override {
        std::lock_guard lock(mutex);
        kicks.push_back(std::move(reason));
    }
    void Close() override {}
    std::vector<std::string> Kicks() {
        std::lock_guard lock(mutex);
        return kicks;
    }
    std::mutex mutex;
    std::vector<std::string> kicks;
};

server::Entered EnterAndWait(server::RedisNames& names, pomelo::Session& session, const std::string& name) {
    std::promise<server::Entered> entered;
    auto f = entered.get_future();
    names.Enter(session, name, [&entered](server::Entered e) { entered.set_value(e); });
    return f.get();
}

// True once `test` holds, looking every 20 ms up to the time given.
bool Eventually(const std::function<bool()>& test, std::chrono::milliseconds within = 5000ms) {
    for (auto until = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < until;) {
        if (test()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return test();
}

struct RedisOnly : ::testing::Test {
    void SetUp() override {
        if (!processes::FindProgram("redis-server", {"/usr/bin", "/usr/local/bin"}))
            GTEST_SKIP() << "Redis is not installed (scripts/install-deps.sh installs it)";
        std::string why;
        ASSERT_TRUE(redis.Start(why)) << why;
    }
    server::RedisAddress Address() const { return *server::ParseRedisAddress(redis.Address()); }
    // Whether Redis holds the name's key now.
    bool Held(const std::string& name) {
        try {
            server::Redis r(Address());
            return !r.Command({"GET", "quillast:name:" + name}).IsNil();
        } catch (const std::exception&) {
            return false;
        }
    }
    processes::RedisServer redis;
};

}  // namespace

// Redis restarted empty: every logged-in name is taken again at the next renewal and nobody is
// kicked; only a name someone else now holds kicks its session.
TEST_F(RedisOnly, ARestartKicksNobodyAndOnlyAnotherHolderKicks) {
    server::RedisNames names(Address(), 600ms);  // renewed every 200 ms
    auto ann = std::make_shared<NamedSession>(1, "127.0.0.1"),
         bob = std::make_shared<NamedSession>(2, "127.0.0.1");
    ASSERT_EQ(EnterAndWait(names, *ann, "quillastAnn"), server::Entered::Ok);
    ASSERT_EQ(EnterAndWait(names, *bob, "quillastBob"), server::Entered::Ok);
    std::string why;
    ASSERT_TRUE(redis.Restart(why)) << why;
    ASSERT_FALSE(Held("quillastAnn"));
    EXPECT_TRUE(Eventually([&] { return Held("quillastAnn") && Held("quillastBob"); }))
        << "names not taken again";
    std::this_thread::sleep_for(500ms);  // a few more renewals
    EXPECT_TRUE(ann->Kicks().empty());
    EXPECT_TRUE(bob->Kicks().empty());
    // A stranger is refused the name that was taken again.
    auto stranger = std::make_shared<NamedSession>(3, "127.0.0.2");
    EXPECT_EQ(EnterAndWait(names, *stranger, "quillastAnn"), server::Entered::Taken);

    // Bob logs in on another process: this one kicks its session at the next renewal.
    server::Redis(Address()).Command(
        {"SET", "quillast:name:quillastBob", "127.0.0.1|elsewhere|9", "PX", "60000"});
    EXPECT_TRUE(Eventually([&] { return !bob->Kicks().empty(); }));
    EXPECT_EQ(bob->Kicks(), std::vector<std::string>{"logged in elsewhere"});
    EXPECT_TRUE(ann->Kicks().empty());
}

// Log-in and leave hand their Redis calls over and return: with Redis stopped, both come back
// before Redis has answered anything, and the log-in is answered once Redis goes on.
TEST_F(RedisOnly, LogInAndLeaveDoNotWaitForRedis) {
    server::RedisNames names(Address(), 60s);
    auto leaving = std::make_shared<NamedSession>(1, "127.0.0.1");
    auto arriving = std::make_shared<NamedSession>(2, "127.0.0.1");
    ASSERT_EQ(EnterAndWait(names, *leaving, "quillastLeaving"), server::Entered::Ok);
    redis.Pause();
    names.Leave(*leaving);
    std::promise<server::Entered> entered;
    auto answer = entered.get_future();
    names.Enter(*arriving, "quillastArriving", [&entered](server::Entered e) { entered.set_value(e); });
    bool answeredEarly = answer.wait_for(0s) == std::future_status::ready;
    redis.Resume();
    EXPECT_FALSE(answeredEarly) << "the log-in was answered without Redis";
    EXPECT_EQ(answer.get(), server::Entered::Ok);
    EXPECT_EQ(arriving->Uid(), "quillastArriving");
    EXPECT_TRUE(Held("quillastArriving"));
    EXPECT_TRUE(Eventually([&] { return !Held("quillastLeaving"); }))
        << "the name left behind was not let go";
}
