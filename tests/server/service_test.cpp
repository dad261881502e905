/*
 * Drives the player service inside the test process: request bodies go through a fake session into
 * GameService, and the replies are compared with what the storage holds. Most route tests share a
 * fixture with an in-memory SQLite database, while those about restarts, a full disk, the
 * write-ahead log and old tables work on files in a temporary folder. The digest, the level
 * budget, the refusal log and the settings parser are called directly. Wherever a storage and a
 * service appear together, the storage is made first and outlives the service, which is built on a
 * reference to it.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <mutex>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>

#include "server/checks.h"
#include "server/game_service.h"
#include "server/settings.h"
#include "server/sha256.h"
#include "server/storage.h"

using Json = nlohmann::json;
using server::GameService;

namespace {

// Stands in for a network connection and keeps what the service pushes or why it kicks, for the
// test to read. The vectors have no lock, so threads that run at once need a session each. The
// address and id can be chosen because the insert limits and the binding of names are tested with
// several of them.
class FakeSession : public pomelo::Session {
  public:
    explicit FakeSession(std::string address = "127.0.0.1", std::uint64_t id = 1) : Session(id, std::move(address)) {}
    void Push(std::string route, const Json& body) override { pushes.emplace_back(route, body); }
    void Kick(std::string reason) override { kicks.push_back(reason); }
    void Close() override {}
    std::vector<std::pair<std::string, Json>> pushes;
    std::vector<std::string> kicks;
};

// Insert limits no test of the routes runs into.
server::InsertLimits Unlimited() {
    // The first number is the limit for an address and the second for a connection, both in new
    // records a minute.
    return {1e9, 1e9};
}

// gtest builds this anew for each test, so each starts with an empty database. The order of the
// members matters: the service takes a reference to the storage, which must exist before it and be
// destroyed after it.
struct Service : ::testing::Test {
    std::unique_ptr<server::Storage> storage = server::OpenSqliteStorage(":memory:");
    GameService service{*storage, Unlimited()};
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();

    // The reply comes back as the return value, so a test can check it at once without waiting for
    // a push.
    Json Call(const std::string& route, const Json& body) {
        return service.Handle(*session, "user.userHandler." + route, body);
    }
    // Creates a player and returns {id, token}.
    std::pair<std::string, std::string> NewPlayer(const std::string& name, int level = 0) {
        // Amounts and times travel as decimal strings, because values such as 1.5E+15 go beyond
        // what the integer fields take, while grade, level and picture are JSON integers. Other
        // tests rely on the grade of 3 and the picture 18 set here.
        auto r = Call("insert", {{"braveId", name},
                                 {"resourceANum", "100"},
                                 {"resourceBNum", "0"},
                                 {"damage", "1.5E+15"},
                                 {"grade", 3},
                                 {"histroyLevel", level},
                                 {"histroyLevelTime", "12.5"},
                                 {"imgIndex", 18}});
        // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and do not
        // compile in a function that returns one. After a refused insert the conversion of the
        // null id below throws and ends the test.
        EXPECT_EQ(r["code"], 200) << r.dump();
        return {r["result"]["id"], r["result"]["token"]};
    }
    // The whole record, as its holder reads it.
    Json Own(const std::pair<std::string, std::string>& p) {
        // The token makes the difference: with it getOne answers with every field, without it only
        // with the public ones.
        auto r = Call("getOne", {{"id", p.first}, {"token", p.second}});
        EXPECT_EQ(r["code"], 200) << r.dump();
        return r["result"];
    }
    // A rise spends the record's level budget, so callers have to stay within what a new record
    // may rise by; falling is free. A failed ASSERT leaves only this helper, and the test goes on.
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
    // 1000 bytes make fifteen full 64-byte blocks and 40 bytes over, so this also checks that the
    // state is carried from block to block, which "abc" in its single padded block does not.
    EXPECT_EQ(server::ToHex(server::Sha256(std::string(1000, 'a'))),
              "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

TEST_F(Service, InsertReturnsIdAndTokenAndKeepsOnlyTheHash) {
    auto [id, token] = NewPlayer("Ann");
    EXPECT_EQ(token.size(), 64u);
    // A second player must get a different token, so it cannot be a constant.
    EXPECT_NE(NewPlayer("Bob").second, token);
    auto stored = storage->TokenHash(std::stoll(id));
    ASSERT_TRUE(stored);
    // The hash is taken over the token's 64 characters as the client sends them, not over bytes
    // decoded from them. Changing that would shut out every record already stored.
    EXPECT_EQ(*stored, server::Sha256(token));
    auto one = Own({id, token});
    EXPECT_EQ(one["brave_id"], "Ann");
    EXPECT_EQ(one["damage"], "1.5E+15");
    EXPECT_EQ(one["img_index"], 18);
    EXPECT_FALSE(one.contains("token"));
    // Searches the whole text of the reply, so the token may not turn up under another field's
    // name either.
    EXPECT_EQ(one.dump().find(token), std::string::npos);
}

// Other players see what the leaderboard shows and nothing else: no balances, damage or ids.
TEST_F(Service, RecordsShowOthersOnlyNameLevelHeadImageAndRank) {
    auto ann = NewPlayer("Ann", 4);
    auto bob = NewPlayer("Bob", 2);
    // Compared as a whole object below, so any field added to the public view fails this test
    // until it is allowed here. Ann's level 4 beats Bob's 2, hence rank 1.
    const Json publicRow = {{"brave_id", "Ann"}, {"histroy_level", 4}, {"img_index", 18}, {"rownum", 1}};
    auto top = Call("getTop", {{"limit", 10}});
    ASSERT_EQ(top["result"].size(), 2u);
    EXPECT_EQ(top["result"][0], publicRow);
    // HandleText gives the reply as text and must hide the same fields as Handle.
    EXPECT_EQ(Json::parse(service.HandleText(*session, "user.userHandler.getTop", {{"limit", 10}}))["result"][0],
              publicRow);
    EXPECT_EQ(Call("getOneCustom", {{"id", ann.first}})["result"], publicRow);
    auto plain = publicRow;
    // getOne without a token gives the same row, but without the rank that getOneCustom adds.
    plain.erase("rownum");
    EXPECT_EQ(Call("getOne", {{"id", ann.first}})["result"], plain);
    // The whole record needs its own token.
    EXPECT_EQ(Call("getOne", {{"id", ann.first}, {"token", bob.second}})["code"], 500);
    EXPECT_EQ(Call("getOne", {{"id", ann.first}, {"token", 5}})["code"], 500);
    EXPECT_EQ(Own(ann)["resource_a_num"], "100");
}

TEST_F(Service, UpdatesNeedTheRightToken) {
    auto [id, token] = NewPlayer("Ann");
    auto [otherId, otherToken] = NewPlayer("Eve");
    struct Case {
        const char* name;
        Json body;
        int code;
    };
    // All rows ask for the same valid grade, so only the id and the token decide the code. The one
    // accepted row is last, and Ann's grade then goes from 3 to 9.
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
    // Changes one character and picks one that differs from what is there, so the token keeps its
    // length and is wrong whatever was generated.
    tampered[0] = tampered[0] == 'a' ? 'b' : 'a';
    EXPECT_EQ(Call("updateAll", {{"id", id}, {"token", tampered}, {"grade", 1}})["code"], 500);
    EXPECT_EQ(Own({id, token})["grade"], 9);
    // Eve's token was sent with Ann's id. Her own record must not have changed either, so the
    // token may not choose which record is written.
    EXPECT_EQ(Own({otherId, otherToken})["grade"], 3);
    // Without the right token the body is not looked at; with it, the body's fault is named.
    EXPECT_EQ(Call("updateGrade", {{"id", id}, {"token", otherToken}, {"grade", "x"}})["msg"], "bad token");
    // An unknown id gets the same words as a wrong token, and the absent grade is not mentioned.
    EXPECT_EQ(Call("updateGrade", {{"id", "99999"}, {"token", token}})["msg"], "bad token");
    EXPECT_EQ(Call("updateGrade", {{"id", id}, {"token", token}, {"grade", "x"}})["msg"],
              "grade must be an integer");
    // A body with nothing but id and token is an error and not an update that succeeds without
    // changing anything.
    EXPECT_EQ(Call("updateGrade", {{"id", id}, {"token", token}})["msg"], "nothing to update");
    EXPECT_EQ(Own({id, token})["grade"], 9);
}

// Request threads change the same records at once; what the writer leaves in storage must be
// each record's last state, whichever thread handed its copy over last.
TEST(Storage, RacingUpdatesLeaveTheLastStateInStorage) {
    // Records kept before level-rise budgets, so theirs is full: the levels go up and down here.
    auto storage = server::OpenSqliteStorage(":memory:");
    // The records go straight into the storage, past the service's insert route, so the test picks
    // the tokens itself and stores their hashes as the service would.
    std::vector<std::pair<std::string, std::string>> players;
    for (int i = 0; i < 3; ++i) {
        server::PlayerRecord r;
        r.braveId = "P" + std::to_string(i);
        r.histroyLevel = i;
        std::string token(64, static_cast<char>('a' + i));
        players.emplace_back(std::to_string(storage->Insert(r, server::Sha256(token))), token);
    }
    // Made only now, so the service meets records it did not insert itself, as it does when it
    // starts on an existing database.
    GameService service(*storage, Unlimited());
    auto Own = [&](const std::pair<std::string, std::string>& p) {
        return service.Handle(*std::make_shared<FakeSession>(), "user.userHandler.getOne",
                              {{"id", p.first}, {"token", p.second}})["result"];
    };
    auto Call = [&](const std::string& route, const Json& body) {
        return service.Handle(*std::make_shared<FakeSession>(), "user.userHandler." + route, body);
    };
    // 4 threads with 1500 updates each make 6000, which is 2000 for each of the three records.
    constexpr int kThreads = 4, kEach = 1500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // One session per thread, because the fake session's vectors are not locked.
            FakeSession own;
            for (int n = 0; n < kEach; ++n) {
                // Every thread walks the records in the same order, which makes them meet on the
                // same one often.
                auto& p = players[static_cast<std::size_t>(n) % players.size()];
                // The grade is different in each of the 6000 updates, from 0 to 5999, so an older
                // copy written last shows up as a mismatch. The level runs from 0 to 6 and changes
                // the ranking all the time.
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
    // Only after the joins is there a last state to compare; before that, memory and storage could
    // differ for a moment without fault.
    for (auto& th : threads) th.join();
    for (auto& p : players) {
        // Which update came last is left to chance, so no fixed grade is expected, only that the
        // service and the storage agree.
        auto mem = Own(p);
        auto disk = storage->Get(std::stoll(p.first));
        ASSERT_TRUE(disk);
        EXPECT_EQ(disk->grade, mem["grade"]) << p.first;
        EXPECT_EQ(disk->histroyLevel, mem["histroy_level"]) << p.first;
        EXPECT_EQ(disk->damage, mem["damage"]) << p.first;
        // The rank is worked out from the storage on one side and by the service on the other, so
        // the order in which equal levels were reached must agree too.
        EXPECT_EQ(storage->Rank(std::stoll(p.first)), Call("getOneCustom", {{"id", p.first}})["result"]["rownum"])
            << p.first;
    }
}

TEST_F(Service, EveryUpdateRouteChangesItsField) {
    auto p = NewPlayer("Ann");
    // The request's key and the record's column are spelled differently, so each row names both.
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
        // Values come back exactly as they were sent: 5E+20 stays that text and is not written out
        // or rounded.
        EXPECT_EQ(Own(p)[c.column], c.value) << c.route;
    }
    // Sets six fields in one request to values that differ from those left by the loop above.
    auto all = Call("updateAll", {{"id", p.first},
                                  {"token", p.second},
                                  {"resourceANum", "1"},
                                  {"resourceBNum", "2"},
                                  {"damage", "3"},
                                  {"grade", 4},
                                  {"histroyLevel", 5},
                                  {"histroyLevelTime", "6"}});
    ASSERT_EQ(all["code"], 200);
    auto one = Own(p);
    EXPECT_EQ(one["resource_a_num"], "1");
    EXPECT_EQ(one["histroy_level"], 5);
    // updateAll does not touch the name or the picture.
    EXPECT_EQ(one["brave_id"], "安娜");
    EXPECT_EQ(one["img_index"], 5);
}

TEST_F(Service, BodiesAreValidated) {
    auto p = NewPlayer("Ann");
    // Adds the right id and token, so that such a body is refused for its own fault and not for
    // its token.
    auto base = [&](Json extra) {
        Json b = {{"id", p.first}, {"token", p.second}};
        b.update(extra);
        return b;
    };
    struct Case {
        const char* route;
        Json body;
    };
    // Types are strict in both directions: a grade sent as "3" and a resource sent as the number
    // 100 are both refused. The other rows cover empty, overlong and unprintable names, invalid
    // UTF-8, negative and fractional numbers, text that is no number, a level too large for 32
    // bits, ids that are not numbers, and list limits just outside 1 to 100.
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
    // A body that is an array or null, and a route that does not exist, must also come back as a
    // 500 reply and not as an exception.
    EXPECT_EQ(service.Handle(*session, "user.userHandler.getTop", Json::array())["code"], 500);
    EXPECT_EQ(service.Handle(*session, "user.userHandler.nope", Json::object())["code"], 500);
    EXPECT_EQ(service.Handle(*session, "user.userHandler.getTop", Json())["code"], 500);
    // The record is what it was, and the table is still there.
    EXPECT_EQ(Own(p)["brave_id"], "Ann");
    // Ann is the only row, so none of the refused inserts left a record behind.
    EXPECT_EQ(Call("getTop", {{"limit", 10}})["result"].size(), 1u);
}

TEST_F(Service, RankingIsLevelThenWhoReachedItFirstThenId) {
    auto a = NewPlayer("A", 5);
    auto b = NewPlayer("B", 5);
    auto c = NewPlayer("C", 9);
    auto d = NewPlayer("D", 1);
    // A reached 5 before B, then went to 7 and back to 5: now B has been at 5 longer.
    SetLevel(a, 7);
    // Each real change of level counts as a new arrival. A reaches 5 a second time after B did, so
    // the order becomes C, B, A, D. The rise of two levels fits a new record's budget.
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
    // Had the repeated 5 counted as a new arrival, B would now stand behind A.
    EXPECT_EQ(Call("getTop", {{"limit", 10}})["result"][1]["brave_id"], "B");

    struct Want {
        std::pair<std::string, std::string>* player;
        int rownum;
    };
    // The rank asked for one player has to match that player's place in the top list.
    for (auto w : std::vector<Want>{{&c, 1}, {&b, 2}, {&a, 3}, {&d, 4}}) {
        auto own = Call("getOneCustom", {{"id", w.player->first}});
        ASSERT_EQ(own["code"], 200);
        EXPECT_EQ(own["result"]["rownum"], w.rownum);
        EXPECT_TRUE(own["result"].contains("brave_id"));
        EXPECT_TRUE(own["result"].contains("histroy_level"));
        EXPECT_TRUE(own["result"].contains("img_index"));
    }
    EXPECT_EQ(Call("getTop", {{"limit", 2}})["result"].size(), 2u);
    // An id without a record is an error and does not get a rank past the end.
    EXPECT_EQ(Call("getOneCustom", {{"id", "424242"}})["code"], 500);
}

TEST_F(Service, TopListTextMatchesTheJsonReply) {
    NewPlayer("plain", 4);
    // The quote and the backslash have to be escaped in the text reply. Level 9 puts this name in
    // the first row, which the last check reads.
    NewPlayer("quote\" back\\slash", 9);
    NewPlayer("汉字 ✓", 6);
    // Covers a full list, a shortened one, a body without a limit and two limits that are refused,
    // so the error replies have to match as well.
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
    // Ids grow in the order of insertion. So this shows the order for equal levels, but cannot
    // tell whether arrival or id decided it.
    EXPECT_LT(std::stoll(a.first), std::stoll(b.first));
}

// A name belongs to the address that entered with it: a second connection from there takes it over
// and the first is kicked, while another address is refused.
TEST_F(Service, EnterBindsTheSessionAndKicksTheOlderOne) {
    auto r = service.Handle(*session, "connector.entryHandler.enter",
                            {{"username", "quillast1"}, {"rid", "quillast1"}});
    EXPECT_EQ(r["code"], 200);
    EXPECT_EQ(session->Uid(), "quillast1");
    auto second = std::make_shared<FakeSession>();
    service.Handle(*second, "connector.entryHandler.enter",
                   {{"username", "quillast1"}, {"rid", "quillast1"}});
    // The older session is told once and the newer one not at all. The reverse would throw out a
    // player who has just reconnected.
    ASSERT_EQ(session->kicks.size(), 1u);
    EXPECT_TRUE(second->kicks.empty());
    // The same name from another address is refused and kicks nobody.
    auto stranger = std::make_shared<FakeSession>("127.0.0.9");
    auto refused =
        service.Handle(*stranger, "connector.entryHandler.enter", {{"username", "quillast1"}, {"rid", "x"}});
    EXPECT_EQ(refused["code"], 500);
    EXPECT_TRUE(second->kicks.empty());
    // A refused enter must leave the session without a name.
    EXPECT_TRUE(stranger->Uid().empty());
    // A username that is not a string is refused, even on a session that had entered before.
    EXPECT_EQ(service.Handle(*session, "connector.entryHandler.enter", {{"username", 7}})["code"], 500);
}

TEST(Storage, RecordsSurviveReopeningTheFile) {
    // The process id keeps test runs that go on at the same time in separate folders.
    auto dir = std::filesystem::temp_directory_path() / ("quillast-storage-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = (dir / "server.db").string();
    std::int64_t id;
    {
        // The block closes this storage before the file is opened again, so the second half reads
        // what was written and not what an open object remembers.
        auto s = server::OpenSqliteStorage(path);
        server::PlayerRecord r;
        r.braveId = "Kept";
        r.histroyLevel = 4;
        id = s->Insert(r, server::Sha256("t"));
        // A patch carries only the fields that are set. Name and level are left out and have to
        // survive the update.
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
        // Both records stand at level 4, and Kept has to come first. This needs the arrival order
        // to be stored with the records and to go on from there, not to start again at each
        // opening.
        auto top = s->Top(10);
        ASSERT_EQ(top.size(), 2u);
        EXPECT_EQ(top[0].braveId, "Kept");
        server::RecordPatch none;
        // An update of an id that does not exist returns false and does not throw.
        EXPECT_FALSE(s->Update(99999, none));
    }
    std::filesystem::remove_all(dir);
}

// A temporary folder for one test's database files, removed at the end.
struct TempDir {
    explicit TempDir(const std::string& name)
        : path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    // Declare the folder before the storage that uses it: locals are destroyed in reverse order,
    // so the database is closed before its files are removed.
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string File(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path;
};

TEST(Storage, AnsweredChangesAreInTheFileAndARestartReadsThemBack) {
    TempDir dir("quillast-service");
    auto path = dir.File("server.db");
    auto session = std::make_shared<FakeSession>();
    // Kept outside the block, because the second half has to find the record again after the first
    // service and its storage are gone.
    std::string second, token;
    {
        auto storage = server::OpenSqliteStorage(path);
        GameService service(*storage);
        service.Handle(*session, "user.userHandler.insert", {{"braveId", "Early"}, {"histroyLevel", 3}});
        auto b =
            service.Handle(*session, "user.userHandler.insert", {{"braveId", "Late"}, {"histroyLevel", 1}});
        second = b["result"]["id"];
        token = b["result"]["token"];
        // Late climbs to 3 after Early got there: Early stays ahead.
        auto up = service.Handle(*session, "user.userHandler.updateAll",
                                 {{"id", second}, {"token", token}, {"histroyLevel", 3}, {"grade", 77}});
        // The climb from 1 to 3 lies within a new record's budget, so the service's level rule
        // does not get in the way.
        ASSERT_EQ(up["code"], 200);
        // Answered means written: no flush in between.
        EXPECT_EQ(storage->Get(std::stoll(second))->grade, 77);
        service.Handle(*session, "user.userHandler.updateGrade", {{"id", second}, {"token", token}, {"grade", 78}});
        EXPECT_EQ(storage->Get(std::stoll(second))->grade, 78);
    }
    {
        auto storage = server::OpenSqliteStorage(path);
        GameService service(*storage);
        auto own = service.Handle(*session, "user.userHandler.getOne", {{"id", second}, {"token", token}});
        EXPECT_EQ(own["result"]["grade"], 78);
        // Late is still second after the restart, although both have level 3: the arrival order
        // was read back with the records.
        EXPECT_EQ(service.Handle(*session, "user.userHandler.getOneCustom", {{"id", second}})["result"]["rownum"], 2);
        EXPECT_EQ(
            service.Handle(*session, "user.userHandler.getTop", {{"limit", 1}})["result"][0]["brave_id"],
            "Early");
        // The token still works after the restart.
        EXPECT_EQ(service.Handle(*session, "user.userHandler.updateGrade",
                                 {{"id", second}, {"token", token}, {"grade", 1}})["code"],
                  200);
    }
}

// A disk that is full: the file may not grow. Updates are answered 500 and memory keeps what the
// file has, so no reply claims a change that is not written; once there is room they go through.
TEST(Storage, AFullDiskAnswersUpdatesWithFiveHundred) {
    TempDir dir("quillast-full");
    auto path = dir.File("server.db");
    // Opened, with one record inserted, before the limit is set, so that only the later writes
    // fail.
    auto storage = server::OpenSqliteStorage(path);
    GameService service(*storage, Unlimited());
    auto session = std::make_shared<FakeSession>();
    auto made = service.Handle(*session, "user.userHandler.insert", {{"braveId", "Ann"}, {"grade", 1}});
    ASSERT_EQ(made["code"], 200);
    const std::string id = made["result"]["id"], token = made["result"]["token"];

    // By default this signal ends the process when a write goes past the file size limit. Ignored,
    // the write fails with an error, which the storage can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // No file may be written at all: a checkpoint may have wound the log back to its start, where
    // a commit would not make it grow.
    rlimit full = old;
    // Only the soft limit is lowered. The hard limit stays, as a process without privileges could
    // not raise it again.
    full.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    // Puts the limit back however the test is left, a failed ASSERT included. The limit holds for
    // the whole process, and later tests would otherwise be unable to write their files.
    struct Restore {
        rlimit limit;
        ~Restore() { setrlimit(RLIMIT_FSIZE, &limit); }
    } restore{old};
    int refused = 0;
    for (int i = 0; i < 50; ++i) {
        // Growing text, so the log of changes must grow.
        auto r = service.Handle(*session, "user.userHandler.updateAll",
                                {{"id", id}, {"token", token}, {"grade", 100 + i}, {"damage", std::string(30, '7')}});
        // The comparison adds 1 for each refused update, so all fifty have to fail and not just
        // the first.
        refused += r["code"] == 500;
        if (r["code"] == 500) {
            // The client gets a general message and no text from the database.
            EXPECT_EQ(r["msg"], "server error");
        }
    }
    EXPECT_EQ(refused, 50);
    auto own = service.Handle(*session, "user.userHandler.getOne", {{"id", id}, {"token", token}});
    // The refused updates asked for grades 100 to 149. Reading 1 shows that the service did not
    // keep a change whose write had failed.
    EXPECT_EQ(own["result"]["grade"], 1);
    // A new record is refused as well, since its id and token would be worthless without a stored
    // row.
    EXPECT_EQ(service.Handle(*session, "user.userHandler.insert", {{"braveId", "Bob"}})["code"], 500);

    // Lifted while the same storage and service are open, so they must recover without being
    // opened again.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(service.Handle(*session, "user.userHandler.updateGrade", {{"id", id}, {"token", token}, {"grade", 5}})["code"],
              200);
    EXPECT_EQ(storage->Get(std::stoll(id))->grade, 5);
}

// A steady stream of updates on a few hundred records: the write-ahead log stays near its limit
// instead of growing with every commit, and every answered update is in the file afterwards.
TEST(Storage, TheWriteAheadLogStaysBoundedUnderASteadyStream) {
    TempDir dir("quillast-wal");
    auto path = dir.File("server.db");
    // 1 << 20 is 1048576 bytes, passed to the storage as the size the log is meant to stay near.
    constexpr std::int64_t kLimit = 1 << 20;
    // 300 records in 150 rounds make 45000 updates, and each changes three fields to new values.
    constexpr int kRecords = 300, kRounds = 150;
    std::vector<std::pair<std::string, std::string>> players;
    std::uintmax_t peak = 0;
    // Atomic, so that the callbacks may run on a thread other than the one sending the updates.
    std::atomic<int> answered{0};
    {
        auto storage = server::OpenSqliteStorage(path, kLimit);
        GameService service(*storage, Unlimited());
        auto session = std::make_shared<FakeSession>();
        for (int i = 0; i < kRecords; ++i) {
            auto r =
                service.Handle(*session, "user.userHandler.insert", {{"braveId", "P" + std::to_string(i)}});
            ASSERT_EQ(r["code"], 200);
            players.emplace_back(r["result"]["id"], r["result"]["token"]);
        }
        for (int round = 1; round <= kRounds; ++round) {
            for (auto& [id, token] : players) {
                Json body = {{"id", id},
                             {"token", token},
                             {"grade", round},
                             {"damage", std::to_string(round) + "5E+15"},
                             {"resourceANum", std::to_string(round * 7919)}};
                // The reply arrives through the callback and not as a return value, so updates can
                // pile up and be written together. Only replies with code 200 are counted.
                service.HandleLater(*session, "user.userHandler.updateAll", body, [&](std::string reply) {
                    if (reply.find("\"code\":200") != std::string::npos) ++answered;
                });
            }
            // The log is measured once per round, after that round's 300 updates have been
            // flushed.
            service.Flush();
            // SQLite keeps its write-ahead log beside the database under the same name with -wal
            // added, and the file need not be there at every moment.
            if (std::filesystem::exists(path + "-wal"))
                peak = std::max(peak, std::filesystem::file_size(path + "-wal"));
        }
    }
    // Counted after the block, when the service and the storage are gone and no callback can be
    // outstanding.
    EXPECT_EQ(answered, kRecords * kRounds);
    // Past the limit by at most one group of writes.
    EXPECT_LE(peak, static_cast<std::uintmax_t>(2 * kLimit)) << "the log grew to " << peak << " bytes";
    // Opened afresh, so the grades come from the file. Each record has to hold the last round's
    // 150.
    auto storage = server::OpenSqliteStorage(path);
    for (auto& [id, token] : players) EXPECT_EQ(storage->Get(std::stoll(id))->grade, kRounds) << id;
}

// The budget as the time it fills from: one level a second up to a day's worth, spent by each rise.
TEST(LevelRise, TheBudgetFillsWithTimeAndEachRiseSpendsIt) {
    const std::int64_t a = server::kLevelRiseAllowance, per = server::kMillisPerLevel,
                       cap = server::kLevelBudgetCap;
    // A fixed moment in milliseconds, so that the results do not depend on the clock of the
    // machine.
    const std::int64_t now = 1'800'000'000'000;
    // The budget is held as the moment it has been filling from. For a new record that moment lies
    // in the past, far enough back for the allowance to be there at once.
    const std::int64_t fresh = server::NewLevelBudget(0, now);  // a new record at level 0
    // riseFromMs is the moment the budget fills from and nowMs the moment the rise is asked for,
    // so each row is a calculation without a clock.
    struct Case {
        const char* what;
        std::int64_t from, to, riseFromMs, nowMs;
        bool allowed;
    };
    // Part of a level does not count: half a second after a full allowance, one more than the
    // allowance is still refused. A start of 0 is so long ago that the cap applies. A start later
    // than now gives an empty budget and not a negative one.
    const std::vector<Case> cases = {
        {"falling", 10, 5, now, now, true},
        {"staying", 10, 10, now, now, true},
        {"a new record's allowance at once", 0, a, fresh, now, true},
        {"one past it", 0, a + 1, fresh, now, false},
        {"plus a level a second", 0, a + 100, fresh, now + 100 * per, true},
        {"and not one more", 0, a + 101, fresh, now + 100 * per, false},
        {"half a second is not a level", 0, a + 1, fresh, now + per / 2, false},
        {"straight to the top", 0, 1'000'000'000, fresh, now, false},
        {"a record from before budgets has the cap", 0, cap, 0, now, true},
        {"and no more, however old", 0, cap + 1, 0, now, false},
        {"a clock that stepped back gives nothing", 50, 51, now, now - 5000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(server::LevelRiseAllowed(c.from, c.to, c.riseFromMs, c.nowMs), c.allowed) << c.what;

    // Back-to-back rises share one budget: the first +150 spends it, the next must wait for it to
    // fill again, and what a rise did not use is kept to the millisecond.
    std::int64_t level = 10, from = server::NewLevelBudget(level, now), t = now;
    int accepted = 0;
    // Time stands still during the loop. The first rise takes 150 of the 190, and the other
    // nineteen also need 150 but find only 40.
    for (int i = 0; i < 20; ++i) {
        if (!server::LevelRiseAllowed(level, level + 150, from, t)) continue;
        from = server::SpendLevelBudget(level, level + 150, from, t);
        level += 150;
        ++accepted;
    }
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(server::LevelBudget(from, t), 40);
    // 40 left plus 109.999 seconds makes 149 whole levels, one short of 150; a millisecond later
    // there are enough.
    EXPECT_FALSE(server::LevelRiseAllowed(level, level + 150, from, t + 109'999));
    EXPECT_TRUE(server::LevelRiseAllowed(level, level + 150, from, t + 110'000));
    // Falling spends nothing; a budget past its cap starts again from the cap.
    EXPECT_EQ(server::SpendLevelBudget(level, 3, from, t), from);
    // Starting from 0, the age is worth far more than the cap. If the rise were taken from that
    // age, the budget would still be full afterwards; it has to drop to one below the cap.
    EXPECT_EQ(server::LevelBudget(server::SpendLevelBudget(0, 1, 0, now), now), cap - 1);
}

// Rises sent one after the other, as a cheat would: only what the budget covers is kept, and the
// log tells the first refusal in full and counts the rest.
TEST_F(Service, BackToBackRisesShareOneBudgetAndTheLogCountsTheRefusals) {
    auto p = NewPlayer("Ann", 10);
    // The refusals are written to standard error, which gtest holds back from here until it is
    // asked for the text.
    testing::internal::CaptureStderr();
    int accepted = 0;
    for (int i = 1; i <= 20; ++i) {
        auto r = Call("updateAll",
                      {{"id", p.first}, {"token", p.second}, {"histroyLevel", 10 + 150 * i}, {"grade", i}});
        if (r["code"] == 200) {
            ++accepted;
        } else {
            EXPECT_EQ(r["msg"], "level rises too fast");
        }
    }
    EXPECT_EQ(accepted, 1);
    // Nothing of a refused update is kept.
    EXPECT_EQ(Own(p)["histroy_level"], 160);
    // A refusal covers the whole body: the grades 2 to 20 that came with the refused levels must
    // not have been stored.
    EXPECT_EQ(Own(p)["grade"], 1);
    // 40 levels are left.
    SetLevel(p, 200);
    // Two levels above and not one, because the budget fills on the real clock and a slow run
    // could have earned one by now.
    EXPECT_EQ(
        Call("updateHistroyLevel", {{"id", p.first}, {"token", p.second}, {"histroyLevel", 202}})["code"],
        500);
    EXPECT_EQ(Own(p)["histroy_level"], 200);
    // Flushed before the text is taken, so that refusals counted but not yet written are in it.
    service.Flush();
    auto logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        logged.find("refused record " + p.first + " rising from level 160 to 310 with a budget of 40 levels"),
        std::string::npos)
        << logged;
    // The request for 460 is the second refusal. It may only appear in a count, not with its own
    // levels.
    EXPECT_EQ(logged.find("rising from level 160 to 460"), std::string::npos) << "each refusal has a line";
}

// A new record may start no higher than a new player can be: within a new record's budget.
TEST_F(Service, ANewRecordStartsNoHigherThanTheNewRecordsBudget) {
    NewPlayer("Honest", 4);
    // One level far out of reach and one just past the allowance, to check the exact bound.
    for (std::int64_t level : {std::int64_t{1'000'000'000}, server::kLevelRiseAllowance + 1}) {
        auto r = Call("insert", {{"braveId", "High"}, {"histroyLevel", level}});
        EXPECT_EQ(r["code"], 500) << level;
        EXPECT_EQ(r["msg"], "level rises too fast") << level;
    }
    auto top = Call("getTop", {{"limit", 10}})["result"];
    // A refused insert must not leave a record in the ranking.
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]["brave_id"], "Honest");
    // At the allowance itself it starts with nothing left to rise by.
    auto full = NewPlayer("Full", server::kLevelRiseAllowance);
    // Asks for two levels more, since one could be earned by the passing of a second.
    EXPECT_EQ(Call("updateHistroyLevel", {{"id", full.first},
                                          {"token", full.second},
                                          {"histroyLevel", server::kLevelRiseAllowance + 2}})["code"],
              500);
}

// A file from before the budget: a record changed 100 s ago may rise by the allowance and 100
// levels, as the bound of those days allowed; one never changed since times were kept has the cap.
TEST(Storage, RecordsFromBeforeTheBudgetKeepWhatTheOldBoundGaveThem) {
    TempDir dir("quillast-old-budget");
    auto path = dir.File("server.db");
    const std::string token(64, 'a');
    auto hash = server::Sha256(token);
    {
        // The table is made with plain SQLite calls, because it has to lack the column for the
        // budget that the storage would create today.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(db,
                         "CREATE TABLE players (id INTEGER PRIMARY KEY AUTOINCREMENT, brave_id TEXT NOT NULL,"
                         " resource_a_num TEXT NOT NULL, resource_b_num TEXT NOT NULL, damage TEXT NOT NULL,"
                         " grade INTEGER NOT NULL, histroy_level INTEGER NOT NULL,"
                         " histroy_level_time TEXT NOT NULL, img_index INTEGER NOT NULL,"
                         " token_hash BLOB NOT NULL, reached_seq INTEGER NOT NULL,"
                         " updated_ms INTEGER NOT NULL DEFAULT 0)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        // The first parameter is used twice, as the id and as the place in the arrival order. Both
        // records start at level 50.
        ASSERT_EQ(sqlite3_prepare_v2(
                      db, "INSERT INTO players VALUES (?1, 'Old', '0', '0', '0', 1, 50, '0', 18, ?2, ?1, ?3)",
                      -1, &s, nullptr),
                  SQLITE_OK);
        for (std::int64_t id : {1, 2}) {
            sqlite3_bind_int64(s, 1, id);
            // SQLITE_TRANSIENT makes SQLite take its own copy of the hash during the call.
            sqlite3_bind_blob(s, 2, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
            // Record 1 was changed 100 seconds ago. Record 2 has 0, the column's default, which
            // stands for a time that was not kept.
            sqlite3_bind_int64(s, 3, id == 1 ? server::NowMs() - 100'000 : 0);
            ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
            // The statement has to be reset before it can take new values and run for the second
            // record.
            sqlite3_reset(s);
        }
        // Finalized first, because sqlite3_close refuses to close a connection that still has
        // statements.
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    // Opening the old file has to bring its table up to date and work out a budget for each
    // record.
    auto storage = server::OpenSqliteStorage(path);
    GameService service(*storage, Unlimited());
    auto session = std::make_shared<FakeSession>();
    // The id goes in as a number here, while the other tests send the text they were given; the
    // route takes both.
    auto rise = [&](int id, std::int64_t to) {
        return service.Handle(*session, "user.userHandler.updateHistroyLevel",
                              {{"id", id}, {"token", token}, {"histroyLevel", to}})["code"];
    };
    // Ten more than the 100 earned levels, so the test may take some seconds without this becoming
    // allowed.
    EXPECT_EQ(rise(1, 50 + server::kLevelRiseAllowance + 110), 500);
    EXPECT_EQ(rise(1, 50 + server::kLevelRiseAllowance + 100), 200);
    // The rise before it used up the budget. Two levels more are refused, with a second or so to
    // spare on the clock.
    EXPECT_EQ(rise(1, 50 + server::kLevelRiseAllowance + 102), 500);
    // The refused attempt must not spend anything, or the rise by the whole cap on the next line
    // would fail.
    EXPECT_EQ(rise(2, 50 + server::kLevelBudgetCap + 1), 500);
    EXPECT_EQ(rise(2, 50 + server::kLevelBudgetCap), 200);
}

// A flood of refused inserts from one address writes a line when it starts and one count when the
// interval ends, not a line each.
TEST(InsertLimits, RefusalsAreToldOncePerAddressAndCounted) {
    auto storage = server::OpenSqliteStorage(":memory:");
    auto flood = std::make_shared<FakeSession>("10.0.0.1", 1);
    auto other = std::make_shared<FakeSession>("10.0.0.2", 2);
    testing::internal::CaptureStderr();
    {
        // One record a minute for an address and for a connection. The service lives in this block
        // so that it is gone before the log is read, with the counts it held written out.
        GameService service(*storage, server::InsertLimits{1, 1});
        for (int i = 0; i < 2000; ++i) service.Handle(*flood, "user.userHandler.insert", {{"braveId", "F"}});
        for (int i = 0; i < 5; ++i) service.Handle(*other, "user.userHandler.insert", {{"braveId", "O"}});
    }
    auto logged = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    // Splits the text at line ends. The search in the condition sets nl, and the loop stops when
    // no further line end is found.
    for (std::size_t at = 0, nl; (nl = logged.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(logged.substr(at, nl - at));
    auto has = [&](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    // Two lines for each of the two addresses: the first refusal and the count.
    EXPECT_EQ(lines.size(), 4u) << logged;
    EXPECT_EQ(has("too many new records from 10.0.0.1"), 1);
    // Of 2000 inserts one is accepted and one refusal is told in full, which leaves 1998. For the
    // other address 5 becomes 3 in the same way.
    EXPECT_EQ(has("refused 1998 more new records from 10.0.0.1 in the last"), 1) << logged;
    EXPECT_EQ(has("too many new records from 10.0.0.2"), 1);
    EXPECT_EQ(has("refused 3 more new records from 10.0.0.2 in the last"), 1) << logged;
}

// Past the cap of addresses one interval tells, the rest are told as one count.
TEST(RefusalLog, AddressesPastTheCapAreCountedTogether) {
    std::vector<std::string> lines;
    // Lines and mutex are declared before the log, so they still exist when the log is destroyed
    // and may call the function that uses them.
    std::mutex m;
    {
        // With an interval of an hour no count comes out by itself during the test, only through
        // Flush or the end of the log.
        server::RefusalLog log(std::chrono::hours(1), [&](const std::string& l) {
            std::lock_guard lock(m);
            lines.push_back(l);
        });
        // Fifty addresses more than the log will name in one interval.
        const std::size_t n = server::RefusalLog::kAddressesPerInterval + 50;
        for (int round = 0; round < 3; ++round)
            for (std::size_t i = 0; i < n; ++i)
                log.Note("level rises", "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250),
                         [&] { return "first from " + std::to_string(i); });
        // The first round gives one line for each address up to the cap. The later rounds and the
        // further addresses are counted in silence.
        EXPECT_EQ(lines.size(), server::RefusalLog::kAddressesPerInterval);
        log.Flush();
        std::lock_guard lock(m);
        // Flush adds a count for each named address and a single line for all the others together.
        EXPECT_EQ(lines.size(), 2 * server::RefusalLog::kAddressesPerInterval + 1);
        // The fifty further addresses were each refused three times, which makes 150. Their first
        // refusals are part of the count, since they were not told before.
        EXPECT_EQ(lines.back().rfind("refused 150 level rises from further addresses in the last", 0), 0u)
            << lines.back();
        // The counts follow the first lines. Each named address was refused three times, once told
        // and twice counted.
        EXPECT_EQ(lines[server::RefusalLog::kAddressesPerInterval].rfind(
                      "refused 2 more level rises from 10.0.0.", 0),
                  0u);
        // Emptied after the flush, to see whether the log writes anything more when it is
        // destroyed. The counts must not be told twice.
        lines.clear();
    }
    EXPECT_TRUE(lines.empty()) << "nothing was left to tell";
}

TEST(Storage, UnopenableFileNamesItself) {
    try {
        // SQLite creates a file but not the folders above it, so this cannot be opened. The error
        // has to name the path, or whoever starts the server could not tell which setting to
        // change.
        server::OpenSqliteStorage("/nonexistent-dir/x/server.db");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent-dir/x/server.db"), std::string::npos);
    }
}

TEST(ServerSettings, DefaultsEnvironmentAndCommandLine) {
    std::map<std::string, std::string> env = {
        {"QUILLAST_SERVER_PORTS", "5000,5001"}, {"QUILLAST_SERVER_HEARTBEAT", "3"}, {"HOME", "/home/p"}};
    // Behaves like getenv and returns null for a name that is not set. The pointer belongs to the
    // map, which stays unchanged while the settings are parsed.
    auto lookup = [&](const char* k) -> const char* {
        auto it = env.find(k);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    // Without a lookup function no environment is read, which leaves the built-in defaults.
    auto none = server::ParseServerSettings({}, nullptr);
    ASSERT_TRUE(none.settings);
    EXPECT_EQ(none.settings->ports, (std::vector<std::uint16_t>{4050, 4051, 4052}));

    auto fromEnv = server::ParseServerSettings({}, lookup);
    ASSERT_TRUE(fromEnv.settings);
    EXPECT_EQ(fromEnv.settings->ports, (std::vector<std::uint16_t>{5000, 5001}));
    EXPECT_EQ(fromEnv.settings->heartbeatSeconds, 3);
    // No database is named, so its path is built from HOME.
    EXPECT_EQ(fromEnv.settings->database, "/home/p/.local/share/quillast/server.db");

    // A value may follow its option as the next argument or after an equals sign, and both forms
    // can be mixed.
    auto cli = server::ParseServerSettings(
        {"--ports", "6000", "--db=/tmp/x.db", "--max-connections-per-address", "2"}, lookup);
    ASSERT_TRUE(cli.settings);
    // The command line wins over the environment, and its list replaces the two ports and is not
    // added to them.
    EXPECT_EQ(cli.settings->ports, (std::vector<std::uint16_t>{6000}));
    EXPECT_EQ(cli.settings->database, "/tmp/x.db");
    EXPECT_EQ(cli.settings->maxConnectionsPerAddress, 2);

    // In turn: a port above 65535, ports that are not numbers, an option without its value, a
    // negative number, an unknown option and a value that is too small.
    for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{{"--ports", "70000"},
                                                                              {"--ports", "a,b"},
                                                                              {"--ports"},
                                                                              {"--heartbeat", "-1"},
                                                                              {"--bogus", "1"},
                                                                              {"--max-package", "10"}}) {
        auto r = server::ParseServerSettings(bad, nullptr);
        EXPECT_FALSE(r.settings) << bad[0];
        // A refusal comes with a text to show to whoever started the server.
        EXPECT_FALSE(r.error.empty());
    }
    EXPECT_TRUE(server::ParseServerSettings({"--help"}, nullptr).help);

    // PostgreSQL comes with Redis, for the ranking and the names.
    auto shared = server::ParseServerSettings(
        {"--db", "postgresql://q@127.0.0.1:5433/postgres", "--redis", "127.0.0.1:6380", "--inserts-per-address", "7"},
        nullptr);
    ASSERT_TRUE(shared.settings) << shared.error;
    EXPECT_EQ(shared.settings->redis, "127.0.0.1:6380");
    // The setting has to arrive in the limits that the service is given, not just be parsed.
    EXPECT_EQ(server::ToInsertLimits(*shared.settings).perAddressPerMinute, 7);
    auto alone = server::ParseServerSettings({"--db", "postgresql://q@127.0.0.1/postgres"}, nullptr);
    EXPECT_FALSE(alone.settings);
    // The message names the option that has to be added.
    EXPECT_NE(alone.error.find("--redis"), std::string::npos);
    // An empty port, a port out of range and an empty host.
    for (const char* bad : {"127.0.0.1:", "127.0.0.1:70000", ":6379"})
        EXPECT_FALSE(server::ParseServerSettings({"--redis", bad}, nullptr).settings) << bad;
}

// One address, or one connection, may make only so many records a minute; others go on.
TEST(InsertLimits, PerConnectionAndPerAddress) {
    auto storage = server::OpenSqliteStorage(":memory:");
    // Four records a minute for an address and two for a connection.
    GameService service(*storage, server::InsertLimits{4, 2});
    struct Who {
        std::shared_ptr<FakeSession> session;
        int made = 0, refused = 0;
    };
    auto make = [](std::uint64_t id, const char* address) {
        struct Numbered : FakeSession {
            Numbered(std::uint64_t n, const char* a) : FakeSession(a, n) {}
        };
        return Who{std::make_shared<Numbered>(id, address)};
    };
    std::vector<Who> who = {make(1, "10.0.0.1"), make(2, "10.0.0.1"), make(3, "10.0.0.1"), make(4, "10.0.0.2")};
    // The connections take their turns one after the other, three tries each, so the earlier ones
    // use up the shared allowance first.
    for (auto& w : who) {
        for (int i = 0; i < 3; ++i) {
            auto r = service.Handle(*w.session, "user.userHandler.insert", {{"braveId", "P"}});
            if (r["code"] == 200) ++w.made;
            else if (r["msg"] == "too many new records") ++w.refused;
        }
    }
    // Two each for the first two connections fill their address's four; the third gets none.
    EXPECT_EQ(who[0].made, 2);
    EXPECT_EQ(who[0].refused, 1);
    EXPECT_EQ(who[1].made, 2);
    EXPECT_EQ(who[2].made, 0);
    // This connection has made nothing itself, but its address already has its four, so all three
    // tries are refused.
    EXPECT_EQ(who[2].refused, 3);
    // Another address has an allowance of its own, so here only the connection's limit of two
    // applies.
    EXPECT_EQ(who[3].made, 2);
    // A refused body does not spend the allowance, and reads go on.
    EXPECT_EQ(service.Handle(*who[3].session, "user.userHandler.getTop", {{"limit", 10}})["result"].size(), 6u);
}
