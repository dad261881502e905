#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/register_all.h"
#include "battle/fall_gold.h"
#include "battle/game_manager.h"
#include "game/drag_attack.h"
#include "platform/camera.h"
#include "platform/components.h"
#include "platform/engine.h"
#include "platform/headless.h"
#include "platform/layout.h"
#include "platform/scene.h"
#include "sdl/scene_renderer.h"
#include "sdl/video.h"

namespace {

// The canvas offscreen at reference size: one output pixel per canvas pixel.
class RenderFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(target_.ok()) << SDL_GetError();
        ASSERT_EQ(fonts_.Open(sdl::FontSet::Paths{}), "");
    }
    // direct: composite on the CPU into the surface (the offscreen path); else through SDL.
    void Render(platform::Engine& e, bool direct = true) {
        renderer_ = std::make_unique<sdl::SceneRenderer>(target_.renderer(), e.resources(), fonts_,
                                                         direct ? target_.surface() : nullptr);
        renderer_->RecordLabels(true);
        renderer_->Draw(e, target_.viewport());
        SDL_RenderFlush(target_.renderer());
        // To look at what the tests draw: QUILLAST_TEST_PNG_DIR=/tmp/x ctest -R Render
        if (const char* dir = std::getenv("QUILLAST_TEST_PNG_DIR")) {
            auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            target_.SavePng(std::string(dir) + "/" + info->name() + ".png");
        }
    }
    Uint32 Pixel(int x, int y) const {
        SDL_Surface* s = target_.surface();
        return static_cast<const Uint32*>(s->pixels)[y * s->pitch / 4 + x] & 0xffffffu;
    }
    // The frame as drawn, to compare with a later drawing.
    std::vector<Uint32> Snapshot() const {
        std::vector<Uint32> out;
        out.reserve(720 * 1280);
        for (int y = 0; y < 1280; ++y)
            for (int x = 0; x < 720; ++x) out.push_back(Pixel(x, y));
        return out;
    }
    // Whether the pixel differs from before by more than a blending step in some channel.
    bool Changed(const std::vector<Uint32>& before, int x, int y) const {
        const Uint32 a = before[static_cast<std::size_t>(y) * 720 + x], b = Pixel(x, y);
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > 24)
                return true;
        return false;
    }
    // The share of the rect's pixels (clipped to the canvas) that changed since before.
    double ChangedShare(const std::vector<Uint32>& before, const platform::CanvasRect& r) const {
        int changed = 0, all = 0;
        for (int y = std::max(0, static_cast<int>(r.y)); y < std::min(1280, static_cast<int>(r.y + r.h)); ++y)
            for (int x = std::max(0, static_cast<int>(r.x)); x < std::min(720, static_cast<int>(r.x + r.w));
                 ++x) {
                ++all;
                changed += Changed(before, x, y);
            }
        return all ? static_cast<double>(changed) / all : 0;
    }
    // The node lies on the canvas and draws in its own rect: hiding it changes at least minShare
    // of the rect and nothing more than a rim or shadow away from it.
    void ExpectDrawnInItsRect(platform::HeadlessDriver& d, const std::string& path, double minShare,
                              bool direct = true) {
        SCOPED_TRACE(path);
        platform::Node& node = d.Get(path);
        ASSERT_TRUE(node.activeInHierarchy());
        const platform::CanvasRect r = platform::ComputeCanvasRect(node);
        EXPECT_GE(r.x, -0.5f);
        EXPECT_GE(r.y, -0.5f);
        EXPECT_LE(r.x + r.w, 720.5f);
        EXPECT_LE(r.y + r.h, 1280.5f);
        Render(d.engine(), direct);
        const std::vector<Uint32> shown = Snapshot();
        node.SetActive(false);
        Render(d.engine(), direct);
        node.SetActive(true);
        // Its children may stand out of its rect; a rim or shadow may spill a little past a rect.
        constexpr float kSpill = 12;
        std::vector<platform::CanvasRect> near;
        std::vector<const platform::Node*> open = {&node};
        while (!open.empty()) {
            const platform::Node* n = open.back();
            open.pop_back();
            if (n->hasRect()) {
                const platform::CanvasRect c = platform::ComputeCanvasRect(*n);
                near.push_back({c.x - kSpill, c.y - kSpill, c.w + 2 * kSpill, c.h + 2 * kSpill});
            }
            for (const platform::Node* child : n->children())
                if (child->activeSelf()) open.push_back(child);
        }
        int away = 0;
        for (int y = 0; y < 1280; ++y)
            for (int x = 0; x < 720; ++x) {
                const platform::Vec2 p{static_cast<float>(x), static_cast<float>(y)};
                if (std::none_of(near.begin(), near.end(), [&](const auto& c) { return c.Contains(p); }))
                    away += Changed(shown, x, y);
            }
        const double inside = ChangedShare(shown, r);
        EXPECT_GE(inside, minShare) << "hardly anything of it is drawn in its rect";
        EXPECT_EQ(away, 0) << "pixels away from its rect changed with it";
    }
    void ExpectLabelsOnCanvas() const {
        for (const auto& l : renderer_->labels()) {
            EXPECT_GE(l.bounds.x, -0.5f) << l.path << " \"" << l.text << "\"";
            EXPECT_GE(l.bounds.y, -0.5f) << l.path << " \"" << l.text << "\"";
            EXPECT_LE(l.bounds.x + l.bounds.w, 720.5f) << l.path << " \"" << l.text << "\"";
            EXPECT_LE(l.bounds.y + l.bounds.h, 1280.5f) << l.path << " \"" << l.text << "\"";
        }
    }
    // The real battle scene with every game type registered, just loaded.
    platform::HeadlessDriver& Battle() {
        driver_ = std::make_unique<platform::HeadlessDriver>(platform::HeadlessDriver::Options{
            .registerTypes = [](platform::Registry& r) { app::RegisterAll(r); }});
        driver_->LoadScene("main");
        return *driver_;
    }
    sdl::Offscreen target_{720, 1280};
    sdl::FontSet fonts_;
    std::unique_ptr<platform::HeadlessDriver> driver_;  // before the renderer, which reads its resources
    std::unique_ptr<sdl::SceneRenderer> renderer_;
};

const char* kSmallScene = R"({
  "nodes": [
    { "name": "Main Camera", "components": { "Camera": {} } },
    { "name": "fruit", "transform": { "pos": [0, 1] },
      "components": { "SpriteRenderer": { "sprite": "fruits/apple", "size": [3, 3] } } },
    { "name": "Canvas", "components": { "Canvas": { "sortingOrder": 1 } },
      "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0] },
      "children": [
        { "name": "bar", "rect": { "anchor": [0, 1], "pivot": [0, 1], "pos": [0, 0], "size": [400, 40] },
          "components": { "Image": { "color": "#20C040", "fillMethod": "horizontal", "fillAmount": 0.5 } } },
        { "name": "mask", "rect": { "anchor": [0, 0], "pivot": [0, 0], "pos": [0, 0], "size": [200, 200] },
          "components": { "Image": { "color": "#FF0000", "fillMethod": "radial", "fillAmount": 0.25 } } },
        { "name": "level", "rect": { "anchor": [0.5, 0.5], "pos": [0, -300], "size": [600, 80] },
          "components": { "Text": { "text": "LV.12 MAX！ 05：09", "fontSize": 40, "color": "#FFFFFF" } } },
        { "name": "hidden", "active": false, "rect": { "size": [720, 1280] },
          "components": { "Image": { "color": "#0000FF" } } },
        { "name": "clip", "rect": { "anchor": [1, 0.5], "pivot": [1, 0.5], "size": [200, 100] },
          "components": { "ScrollView": { "content": "content" }, "Image": { "color": "#303030" } },
          "children": [ { "name": "content", "rect": { "size": [200, 600] },
                          "components": { "Image": { "color": "#FFFF00" } } } ] }
      ] }
  ]
})";

class SmallScene : public RenderFixture, public ::testing::WithParamInterface<bool> {};

// The same pixels whether SDL or the CPU loops draw them.
TEST_P(SmallScene, DrawsWhatItSays) {
    platform::HeadlessDriver d;
    d.engine().scenes().LoadSceneFromJson(nlohmann::json::parse(kSmallScene), "small");
    d.RunFrames(2);
    Render(d.engine(), GetParam());
    // The bar is half filled from the left; the hidden full-screen panel is not drawn.
    EXPECT_EQ(Pixel(100, 20), 0x20C040u);
    EXPECT_NE(Pixel(300, 20), 0x20C040u);
    EXPECT_NE(Pixel(360, 640), 0x0000FFu);
    // The radial mask covers its top-right quarter only (from the top, clockwise).
    EXPECT_EQ(Pixel(150, 1280 - 150), 0xFF0000u);
    EXPECT_NE(Pixel(50, 1280 - 150), 0xFF0000u);
    // The scroll view clips its tall content to its own rect.
    EXPECT_EQ(Pixel(620, 640), 0xFFFF00u);
    EXPECT_NE(Pixel(620, 640 - 120), 0xFFFF00u);
    // The fruit sprite is drawn around its world position (0, 1): canvas (360, 540).
    EXPECT_NE(Pixel(360, 540), Pixel(5, 640));
    ASSERT_EQ(renderer_->labels().size(), 1u);
    EXPECT_EQ(renderer_->labels()[0].text, "LV.12 MAX！ 05：09");
    ExpectLabelsOnCanvas();
    // The half-filled bar and the label draw inside their own rects.
    ExpectDrawnInItsRect(d, "Canvas/bar", 0.45, GetParam());
    ExpectDrawnInItsRect(d, "Canvas/level", 0.03, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Paths, SmallScene, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Direct" : "ThroughSdl";
                         });

TEST_F(RenderFixture, StringsAreRenderedOnceAcrossFrames) {
    platform::HeadlessDriver d;
    d.engine().scenes().LoadSceneFromJson(nlohmann::json::parse(kSmallScene), "small");
    d.RunFrames(1);
    sdl::SceneRenderer r(target_.renderer(), d.engine().resources(), fonts_, target_.surface());
    for (int i = 0; i < 30; ++i) {
        d.RunFrames(1);
        r.Draw(d.engine(), target_.viewport());
    }
    EXPECT_EQ(r.texts().renders(), 1u);
    EXPECT_LE(r.sprites().rasters(), 2u);
}

// The real battle screen, after the loading scene hands over to it. Each piece of the interface
// lies on the canvas and is drawn in its own rect: hiding it changes much of that rect and
// nothing away from it.
TEST_F(RenderFixture, BattleScreenIsDrawnOnTheCanvas) {
    auto& d = Battle();
    d.RunSeconds(2);
    Render(d.engine());
    EXPECT_GT(renderer_->stats().labels, 0);
    EXPECT_GT(renderer_->stats().sprites, 5);
    ExpectLabelsOnCanvas();
    // How much of each rect its own pictures cover at least (rounded ends and gaps let the
    // world show through).
    const std::pair<const char*, double> pieces[] = {
        {"Canvas/topBar", 0.6},     {"Canvas/levelStrip", 0.6},   {"Canvas/namePlate", 0.6},
        {"Canvas/hpFrame", 0.6},    {"Canvas/fruitCounter", 0.6}, {"Canvas/dpsPanel", 0.6},
        {"Canvas/dragToggle", 0.6}, {"Canvas/tabBar", 0.6},       {"Canvas/GameRange/rangeButton", 0.3}};
    for (const auto& [path, share] : pieces) ExpectDrawnInItsRect(d, path, share);
}

// The hero panel slides up over the battle: its labels must be on the canvas too.
TEST_F(RenderFixture, HeroPanelIsDrawnOnTheCanvas) {
    auto& d = Battle();
    d.RunSeconds(1);
    ASSERT_TRUE(d.PressButton("Canvas/tabBar/heroTab"));
    d.RunSeconds(1.5);
    Render(d.engine());
    EXPECT_GT(renderer_->stats().labels, 10);
    ExpectLabelsOnCanvas();
    ExpectDrawnInItsRect(d, "Canvas/heroPanel", 0.6);
}

// Juice coins fly over the counters, the strip and the bars on their way to the juice counter,
// but an open panel covers them like the rest of the battle.
TEST_F(RenderFixture, CoinsDrawOverTheBarsAndUnderAnOpenPanel) {
    auto& d = Battle();
    d.RunSeconds(1);
    ASSERT_TRUE(d.PressButton("Canvas/tabBar/heroTab"));
    auto* gm = d.engine().scenes().FindBehaviour<GameManager>();
    ASSERT_NE(gm, nullptr);
    gm->GameInforControl(gm->fruitHp * 2 + 1, false);  // the fruit dies and spills its coins
    d.RunSeconds(1);
    // On their way to the counter (a spilled coin rises behind the fruit until it lands).
    for (FallGold* coin : d.engine().scenes().FindBehaviours<FallGold>()) coin->FlyToImage();
    d.RunSeconds(0.2);
    std::vector<platform::DrawItem> items;
    platform::CollectDrawList(d.engine().scenes(), items);
    auto first = [&](auto pred) {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (pred(*items[i].node)) return static_cast<long>(i);
        return -1L;
    };
    long coin = first([](platform::Node& n) { return n.GetBehaviour<FallGold>() != nullptr; });
    long bar = first([&](platform::Node& n) { return &n == &d.Get("Canvas/topBar"); });
    long hp = first([&](platform::Node& n) { return &n == &d.Get("Canvas/hpFrame"); });
    long panel = first([&](platform::Node& n) { return &n == &d.Get("Canvas/heroPanel"); });
    ASSERT_GE(coin, 0) << "no coin on screen";
    ASSERT_GE(bar, 0);
    ASSERT_GE(panel, 0) << "the hero panel is not drawn";
    EXPECT_LT(bar, coin);
    EXPECT_LT(hp, coin);
    EXPECT_LT(coin, panel);
}

// While the boss is fought its countdown fills the bar; once it has escaped the empty bar says so,
// and that line sits inside the bar.
TEST_F(RenderFixture, EscapedBossLeavesItsLineInTheEmptyBar) {
    auto& d = Battle();
    d.RunSeconds(1);
    const std::string hint = "Canvas/bossPanel/challengeButton/escapedHint";
    ASSERT_NE(d.Find(hint), nullptr);
    auto* gm = d.engine().scenes().FindBehaviour<GameManager>();
    ASSERT_NE(gm, nullptr);
    gm->killFruitNum = 9;
    gm->GameInforControl(gm->fruitHp * 2 + 1, false);  // the tenth fruit: the boss comes
    ASSERT_TRUE(d.RunUntil([&] { return gm->bossState == 1 && !gm->isChange; }, 3));
    Render(d.engine());
    for (const auto& l : renderer_->labels()) EXPECT_NE(l.path, hint) << "shown during the fight";
    ASSERT_TRUE(d.RunUntil([&] { return gm->bossState == 2; }, 35));
    d.RunSeconds(0.5);
    Render(d.engine());
    platform::CanvasRect bar = platform::ComputeCanvasRect(d.Get("Canvas/bossPanel/timeFrame"));
    int seen = 0;
    for (const auto& l : renderer_->labels()) {
        if (l.path != hint) continue;
        ++seen;
        EXPECT_GE(l.bounds.x, bar.x);
        EXPECT_LE(l.bounds.x + l.bounds.w, bar.x + bar.w);
        EXPECT_GE(l.bounds.y, bar.y - 2);
        EXPECT_LE(l.bounds.y + l.bounds.h, bar.y + bar.h + 2);
    }
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(d.IsActive("Canvas/bossPanel/timeFrame/timeFill"));
    // Alone in the bar: the countdown's last "0 s" is gone.
    const auto* line = &*std::find_if(renderer_->labels().begin(), renderer_->labels().end(),
                                      [&](const auto& l) { return l.path == hint; });
    for (const auto& l : renderer_->labels()) {
        if (&l == line) continue;
        bool apart = l.bounds.x >= line->bounds.x + line->bounds.w || line->bounds.x >= l.bounds.x + l.bounds.w ||
                     l.bounds.y >= line->bounds.y + line->bounds.h || line->bounds.y >= l.bounds.y + l.bounds.h;
        EXPECT_TRUE(apart) << l.path << " \"" << l.text << "\" runs into the line";
    }
}

// The level strip's numbers sit inside the strip, each under its own picture and clear of the
// strip's rounded ends.
TEST_F(RenderFixture, LevelNumbersSitInsideTheStrip) {
    auto& d = Battle();
    d.RunSeconds(1);
    Render(d.engine());
    const std::string panel = "Canvas/levelStrip/view/levelPanel/level";
    ASSERT_NE(d.Find(panel + "0/num"), nullptr);
    platform::CanvasRect strip = platform::ComputeCanvasRect(d.Get("Canvas/levelStrip"));
    // The strip's ends are half circles of its height.
    const float cap = strip.h / 2;
    int seen = 0;
    for (int k = 0; k < 4; ++k) {
        std::string path = panel + std::to_string(k) + "/num";
        platform::CanvasRect pic = platform::ComputeCanvasRect(d.Get(panel + std::to_string(k)));
        for (const auto& l : renderer_->labels()) {
            if (l.path != path) continue;
            ++seen;
            SCOPED_TRACE(path + " \"" + l.text + "\"");
            EXPECT_GE(l.bounds.y, strip.y);
            EXPECT_LE(l.bounds.y + l.bounds.h, strip.y + strip.h * 0.92f) << "on the strip's bottom edge";
            EXPECT_GE(l.bounds.x, strip.x + cap * 0.5f);
            EXPECT_LE(l.bounds.x + l.bounds.w, strip.x + strip.w - cap * 0.5f) << "into the right end";
            EXPECT_GE(l.bounds.x, pic.x);
            EXPECT_LE(l.bounds.x + l.bounds.w, pic.x + pic.w);
        }
    }
    EXPECT_EQ(seen, 3) << "three numbers: at level 1 the slot before it is blank";
}

// A label with a rim keeps its glyphs where the same label without one has them, for each
// alignment; the rim spills around them and the drop shadow below.
TEST_F(RenderFixture, OutlinedLabelKeepsItsGlyphsInPlace) {
    nlohmann::json doc = nlohmann::json::parse(R"({ "nodes": [
      { "name": "Main Camera", "components": { "Camera": {} } },
      { "name": "Canvas", "components": { "Canvas": {} },
        "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0] }, "children": [] } ] })");
    const char* aligns[] = {"topLeft", "center", "bottomRight"};
    for (int k = 0; k < 3; ++k)
        for (int o : {0, 4}) {
            nlohmann::json label = {{"name", std::string("l") + std::to_string(k) + "_" + std::to_string(o)},
                                    {"rect",
                                     {{"anchor", {0, 1}},
                                      {"pivot", {0, 1}},
                                      {"pos", {40, -100 - 200 * k}},
                                      {"size", {300, 120}}}},
                                    {"components",
                                     {{"Text",
                                       {{"text", "1.25K"},
                                        {"fontSize", 48},
                                        {"color", "#FFFFFF"},
                                        {"align", aligns[k]},
                                        {"outline", o}}}}}};
            doc["nodes"][1]["children"].push_back(label);
        }
    platform::HeadlessDriver d;
    d.engine().scenes().LoadSceneFromJson(doc, "labels");
    d.RunFrames(1);
    Render(d.engine());
    ASSERT_EQ(renderer_->labels().size(), 6u);
    const int drop = sdl::TextCache::OutlineDrop(4);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(aligns[k]);
        const auto& plain = renderer_->labels()[2 * k].bounds;
        const auto& rim = renderer_->labels()[2 * k + 1].bounds;
        EXPECT_FLOAT_EQ(rim.x, plain.x - 4);
        EXPECT_FLOAT_EQ(rim.y, plain.y - 4);
        EXPECT_FLOAT_EQ(rim.w, plain.w + 8);
        EXPECT_FLOAT_EQ(rim.h, plain.h + 8 + static_cast<float>(drop));
    }
}

// Code that writes a toggle's isOn straight (not through a press) sees the switch drawn that way:
// the green "on" picture with the knob right while on, the grey one with the knob left while off.
// Shop items and buffs turn drag mode on in code, never through the switch.
TEST_F(RenderFixture, DragToggleIsDrawnAsItsStateSetFromCode) {
    auto& d = Battle();
    d.RunSeconds(1);
    auto* toggle = d.Get("Canvas/dragToggle").Get<platform::Toggle>();
    ASSERT_NE(toggle, nullptr);
    platform::CanvasRect box = platform::ComputeCanvasRect(d.Get("Canvas/dragToggle"));
    // Where the knob stands when off (left) and when on (right), on the switch's middle line.
    const int y = static_cast<int>(box.y + box.h * 0.47f);
    const int left = static_cast<int>(box.x + box.w * 0.27f), right = static_cast<int>(box.x + box.w * 0.73f);
    auto green = [](Uint32 p) {
        int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        return g > r + 40 && g > b + 40;
    };
    auto whitish = [](Uint32 p) {
        return ((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) > 200 && (p & 0xff) > 200;
    };
    auto* gm = d.engine().scenes().FindBehaviour<GameManager>();
    ASSERT_NE(gm, nullptr);
    for (bool on : {true, false, true}) {
        SCOPED_TRACE(on ? "set on" : "set off");
        game::DragAttack::SetSource(game::DragAttack::kBought, on);
        d.RunFrames(2);
        EXPECT_EQ(toggle->isOn, on);
        EXPECT_EQ(d.IsActive("Canvas/dragToggle/on"), on);
        Render(d.engine());
        EXPECT_EQ(green(Pixel(left, y)), on) << std::hex << Pixel(left, y);
        EXPECT_EQ(whitish(Pixel(right, y)), on) << std::hex << Pixel(right, y);
        EXPECT_EQ(whitish(Pixel(left, y)), !on) << std::hex << Pixel(left, y);
    }
}

}  // namespace

#include "platform/ads.h"

namespace {

// The local rewarded video is drawn over the game with its countdown and close button.
TEST_F(RenderFixture, RewardedVideoOverlayCoversTheGame) {
    platform::HeadlessDriver d;
    d.engine().scenes().LoadSceneFromJson(nlohmann::json::parse(kSmallScene), "small");
    auto* video = dynamic_cast<platform::LocalRewardedVideo*>(&d.engine().ads());
    ASSERT_NE(video, nullptr);
    video->Start("app", false);
    video->LoadRewardedVideo("unit");
    d.RunFrames(2);
    ASSERT_TRUE(video->IsRewardedVideoReady());
    video->ShowRewardedVideo();
    d.RunFrames(1);
    ASSERT_TRUE(video->Showing());
    Render(d.engine());
    bool countdown = false;
    for (const auto& l : renderer_->labels()) countdown |= l.text.rfind("Reward in ", 0) == 0;
    EXPECT_TRUE(countdown);
    // The green bar of the scene is under the shade now.
    EXPECT_NE(Pixel(100, 20), 0x20C040u);
    SDL_FRect close = sdl::SceneRenderer::AdCloseButton();
    EXPECT_LE(close.x + close.w, 720.0f);
    EXPECT_GE(close.y, 0.0f);
    ExpectLabelsOnCanvas();
}

}  // namespace

namespace {

// A text box holding far more than it can show (a pasted save) draws one line inside its rect:
// the end of the text after an ellipsis, never wrapped over what lies below.
TEST_F(RenderFixture, ALongTextInTheBoxShowsItsEndOnOneLine) {
    platform::HeadlessDriver d;
    d.engine().scenes().LoadSceneFromJson(nlohmann::json::parse(R"({ "nodes": [
      { "name": "Canvas", "components": { "Canvas": {} },
        "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0] },
        "children": [
          { "name": "box", "rect": { "anchor": [0, 1], "pivot": [0, 1], "pos": [50, -400], "size": [520, 56] },
            "components": { "Image": { "color": "#FFFFFF" }, "TextInput": { "placeholder": "Paste" } } } ] } ] })"),
                                          "box");
    std::string text;
    for (int i = 0; i < 400; ++i) text += "Qm9va" + std::to_string(i);
    text += "END";
    d.Get("Canvas/box").Get<platform::TextInput>()->text = text;
    d.RunFrames(1);
    Render(d.engine());
    ASSERT_EQ(renderer_->labels().size(), 1u);
    const auto& shown = renderer_->labels()[0];
    EXPECT_EQ(shown.text.rfind("\xE2\x80\xA6", 0), 0u) << shown.text;
    EXPECT_EQ(shown.text.substr(shown.text.size() - 3), "END");
    EXPECT_LT(shown.text.size(), 200u);
    EXPECT_GE(shown.bounds.x, 50.0f);
    EXPECT_LE(shown.bounds.x + shown.bounds.w, 50.0f + 520.0f);
    EXPECT_LE(shown.bounds.y + shown.bounds.h, 400.0f + 56.0f + 4.0f);  // one line, not a page
}

}  // namespace
