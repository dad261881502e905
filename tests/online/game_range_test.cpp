/*
 * Drives the leaderboard panel headless against a local game server and checks what its labels and
 * pictures show after button presses and replies. The fixture builds a temporary asset root,
 * starts the server, points ServerHost at its port, loads a scene holding just the panel's prefab
 * and opens the connection. Tests seed player records through the server's service in this process
 * and the player's own state through the engine's preferences. Replies come in over the network,
 * so those tests run frames until a label changes; two others hand a ready-made reply straight to
 * the panel. PomeloManager and ServerHost are shared by the whole process, so each test closes the
 * one and restores the other's ports.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/keys.h"
#include "online/game_range.h"
#include "online/pomelo_manager.h"
#include "online/record_bodies.h"
#include "online/register.h"
#include "online/server_host.h"
#include "platform/engine.h"
#include "platform/headless.h"
#include "platform/prefs.h"
#include "server/fixture.h"
#include "server/sha256.h"
#include "support/network_frames.h"

using namespace std::chrono_literals;

namespace {

// The real leaderboard prefab inside a bare canvas, driven headless against our server.
class GameRangePanel : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name together keep tests that run at the same time in
        // separate processes out of each other's directory.
        root = std::filesystem::temp_directory_path() /
               ("quillast-range-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root / "scenes");
        std::filesystem::path assets = QUILLAST_ASSETS_DIR;
        // Prefabs and sprites are linked, not copied. Removing the root in TearDown deletes the
        // links and leaves the real assets alone.
        std::filesystem::create_directory_symlink(assets / "scenes" / "prefabs", root / "scenes" / "prefabs");
        std::filesystem::create_directory_symlink(assets / "sprites", root / "sprites");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before LoadScene reads it below.
        std::ofstream(root / "scenes" / "range_test.json") << R"({"nodes": [
            {"name": "Canvas", "components": {"Canvas": {}},
             "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
             "children": [{"name": "GameRange", "prefab": "range"}]}]})";

        auto o = GameServerFixture::Defaults();
        server = std::make_unique<GameServerFixture>(o);
        ServerHost::ip = "127.0.0.1";
        // All three entries name the same port, so whichever one the client picks leads to this
        // server.
        ServerHost::ports = {server->Port(), server->Port(), server->Port()};

        platform::HeadlessDriver::Options d;
        d.assetsRoot = root;
        d.registerTypes = [](platform::Registry& r) { RegisterOnline(r); };
        driver = std::make_unique<platform::HeadlessDriver>(std::move(d));
        driver->LoadScene("range_test");
        // The connection is opened after the driver is made, because the driver's dispatcher is
        // what carries replies into the frames.
        PomeloManager::Instance().Init();
    }
    void TearDown() override {
        // The connection is closed while the driver and the server still exist, and the asset
        // directory goes last, once the driver that read from it is gone.
        PomeloManager::Instance().Close();
        driver.reset();
        server.reset();
        ServerHost::ports = {4050, 4051, 4052};
        std::filesystem::remove_all(root);
    }

    // Adds a record without a network round trip and returns its id, which a test can save as the
    // player's own. A test whose client is to renew the record passes here the same token it saves
    // in the preferences; the default of 64 'e's is for the other players.
    std::int64_t AddPlayer(const std::string& name, int level, int img,
                           const std::string& token = std::string(64, 'e')) {
        server::PlayerRecord r;
        r.braveId = name;
        r.histroyLevel = level;
        r.imgIndex = img;
        return server->service->AddRecord(r, token);
    }

    // Waiting means running frames, not sleeping, since it is a frame that hands a reply to the
    // panel.
    bool RunUntil(const std::function<bool()>& done) { return RunFramesUntil(*driver, done); }

    // Takes a path below the panel's background: "hero/rank" reads
    // "Canvas/GameRange/gameRangePanel/bg/hero/rank".
    std::string Label(const std::string& path) {
        return driver->LabelText("Canvas/GameRange/gameRangePanel/bg/" + path);
    }
    std::string Sprite(const std::string& path) {
        return driver->Get("Canvas/GameRange/gameRangePanel/bg/" + path).Get<platform::Image>()->sprite;
    }
    GameRange& Range() { return *driver->Get("Canvas/GameRange").GetBehaviour<GameRange>(); }

    std::filesystem::path root;
    std::unique_ptr<GameServerFixture> server;
    std::unique_ptr<platform::HeadlessDriver> driver;
};

}  // namespace

// Our stored level of 1 would rank third, behind Cat at 90 and Dan at 20. Rank 2 can therefore
// show only after the renewal with level 50 has reached the server, which proves that the panel
// renews before it asks for the rank.
TEST_F(GameRangePanel, OpeningRenewsTheRecordAndShowsOwnRankAndTopRows) {
    const std::string token(64, 'a');
    AddPlayer("Cat", 90, 5);
    auto me = AddPlayer("Me", 1, 3, token);
    AddPlayer("Dan", 20, 99);  // no such head picture
    auto& prefs = driver->engine().prefs();
    prefs.SetString(keys::kPlayID, std::to_string(me));
    prefs.SetString(keys::kPlayToken, token);
    prefs.SetInt(keys::kMaxLevelNum, 50);
    // The lvNum of 9 is what the server must hold as the record's grade at the end of the test.
    prefs.SetString(keys::kHeroInfor, R"({"lvNum":9,"damageNum":77})");
    // A row the three-row reply does not reach keeps what it showed.
    driver->Get("Canvas/GameRange/gameRangePanel/bg/row3/playName").Get<platform::Text>()->text = "older";

    EXPECT_FALSE(driver->IsActive("Canvas/GameRange/gameRangePanel"));
    ASSERT_TRUE(driver->PressButton("Canvas/GameRange/rangeButton"));
    EXPECT_TRUE(driver->IsActive("Canvas/GameRange/gameRangePanel"));

    // The renewed record (level 50) puts us second, behind Cat.
    ASSERT_TRUE(RunUntil([&] { return Label("hero/rank") == "2" && Label("row1/playName") == "Me"; }))
        << "rank " << Label("hero/rank") << " row1 " << Label("row1/playName");
    EXPECT_EQ(Label("hero/name"), "Me");
    EXPECT_EQ(Label("hero/levelBg/levelName"), "50");
    EXPECT_EQ(Sprite("hero/headImage"), "伙伴头像/3");
    EXPECT_EQ(Label("row0/playName"), "Cat");
    EXPECT_EQ(Label("row0/levelBg/levelName"), "90");
    EXPECT_EQ(Sprite("row0/headImage"), "伙伴头像/5");
    EXPECT_EQ(Label("row2/playName"), "Dan");
    // Dan's index 99 has no picture, so the sprite is empty and the image's alpha drops to 0,
    // while Cat's image with a picture keeps alpha 1.
    EXPECT_EQ(Sprite("row2/headImage"), "");
    EXPECT_EQ(
        driver->Get("Canvas/GameRange/gameRangePanel/bg/row2/headImage").Get<platform::Image>()->color.a, 0);
    EXPECT_EQ(
        driver->Get("Canvas/GameRange/gameRangePanel/bg/row0/headImage").Get<platform::Image>()->color.a, 1);
    EXPECT_EQ(Label("row3/playName"), "older");
    // The storage is read directly here, past the service, so the service is flushed first.
    server->service->Flush();
    EXPECT_EQ(server->storage->Get(me)->grade, 9);

    ASSERT_TRUE(driver->PressButton("Canvas/GameRange/gameRangePanel/bg/close"));
    EXPECT_FALSE(driver->IsActive("Canvas/GameRange/gameRangePanel"));
}

// Without a guard a second opening would append the ten rows again and leave twenty entries. The
// pointer comparison also rules out that the list was emptied and filled anew with other widgets.
TEST_F(GameRangePanel, RowWidgetsAreCollectedOnce) {
    auto& range = Range();
    EXPECT_TRUE(range.playImages.empty());
    range.RangePanelOpen();
    ASSERT_EQ(range.playImages.size(), 10u);
    auto* first = range.playNames[0];
    range.RangePanelOpen();
    EXPECT_EQ(range.playImages.size(), 10u);
    EXPECT_EQ(range.playNames[0], first);
}

// Neither an id nor a name is saved, so opening the board must leave the storage as it was: one
// record, still at level 4.
TEST_F(GameRangePanel, WithoutARecordNothingIsRenewedAndTheTopStillShows) {
    AddPlayer("Solo", 4, 1);
    ASSERT_TRUE(driver->PressButton("Canvas/GameRange/rangeButton"));
    ASSERT_TRUE(RunUntil([&] { return Label("row0/playName") == "Solo"; }));
    // The own-rank request went out with an empty id; its refusal leaves the labels alone.
    EXPECT_EQ(Label("hero/rank"), "");
    // The blanks say why: no record of ours, nobody below the one player.
    ASSERT_TRUE(RunUntil([&] { return Label("row1/emptyNote") == GameRange::kNoPlayer; }));
    EXPECT_EQ(Label("hero/note"), GameRange::kNoRecord);
    EXPECT_EQ(Label("row0/emptyNote"), "");
    EXPECT_EQ(Label("row9/emptyNote"), GameRange::kNoPlayer);
    server->service->Flush();
    EXPECT_EQ(server->storage->Top(10).size(), 1u);
    EXPECT_EQ(server->storage->Top(10)[0].histroyLevel, 4);
}

TEST_F(GameRangePanel, ANamedPlayerWithoutARecordGetsOneWhenTheBoardOpens) {
    // The name was confirmed while the server could not be reached: no "playID" was saved.
    auto& prefs = driver->engine().prefs();
    prefs.SetString(keys::kPlayName, "Late");
    prefs.SetInt(keys::kMaxLevelNum, 12);
    AddPlayer("Solo", 40, 1);
    ASSERT_TRUE(driver->PressButton("Canvas/GameRange/rangeButton"));
    ASSERT_TRUE(RunUntil([&] { return Label("hero/name") == "Late"; })) << Label("hero/note");
    EXPECT_EQ(Label("hero/rank"), "2");
    EXPECT_EQ(Label("hero/levelBg/levelName"), "12");
    EXPECT_EQ(Label("hero/note"), "");
    // Asserted, not just expected, because the id read next is what the second opening is compared
    // with.
    ASSERT_TRUE(prefs.HasKey(keys::kPlayID));
    const std::string id = prefs.GetString(keys::kPlayID);
    EXPECT_FALSE(prefs.GetString(keys::kPlayToken).empty());

    // Opened again, the record is renewed, not made twice.
    ASSERT_TRUE(driver->PressButton("Canvas/GameRange/gameRangePanel/bg/close"));
    ASSERT_TRUE(driver->PressButton("Canvas/GameRange/rangeButton"));
    ASSERT_TRUE(RunUntil([&] { return Label("row1/playName") == "Late"; }));
    server->service->Flush();
    // Solo and Late make two records; a third, or a changed id, would mean that reopening had
    // registered the player again.
    EXPECT_EQ(server->storage->Top(10).size(), 2u);
    EXPECT_EQ(prefs.GetString(keys::kPlayID), id);
}

TEST_F(GameRangePanel, WithoutTheServerTheBlanksSaySo) {
    // An id is saved so that the panel cannot put the blank row down to a missing record.
    driver->engine().prefs().SetString(keys::kPlayID, "7");
    // The old connection is closed before the server goes, and Init then makes a fresh attempt
    // that finds no listener on the port.
    PomeloManager::Instance().Close();
    server.reset();  // nothing listens on that port any more
    PomeloManager::Instance().Init();
    ASSERT_TRUE(driver->PressButton("Canvas/GameRange/rangeButton"));
    // Until the connection has failed the row is not judged; a slow machine may see it fail
    // within the press's own frame. Either way it never claims the player has no record.
    const std::string atPress = Label("hero/note");
    EXPECT_TRUE(atPress.empty() || atPress == GameRange::kUnreachable) << atPress;
    ASSERT_TRUE(RunUntil([&] { return Label("hero/note") == GameRange::kUnreachable; }));
    EXPECT_EQ(Label("row0/emptyNote"), GameRange::kUnreachable);
    EXPECT_EQ(Label("row1/emptyNote"), "") << "one line says it";
    EXPECT_EQ(Label("hero/name"), "");
}

// The reply is built in memory, so no frame or server decides the result. The numbers arrive as
// JSON integers and must come out as text: rownum 42 as "42", img_index 5 as the end of the
// sprite's name.
TEST_F(GameRangePanel, OwnRankReplyShowsEachValueAsText) {
    auto& range = Range();
    range.RangePanelRead();
    range.ShowOwnRank(RequestData(nlohmann::json{
        {"code", 200},
        {"result", {{"rownum", 42}, {"brave_id", "Zed"}, {"histroy_level", 7}, {"img_index", 5}}}}));
    EXPECT_EQ(Label("hero/rank"), "42");
    EXPECT_EQ(Label("hero/name"), "Zed");
    EXPECT_EQ(Label("hero/levelBg/levelName"), "7");
    EXPECT_EQ(Sprite("hero/headImage"), "伙伴头像/5");
}

TEST_F(GameRangePanel, TopReplyLongerThanThePanelFillsEveryRowAndNoMore) {
    auto& range = Range();
    range.RangePanelRead();
    nlohmann::json rows = nlohmann::json::array();
    // Twelve rows go to a panel of ten. Row 9 is the last with widgets and shows level 100 - 9 =
    // 91; rows 10 and 11 must be dropped, not written past the end of the widget lists.
    for (int i = 0; i < 12; ++i)
        rows.push_back({{"brave_id", "P" + std::to_string(i)}, {"histroy_level", 100 - i}, {"img_index", i}});
    range.ShowTop(RequestData(nlohmann::json{{"code", 200}, {"result", rows}}));
    EXPECT_EQ(Label("row0/playName"), "P0");
    EXPECT_EQ(Label("row9/playName"), "P9");
    EXPECT_EQ(Label("row9/levelBg/levelName"), "91");
    EXPECT_EQ(Sprite("row9/headImage"), "伙伴头像/9");
}
