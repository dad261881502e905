#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "server/game_service.h"
#include "server/record_cache.h"
#include "server/settings.h"
#include "server/sha256.h"
#include "server/storage.h"

using Json = nlohmann::json;
using server::GameService;

namespace {

class FakeSession : public pomelo::Session {
  public:
    explicit FakeSession(std::string address = "127.0.0.1") : Session(1, std::move(address)) {}
    void Push(std::string route, const Json& body) override { pushes.emplace_back(route, body); }
    void Kick(std::string reason) override { kicks.push_back(reason); }
    void Close() override {}
    std::vector<std::pair<std::string, Json>> pushes;
    std::vector<std::string> kicks;
};

struct Service : ::testing::Test {
    std::unique_ptr<server::Storage> storage = server::OpenSqliteStorage(":memory:");
    GameService service{*storage};
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();

    Json Call(const std::string& route, const Json& body) {
        return service.Handle(*session, "user.userHandler." + route, body);
    }
    // Creates a player and returns {id, token}.
    std::pair<std::string, std::string> NewPlayer(const std::string& name, int level = 0) {
        auto r = Call("insert", {{"braveId", name},
                                 {"resourceANum", "100"},
                                 {"resourceBNum", "0"},
                                 {"damage", "1.5E+15"},
                                 {"grade", 3},
                                 {"histroyLevel", level},
                                 {"histroyLevelTime", "12.5"},
                                 {"imgIndex", 18}});
        EXPECT_EQ(r["code"], 200) << r.dump();
        return {r["result"]["id"], r["result"]["token"]};
    }
    void SetLevel(const std::pair<std::string, std::string>& p, int level) {
        auto r = Call("updateHistroyLevel", {{"id", p.first}, {"token", p.second}, {"histroyLevel", level}});
        ASSERT_EQ(r["code"], 200) << r.dump();
    }
};

}  // namespace

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(server::ToHex(server::Sha256("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(server::ToHex(server::Sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(server::ToHex(server::Sha256(std::string(1000, 'a'))),
              "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

TEST_F(Service, InsertReturnsIdAndTokenAndKeepsOnlyTheHash) {
    auto [id, token] = NewPlayer("Ann");
    EXPECT_EQ(token.size(), 64u);
    EXPECT_NE(NewPlayer("Bob").second, token);
    auto stored = storage->TokenHash(std::stoll(id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, server::Sha256(token));
    auto one = Call("getOne", {{"id", id}});
    EXPECT_EQ(one["code"], 200);
    EXPECT_EQ(one["result"]["brave_id"], "Ann");
    EXPECT_EQ(one["result"]["damage"], "1.5E+15");
    EXPECT_EQ(one["result"]["img_index"], 18);
    EXPECT_FALSE(one["result"].contains("token"));
    EXPECT_EQ(one["result"].dump().find(token), std::string::npos);
}

TEST_F(Service, UpdatesNeedTheRightToken) {
    auto [id, token] = NewPlayer("Ann");
    auto [otherId, otherToken] = NewPlayer("Eve");
    struct Case {
        const char* name;
        Json body;
        int code;
    };
    const std::vector<Case> cases = {
        {"no token", {{"id", id}, {"grade", 9}}, 500},
        {"empty token", {{"id", id}, {"token", ""}, {"grade", 9}}, 500},
        {"number token", {{"id", id}, {"token", 12}, {"grade", 9}}, 500},
        {"someone else's token", {{"id", id}, {"token", otherToken}, {"grade", 9}}, 500},
        {"unknown id", {{"id", "99999"}, {"token", token}, {"grade", 9}}, 500},
        {"right token", {{"id", id}, {"token", token}, {"grade", 9}}, 200},
    };
    for (const auto& c : cases) {
        auto r = Call("updateGrade", c.body);
        EXPECT_EQ(r["code"], c.code) << c.name << " " << r.dump();
    }
    auto tampered = token;
    tampered[0] = tampered[0] == 'a' ? 'b' : 'a';
    EXPECT_EQ(Call("updateAll", {{"id", id}, {"token", tampered}, {"grade", 1}})["code"], 500);
    EXPECT_EQ(Call("getOne", {{"id", id}})["result"]["grade"], 9);
    EXPECT_EQ(Call("getOne", {{"id", otherId}})["result"]["grade"], 3);
    // Without the right token the body is not looked at; with it, the body's fault is named.
    EXPECT_EQ(Call("updateGrade", {{"id", id}, {"token", otherToken}, {"grade", "x"}})["msg"], "bad token");
    EXPECT_EQ(Call("updateGrade", {{"id", "99999"}, {"token", token}})["msg"], "bad token");
    EXPECT_EQ(Call("updateGrade", {{"id", id}, {"token", token}, {"grade", "x"}})["msg"],
              "grade must be an integer");
    EXPECT_EQ(Call("updateGrade", {{"id", id}, {"token", token}})["msg"], "nothing to update");
    EXPECT_EQ(Call("getOne", {{"id", id}})["result"]["grade"], 9);
}

TEST(RecordCache, ChangesAreNumberedAndAnOlderCopyNeverReplacesANewerOne) {
    server::StoredRecord a;
    a.record.id = 1;
    a.record.histroyLevel = 2;
    a.tokenHash = server::Sha256("t");
    server::RecordCache cache({a});
    server::RecordPatch p;
    p.grade = 10;
    auto first = cache.Apply(1, p);
    p.grade = 11;
    auto second = cache.ApplyWithToken(1, server::Sha256("t"), p);
    ASSERT_TRUE(first && second);
    EXPECT_LT(first->number, second->number);
    EXPECT_FALSE(cache.ApplyWithToken(1, server::Sha256("u"), p));
    EXPECT_FALSE(cache.ApplyWithToken(2, server::Sha256("t"), p));

    struct Case {
        const char* name;
        std::vector<server::RecordChange> order;
        std::int64_t grade;
    };
    const std::vector<Case> cases = {
        {"in order", {*first, *second}, 11},
        {"newer first", {*second, *first}, 11},
        {"the same twice", {*first, *first}, 10},
    };
    for (const auto& c : cases) {
        std::unordered_map<std::int64_t, server::RecordChange> pending;
        for (const auto& ch : c.order) server::KeepLatest(pending, ch);
        ASSERT_EQ(pending.size(), 1u) << c.name;
        EXPECT_EQ(pending.at(1).stored.record.grade, c.grade) << c.name;
    }
    server::RecordChange other = *first;
    other.stored.record.id = 7;
    std::unordered_map<std::int64_t, server::RecordChange> pending;
    server::KeepLatest(pending, *second);
    server::KeepLatest(pending, other);
    EXPECT_EQ(pending.size(), 2u);
}

// Request threads change the same records at once; what the writer leaves in storage must be
// each record's last state, whichever thread handed its copy over last.
TEST_F(Service, RacingUpdatesLeaveTheLastStateInStorage) {
    std::vector<std::pair<std::string, std::string>> players;
    for (int i = 0; i < 3; ++i) players.push_back(NewPlayer("P" + std::to_string(i), i));
    constexpr int kThreads = 4, kEach = 1500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            FakeSession own;
            for (int n = 0; n < kEach; ++n) {
                auto& p = players[static_cast<std::size_t>(n) % players.size()];
                auto r = service.Handle(own, "user.userHandler.updateAll",
                                        {{"id", p.first},
                                         {"token", p.second},
                                         {"grade", t * kEach + n},
                                         {"histroyLevel", (t + n) % 7},
                                         {"damage", std::to_string(n)}});
                if (r["code"] != 200) ADD_FAILURE() << r.dump();
            }
        });
    }
    for (auto& th : threads) th.join();
    service.Flush();
    for (auto& [id, token] : players) {
        auto mem = Call("getOneCustom", {{"id", id}})["result"];
        auto disk = storage->Get(std::stoll(id));
        ASSERT_TRUE(disk);
        EXPECT_EQ(disk->grade, mem["grade"]) << id;
        EXPECT_EQ(disk->histroyLevel, mem["histroy_level"]) << id;
        EXPECT_EQ(disk->damage, mem["damage"]) << id;
        EXPECT_EQ(storage->Rank(std::stoll(id)), mem["rownum"]) << id;
    }
}

TEST_F(Service, EveryUpdateRouteChangesItsField) {
    auto p = NewPlayer("Ann");
    struct Case {
        const char* route;
        const char* key;
        Json value;
        const char* column;
    };
    const std::vector<Case> cases = {
        {"updateResourceANum", "resourceANum", "5E+20", "resource_a_num"},
        {"updateResourceBNum", "resourceBNum", "77", "resource_b_num"},
        {"updateDamage", "damage", "0.0001", "damage"},
        {"updateGrade", "grade", 42, "grade"},
        {"updateHistroyLevel", "histroyLevel", 17, "histroy_level"},
        {"updateHistroyLevelTime", "histroyLevelTime", "3600.25", "histroy_level_time"},
        {"updateImgIndex", "imgIndex", 5, "img_index"},
        {"updateNewBraveId", "braveId", "安娜", "brave_id"},
    };
    for (const auto& c : cases) {
        auto r = Call(c.route, {{"id", p.first}, {"token", p.second}, {c.key, c.value}});
        ASSERT_EQ(r["code"], 200) << c.route << r.dump();
        EXPECT_EQ(Call("getOne", {{"id", p.first}})["result"][c.column], c.value) << c.route;
    }
    auto all = Call("updateAll", {{"id", p.first},
                                  {"token", p.second},
                                  {"resourceANum", "1"},
                                  {"resourceBNum", "2"},
                                  {"damage", "3"},
                                  {"grade", 4},
                                  {"histroyLevel", 5},
                                  {"histroyLevelTime", "6"}});
    ASSERT_EQ(all["code"], 200);
    auto one = Call("getOne", {{"id", p.first}})["result"];
    EXPECT_EQ(one["resource_a_num"], "1");
    EXPECT_EQ(one["histroy_level"], 5);
    // updateAll does not touch the name or the picture.
    EXPECT_EQ(one["brave_id"], "安娜");
    EXPECT_EQ(one["img_index"], 5);
}

TEST_F(Service, BodiesAreValidated) {
    auto p = NewPlayer("Ann");
    auto base = [&](Json extra) {
        Json b = {{"id", p.first}, {"token", p.second}};
        b.update(extra);
        return b;
    };
    struct Case {
        const char* route;
        Json body;
    };
    const std::vector<Case> bad = {
        {"insert", Json::object()},
        {"insert", {{"braveId", ""}}},
        {"insert", {{"braveId", std::string(33, 'x')}}},
        {"insert", {{"braveId", 5}}},
        {"insert", {{"braveId", "a\nb"}}},
        {"insert", {{"braveId", "Ann"}, {"grade", "3"}}},
        {"insert", {{"braveId", "Ann"}, {"grade", -1}}},
        {"insert", {{"braveId", "Ann"}, {"grade", 1.5}}},
        {"insert", {{"braveId", "Ann"}, {"resourceANum", 100}}},
        {"insert", {{"braveId", "Ann"}, {"resourceANum", "1; DROP TABLE players"}}},
        {"insert", {{"braveId", "Ann"}, {"damage", "inf"}}},
        {"insert", {{"braveId", "Ann"}, {"damage", "-5"}}},
        {"insert", {{"braveId", "Ann"}, {"damage", std::string(40, '9')}}},
        {"insert", {{"braveId", "Ann"}, {"imgIndex", 1000}}},
        {"insert", {{"braveId", "Ann"}, {"histroyLevel", 10'000'000'000LL}}},
        {"updateGrade", base({{"grade", Json::array()}})},
        {"updateGrade", base(Json::object())},
        {"updateAll", base(Json::object())},
        {"updateNewBraveId", base({{"braveId", std::string("\xff\xfe")}})},
        {"getOne", {{"id", "1 OR 1=1"}}},
        {"getOne", {{"id", Json::array()}}},
        {"getOne", Json::object()},
        {"getOneCustom", {{"id", ""}}},
        {"getTop", {{"limit", 0}}},
        {"getTop", {{"limit", 101}}},
        {"getTop", {{"limit", "10"}}},
    };
    for (const auto& c : bad) {
        auto r = Call(c.route, c.body);
        EXPECT_EQ(r["code"], 500) << c.route << " " << c.body.dump();
        EXPECT_TRUE(r["msg"].is_string());
    }
    EXPECT_EQ(service.Handle(*session, "user.userHandler.getTop", Json::array())["code"], 500);
    EXPECT_EQ(service.Handle(*session, "user.userHandler.nope", Json::object())["code"], 500);
    EXPECT_EQ(service.Handle(*session, "user.userHandler.getTop", Json())["code"], 500);
    // The record is what it was, and the table is still there.
    EXPECT_EQ(Call("getOne", {{"id", p.first}})["result"]["brave_id"], "Ann");
    EXPECT_EQ(Call("getTop", {{"limit", 10}})["result"].size(), 1u);
}

TEST_F(Service, RankingIsLevelThenWhoReachedItFirstThenId) {
    auto a = NewPlayer("A", 5);
    auto b = NewPlayer("B", 5);
    auto c = NewPlayer("C", 9);
    auto d = NewPlayer("D", 1);
    // A reached 5 before B, then went to 7 and back to 5: now B has been at 5 longer.
    SetLevel(a, 7);
    SetLevel(a, 5);
    auto top = Call("getTop", {{"limit", 10}});
    ASSERT_EQ(top["code"], 200);
    auto rows = top["result"];
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]["brave_id"], "C");
    EXPECT_EQ(rows[1]["brave_id"], "B");
    EXPECT_EQ(rows[2]["brave_id"], "A");
    EXPECT_EQ(rows[3]["brave_id"], "D");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rows[i]["rownum"], i + 1);

    // Same level value written again keeps the place.
    SetLevel(b, 5);
    EXPECT_EQ(Call("getTop", {{"limit", 10}})["result"][1]["brave_id"], "B");

    struct Want {
        std::pair<std::string, std::string>* player;
        int rownum;
    };
    for (auto w : std::vector<Want>{{&c, 1}, {&b, 2}, {&a, 3}, {&d, 4}}) {
        auto own = Call("getOneCustom", {{"id", w.player->first}});
        ASSERT_EQ(own["code"], 200);
        EXPECT_EQ(own["result"]["rownum"], w.rownum);
        EXPECT_TRUE(own["result"].contains("brave_id"));
        EXPECT_TRUE(own["result"].contains("histroy_level"));
        EXPECT_TRUE(own["result"].contains("img_index"));
    }
    EXPECT_EQ(Call("getTop", {{"limit", 2}})["result"].size(), 2u);
    EXPECT_EQ(Call("getOneCustom", {{"id", "424242"}})["code"], 500);
}

TEST_F(Service, TopListTextMatchesTheJsonReply) {
    NewPlayer("plain", 4);
    NewPlayer("quote\" back\\slash", 9);
    NewPlayer("汉字 ✓", 6);
    for (Json body : {Json{{"limit", 10}}, Json{{"limit", 2}}, Json::object(), Json{{"limit", 0}},
                      Json{{"limit", "x"}}}) {
        auto text = service.HandleText(*session, "user.userHandler.getTop", body);
        auto parsed = Json::parse(text);
        EXPECT_EQ(parsed, Call("getTop", body)) << body.dump();
    }
    EXPECT_EQ(Json::parse(service.HandleText(*session, "user.userHandler.getTop",
                                             {{"limit", 10}}))["result"][0]["brave_id"],
              "quote\" back\\slash");
}

TEST_F(Service, EqualLevelsReachedTogetherFallBackToId) {
    // Inserted at the same level: insertion order is both "who first" and id order.
    auto a = NewPlayer("first", 3);
    auto b = NewPlayer("second", 3);
    auto rows = Call("getTop", {{"limit", 10}})["result"];
    EXPECT_EQ(rows[0]["brave_id"], "first");
    EXPECT_EQ(rows[1]["brave_id"], "second");
    EXPECT_LT(std::stoll(a.first), std::stoll(b.first));
}

TEST_F(Service, EnterBindsTheSessionAndKicksTheOlderOne) {
    auto r = service.Handle(*session, "connector.entryHandler.enter",
                            {{"username", "quillast1"}, {"rid", "quillast1"}});
    EXPECT_EQ(r["code"], 200);
    EXPECT_EQ(session->Uid(), "quillast1");
    auto second = std::make_shared<FakeSession>();
    service.Handle(*second, "connector.entryHandler.enter",
                   {{"username", "quillast1"}, {"rid", "quillast1"}});
    ASSERT_EQ(session->kicks.size(), 1u);
    EXPECT_TRUE(second->kicks.empty());
    // The same name from another address is refused and kicks nobody.
    auto stranger = std::make_shared<FakeSession>("127.0.0.9");
    auto refused =
        service.Handle(*stranger, "connector.entryHandler.enter", {{"username", "quillast1"}, {"rid", "x"}});
    EXPECT_EQ(refused["code"], 500);
    EXPECT_TRUE(second->kicks.empty());
    EXPECT_TRUE(stranger->Uid().empty());
    EXPECT_EQ(service.Handle(*session, "connector.entryHandler.enter", {{"username", 7}})["code"], 500);
}

TEST(Storage, RecordsSurviveReopeningTheFile) {
    auto dir = std::filesystem::temp_directory_path() / ("quillast-storage-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = (dir / "server.db").string();
    std::int64_t id;
    {
        auto s = server::OpenSqliteStorage(path);
        server::PlayerRecord r;
        r.braveId = "Kept";
        r.histroyLevel = 4;
        id = s->Insert(r, server::Sha256("t"));
        server::RecordPatch p;
        p.grade = 8;
        ASSERT_TRUE(s->Update(id, p));
    }
    {
        auto s = server::OpenSqliteStorage(path);
        auto r = s->Get(id);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->braveId, "Kept");
        EXPECT_EQ(r->grade, 8);
        // The "who reached it first" order carries on after a restart.
        server::PlayerRecord later;
        later.braveId = "Later";
        later.histroyLevel = 4;
        s->Insert(later, server::Sha256("u"));
        auto top = s->Top(10);
        ASSERT_EQ(top.size(), 2u);
        EXPECT_EQ(top[0].braveId, "Kept");
        server::RecordPatch none;
        EXPECT_FALSE(s->Update(99999, none));
    }
    std::filesystem::remove_all(dir);
}

TEST(Storage, ServiceWritesChangesBehindAndARestartReadsThemBack) {
    auto dir = std::filesystem::temp_directory_path() / ("quillast-service-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = (dir / "server.db").string();
    auto session = std::make_shared<FakeSession>();
    std::string first, second, token;
    {
        auto storage = server::OpenSqliteStorage(path);
        GameService service(*storage);
        auto a =
            service.Handle(*session, "user.userHandler.insert", {{"braveId", "Early"}, {"histroyLevel", 3}});
        auto b =
            service.Handle(*session, "user.userHandler.insert", {{"braveId", "Late"}, {"histroyLevel", 1}});
        first = a["result"]["id"];
        second = b["result"]["id"];
        token = b["result"]["token"];
        // Late climbs to 3 after Early got there: Early stays ahead.
        auto up = service.Handle(*session, "user.userHandler.updateAll",
                                 {{"id", second}, {"token", token}, {"histroyLevel", 3}, {"grade", 77}});
        ASSERT_EQ(up["code"], 200);
        service.Flush();
        EXPECT_EQ(storage->Get(std::stoll(second))->grade, 77);
        // The last change is written when the service stops, without a Flush.
        service.Handle(*session, "user.userHandler.updateGrade",
                       {{"id", second}, {"token", token}, {"grade", 78}});
    }
    {
        auto storage = server::OpenSqliteStorage(path);
        GameService service(*storage);
        auto one = service.Handle(*session, "user.userHandler.getOneCustom", {{"id", second}});
        EXPECT_EQ(one["result"]["grade"], 78);
        EXPECT_EQ(one["result"]["rownum"], 2);
        EXPECT_EQ(
            service.Handle(*session, "user.userHandler.getTop", {{"limit", 1}})["result"][0]["brave_id"],
            "Early");
        // The token still works after the restart.
        EXPECT_EQ(service.Handle(*session, "user.userHandler.updateGrade",
                                 {{"id", second}, {"token", token}, {"grade", 1}})["code"],
                  200);
    }
    std::filesystem::remove_all(dir);
}

TEST(Storage, UnopenableFileNamesItself) {
    try {
        server::OpenSqliteStorage("/nonexistent-dir/x/server.db");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent-dir/x/server.db"), std::string::npos);
    }
}

TEST(ServerSettings, DefaultsEnvironmentAndCommandLine) {
    std::map<std::string, std::string> env = {
        {"QUILLAST_SERVER_PORTS", "5000,5001"}, {"QUILLAST_SERVER_HEARTBEAT", "3"}, {"HOME", "/home/p"}};
    auto lookup = [&](const char* k) -> const char* {
        auto it = env.find(k);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    auto none = server::ParseServerSettings({}, nullptr);
    ASSERT_TRUE(none.settings);
    EXPECT_EQ(none.settings->ports, (std::vector<std::uint16_t>{4050, 4051, 4052}));

    auto fromEnv = server::ParseServerSettings({}, lookup);
    ASSERT_TRUE(fromEnv.settings);
    EXPECT_EQ(fromEnv.settings->ports, (std::vector<std::uint16_t>{5000, 5001}));
    EXPECT_EQ(fromEnv.settings->heartbeatSeconds, 3);
    EXPECT_EQ(fromEnv.settings->database, "/home/p/.local/share/quillast/server.db");

    auto cli = server::ParseServerSettings(
        {"--ports", "6000", "--db=/tmp/x.db", "--max-connections-per-address", "2"}, lookup);
    ASSERT_TRUE(cli.settings);
    EXPECT_EQ(cli.settings->ports, (std::vector<std::uint16_t>{6000}));
    EXPECT_EQ(cli.settings->database, "/tmp/x.db");
    EXPECT_EQ(cli.settings->maxConnectionsPerAddress, 2);

    for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{{"--ports", "70000"},
                                                                              {"--ports", "a,b"},
                                                                              {"--ports"},
                                                                              {"--heartbeat", "-1"},
                                                                              {"--bogus", "1"},
                                                                              {"--max-package", "10"}}) {
        auto r = server::ParseServerSettings(bad, nullptr);
        EXPECT_FALSE(r.settings) << bad[0];
        EXPECT_FALSE(r.error.empty());
    }
    EXPECT_TRUE(server::ParseServerSettings({"--help"}, nullptr).help);
}
