/*
 * Runs the main scene headless against a game server started in the test, then draws the filled
 * leaderboard offscreen and measures its text. Records go into the server first, the player's id
 * and token into the preferences next, and only then is the scene loaded and the panel opened.
 * Once the replies have arrived, one drawn frame supplies the label bounds to check.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "app/register_all.h"
#include "core/keys.h"
#include "online/pomelo_manager.h"
#include "online/server_host.h"
#include "platform/engine.h"
#include "platform/headless.h"
#include "platform/prefs.h"
#include "sdl/scene_renderer.h"
#include "sdl/video.h"
#include "server/fixture.h"
#include "support/network_frames.h"

using namespace std::chrono_literals;

namespace {

// The leaderboard as the player sees it in the real battle scene, filled by our server.
TEST(LeaderboardOnScreen, RowsAndOwnRankFitTheirPlates) {
    sdl::Offscreen target(720, 1280);
    ASSERT_TRUE(target.ok()) << SDL_GetError();
    sdl::FontSet fonts;
    ASSERT_EQ(fonts.Open(sdl::FontSet::Paths{}), "");

    GameServerFixture server(GameServerFixture::Defaults());
    ServerHost::ip = "127.0.0.1";
    ServerHost::ports = {server.Port(), server.Port(), server.Port()};
    // The connection and the ports go back however the test ends.
    struct Restore {
        // Locals are destroyed in reverse order, so this runs before the server fixture goes and
        // the connection closes while the server still exists.
        ~Restore() {
            PomeloManager::Instance().Close();
            ServerHost::ports = {4050, 4051, 4052};
        }
    } restore;
    // A long name, a full-width one and a six-digit level.
    const std::string longest = "Sir Pineapple IV";
    const std::string token(64, 'c');
    auto add = [&](const std::string& name, int level, int img, const std::string& t) {
        server::PlayerRecord r;
        r.braveId = name;
        r.histroyLevel = level;
        r.imgIndex = img;
        return server.service->AddRecord(r, t);
    };
    add(longest, 999'999, 1, std::string(64, 'e'));
    add("果汁大王果汁大王", 888'888, 7, std::string(64, 'e'));
    for (int i = 0; i < 9; ++i) add("Player" + std::to_string(i), 500 - i, i, std::string(64, 'e'));
    // Eleven records are ahead of this one (the two above and levels 500 down to 492), so level 3
    // must come out as rank 12.
    auto me = add(longest, 3, 2, token);

    platform::HeadlessDriver d({.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); }});
    auto& prefs = d.engine().prefs();
    // Set before the scene loads, so that code running at load already finds this player.
    prefs.SetString(keys::kPlayID, std::to_string(me));
    prefs.SetString(keys::kPlayToken, token);
    d.LoadScene("main");
    d.RunSeconds(1);
    ASSERT_TRUE(d.PressButton("Canvas/GameRange/rangeButton"));
    const std::string bg = "Canvas/GameRange/gameRangePanel/bg/";
    ASSERT_TRUE(RunFramesUntil(d, [&] {
        return d.LabelText(bg + "hero/rank") != "" && d.LabelText(bg + "row9/playName") != "";
    })) << "the replies never filled the panel";
    EXPECT_EQ(d.LabelText(bg + "row0/playName"), longest);
    EXPECT_EQ(d.LabelText(bg + "row0/levelBg/levelName"), "999999");
    EXPECT_EQ(d.LabelText(bg + "hero/rank"), "12");

    sdl::SceneRenderer renderer(target.renderer(), d.engine().resources(), fonts, target.surface());
    renderer.RecordLabels(true);
    renderer.Draw(d.engine(), target.viewport());
    SDL_RenderFlush(target.renderer());
    if (const char* dir = std::getenv("QUILLAST_TEST_PNG_DIR"))
        target.SavePng(std::string(dir) + "/leaderboard.png");

    int checked = 0;
    for (const auto& l : renderer.labels()) {
        if (l.path.find("gameRangePanel") == std::string::npos) continue;
        ++checked;
        // Each text stays on one line inside its own label, clear of its neighbours and plate.
        EXPECT_GE(l.bounds.x, l.rect.x - 0.5f) << l.path << " \"" << l.text << "\"";
        // The half unit absorbs rounding: a label from 100 to 150 lets its text reach 150.5, not
        // 151.
        EXPECT_LE(l.bounds.x + l.bounds.w, l.rect.x + l.rect.w + 0.5f) << l.path << " \"" << l.text << "\"";
        EXPECT_GE(l.bounds.y, l.rect.y - 0.5f) << l.path << " \"" << l.text << "\"";
        EXPECT_LE(l.bounds.y + l.bounds.h, l.rect.y + l.rect.h + 0.5f) << l.path << " \"" << l.text << "\"";
    }
    // 1 + 30 + 3 is 34; the count also keeps the test from passing when no label was recorded and
    // the loop checked nothing.
    EXPECT_GE(checked, 1 + 10 * 3 + 3) << "title, ten rows of rank, name and level, and the own row";
}

}  // namespace
