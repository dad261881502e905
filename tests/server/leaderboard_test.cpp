// The leaderboard on the web port: its JSON over plain HTTP, and the page in headless Chromium.
#include <gtest/gtest.h>

#include <filesystem>

#include "server/leaderboard_web.h"
#include "server/web_peer.h"
#include "support/npm_tool.h"

using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

struct LocalSession : pomelo::Session {
    LocalSession() : pomelo::Session(1, "127.0.0.1") {}
    void Push(std::string, const Json&) override {}
    void Kick(std::string) override {}
    void Close() override {}
};

// The game server with its web port and the leaderboard on it; 120 players, "P1" at level 1 up to
// "P120" at level 120, two of them named "Twin".
struct BoardFixture {
    explicit BoardFixture(std::chrono::milliseconds fresh = 100ms) : board(game.service->Records(), fresh) {
        server::WebOptions web;
        front = std::make_unique<server::WebFront>(web, *game.transport);
        board.AddTo(front->Http());
        front->Start();
        for (int level = 1; level <= 120; ++level) {
            server::PlayerRecord r;
            r.braveId = level == 30 || level == 90 ? "Twin" : "P" + std::to_string(level);
            r.histroyLevel = level;
            r.damage = "12345";
            r.resourceANum = "999";
            game.service->AddRecord(r, std::string(64, 'a'));
        }
    }
    ~BoardFixture() { front->Stop(); }
    std::uint16_t Port() const { return front->Port(); }
    std::optional<webpeer::HttpReply> Get(const std::string& path,
                                          const std::vector<std::string>& headers = {},
                                          const std::string& method = "GET") {
        return webpeer::Get(Port(), path, headers, method);
    }

    GameServerFixture game;
    server::LeaderboardWeb board;
    std::unique_ptr<server::WebFront> front;
};

}  // namespace

// The top 100 in rank order with the fields getTop shows and nothing else; cacheable, and a
// client holding the same version is told so without the body.
TEST(LeaderboardJson, TopHundredPublicFieldsOnlyAndCacheable) {
    BoardFixture f;
    auto r = f.Get("/leaderboard/top.json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(r->Header("content-type"), "application/json");
    EXPECT_NE(r->Header("cache-control").find("public, max-age="), std::string::npos);
    auto rows = Json::parse(r->body)["rows"];
    ASSERT_EQ(rows.size(), 100u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto& row = rows[i];
        EXPECT_EQ(row["rownum"], i + 1);
        EXPECT_EQ(row["histroy_level"], 120 - static_cast<int>(i));
        std::vector<std::string> keys;
        for (auto& [k, v] : row.items()) keys.push_back(k);
        EXPECT_EQ(keys, (std::vector<std::string>{"brave_id", "histroy_level", "img_index", "rownum"}));
    }
    EXPECT_EQ(r->body.find("12345"), std::string::npos) << "a private field went out";

    auto tag = r->Header("etag");
    ASSERT_FALSE(tag.empty());
    auto again = f.Get("/leaderboard/top.json", {"If-None-Match: " + tag});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
    EXPECT_EQ(f.Get("/leaderboard/top.json", {}, "POST")->status, 405);
    EXPECT_EQ(f.Get("/leaderboard/nothing")->status, 404);
    EXPECT_EQ(f.Get("/leaderboardx")->status, 404);
}

// A name's rows with their ranks, best first (names are not unique); bad names are refused.
TEST(LeaderboardJson, RankByName) {
    BoardFixture f;
    struct Case {
        std::string query;
        int status;
        std::vector<int> ranks;
    };
    const std::vector<Case> cases = {
        {"name=Twin", 200, {31, 91}},
        {"name=P120", 200, {1}},
        {"name=P%31%32%30", 200, {1}},
        {"name=Nobody", 200, {}},
        {"other=1&name=P119", 200, {2}},
        {"name=", 400, {}},
        {"", 400, {}},
        {"name=%zz", 400, {}},
        {"name=" + std::string(33, 'x'), 400, {}},
    };
    for (auto& c : cases) {
        auto r = f.Get("/leaderboard/rank.json?" + c.query);
        ASSERT_TRUE(r) << c.query;
        EXPECT_EQ(r->status, c.status) << c.query;
        if (c.status != 200) continue;
        std::vector<int> ranks;
        auto answer = Json::parse(r->body);
        for (auto& row : answer["rows"]) ranks.push_back(row["rownum"]);
        EXPECT_EQ(ranks, c.ranks) << c.query;
    }
    // A name of 32 characters that are not ASCII is not too long.
    std::string wide;
    for (int i = 0; i < 32; ++i) wide += "%E6%9E%9C";
    EXPECT_EQ(f.Get("/leaderboard/rank.json?name=" + wide)->status, 200);
}

// The page and its script: cacheable, and run only as the server's own script.
TEST(LeaderboardPage, ServedWithItsPartsAndAPolicy) {
    BoardFixture f;
    for (const char* path : {"/leaderboard", "/leaderboard/leaderboard.js", "/leaderboard/leaderboard.css"}) {
        auto r = f.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 200) << path;
        EXPECT_EQ(r->Header("cache-control"), "public, max-age=3600") << path;
        EXPECT_EQ(f.Get(path, {"If-None-Match: " + r->Header("etag")})->status, 304) << path;
    }
    auto page = f.Get("/leaderboard");
    EXPECT_NE(page->Header("content-security-policy").find("default-src 'self'"), std::string::npos);
    EXPECT_NE(page->body.find("/leaderboard/leaderboard.js"), std::string::npos);
}

// The page in headless Chromium: the top 100, a player's rank found by name, and the list
// refreshed in place when a player climbs, without the page reloading.
TEST(LeaderboardPage, InChromiumShowsTheTopFindsARankAndRefreshes) {
    auto dir = npmtool::Folder("leaderboard-browser");
    if (auto why = npmtool::Install(dir); !why.empty())
        GTEST_SKIP() << "playwright-core could not be installed: " << why;
    char line[4096];

    BoardFixture f;
    // A name that is markup must show as text.
    server::PlayerRecord climber;
    climber.braveId = "<img src=x onerror=alert(1)>";
    climber.histroyLevel = 1;
    auto token = std::string(64, 'c');
    auto id = f.game.service->AddRecord(climber, token);

    auto shot = std::filesystem::temp_directory_path() / "quillast-leaderboard.png";
    std::string cmd = "node '" + (dir / "leaderboard.mjs").string() +
                      "' http://127.0.0.1:" + std::to_string(f.Port()) + " '" + shot.string() + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::map<std::string, Json> said;
    std::string all;
    LocalSession session;
    while (std::fgets(line, sizeof line, p)) {
        std::string s = line;
        all += s;
        auto sp = s.find(' ');
        if (sp == std::string::npos) continue;
        auto key = s.substr(0, sp);
        said[key] = Json::parse(s.substr(sp + 1), nullptr, false);
        // The page is up: the climber rises above everyone.
        if (key == "waiting")
            f.game.service->Handle(session, "user.userHandler.updateHistroyLevel",
                                   {{"id", std::to_string(id)}, {"token", token}, {"histroyLevel", 150}});
    }
    int status = ::pclose(p);
    if (said.contains("skip")) GTEST_SKIP() << said["skip"];
    ASSERT_EQ(status, 0) << all;
    EXPECT_EQ(said["top"]["count"], 100) << all;
    EXPECT_EQ(said["top"]["first"], (Json{"1", "P120", "120"})) << all;
    EXPECT_EQ(said["top"]["last"], (Json{"100", "P21", "21"})) << all;
    EXPECT_EQ(said["mine"], "Twin: rank 31, level 90; Twin: rank 91, level 30") << all;
    EXPECT_EQ(said["found"], 2) << all << " (the rows of the name found are marked)";
    EXPECT_EQ(said["refreshed"]["first"], (Json{"1", climber.braveId, "150"})) << all;
    EXPECT_EQ(said["refreshed"]["images"], 0) << all << " (a name became markup)";
    EXPECT_EQ(said["refreshed"]["reloaded"], false) << all;
}
