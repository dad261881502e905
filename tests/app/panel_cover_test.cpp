// An open panel covers the battle screen beneath it: nothing of that screen (the locks on
// controls that open at a stage included) draws over the panel, and a press on the panel never
// reaches a control under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/register_all.h"
#include "core/keys.h"
#include "platform/components.h"
#include "platform/engine.h"
#include "platform/headless.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/layout.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "tutorial/new_hand_teacher.h"

namespace {

struct Panel {
    const char* cover;  // the node that covers the screen (the panel, its dialog or box)
    const char* root;   // what belongs to the panel
    std::vector<std::string> open;
};

const std::vector<Panel> kPanels = {
    {"Canvas/heroPanel", "Canvas/heroPanel", {"Canvas/tabBar/heroTab"}},
    {"Canvas/partnerPanel", "Canvas/partnerPanel", {"Canvas/tabBar/partnerTab"}},
    {"Canvas/skillPanel", "Canvas/skillPanel", {"Canvas/tabBar/skillTab"}},
    {"Canvas/qianDaoSys/dialog", "Canvas/qianDaoSys", {"+Canvas/qianDaoSys"}},
    {"Canvas/gameSet/gameSetPanel/dialog", "Canvas/gameSet/gameSetPanel", {"Canvas/gameSet/settingsButton"}},
    {"Canvas/barPanel/dialog", "Canvas/barPanel", {"+Canvas/barPanel"}},
    {"Canvas/smithyPanel/dialog", "Canvas/smithyPanel", {"+Canvas/smithyPanel"}},
    {"Canvas/shop/panels/shopPanel/box", "Canvas/shop/panels/shopPanel", {"Canvas/tabBar/shopTab"}},
    {"Canvas/GameRange/gameRangePanel/bg", "Canvas/GameRange/gameRangePanel", {"Canvas/GameRange/rangeButton"}},
};

bool Overlap(const platform::CanvasRect& a, const platform::CanvasRect& b) {
    float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 2 && h > 2;
}

class PanelCover : public ::testing::TestWithParam<Panel> {
  protected:
    void SetUp() override {
        // The lessons run, the player at stage 3: the locks on the village tab, the
        // tavern and the smithy are shown.
        NewHandTeacher::runs = true;
        auto& prefs = d.engine().prefs();
        for (auto key : {keys::kTeacherOver, keys::kTeacherOver2, keys::kTeacherOver3}) prefs.SetInt(key, 1);
        prefs.SetInt(keys::kLevelNum, 3);
        prefs.SetInt(keys::kMaxLevelNum, 3);
        prefs.SetInt(keys::kQianDaoNum, 1);
        prefs.SetString(keys::kQianDaoTime, "2026-01-05");
        prefs.SetInt(keys::kTeacher, 5);
        prefs.SetString(keys::kPlayName, "Ann");
        d.LoadScene("main");
        d.RunSeconds(1);
        ASSERT_TRUE(d.PressButton("NewHandTeacher/cover/gameBeginButton"));
        ASSERT_TRUE(d.RunUntil([&] { return !d.IsActive("NewHandTeacher/cover"); }, 5));
        d.RunSeconds(0.5);
    }
    void TearDown() override { NewHandTeacher::runs = false; }
    platform::HeadlessDriver d{platform::HeadlessDriver::Options{
        .registerTypes = [](platform::Registry& r) { app::RegisterAll(r); }}};
};

TEST_P(PanelCover, NothingBeneathDrawsOverItOrTakesItsPresses) {
    const Panel& panel = GetParam();
    ASSERT_TRUE(d.IsActive("LevelUnlock/tavernLock"));
    // The locks' controls, pressed where no panel is: the press meets the lock.
    for (const std::string& p : panel.open) {
        if (p[0] == '+')
            d.Get(p.substr(1)).SetActive(true);
        else
            ASSERT_TRUE(d.PressButton(p)) << p;
        d.RunSeconds(0.6);
    }
    platform::Node& cover = d.Get(panel.cover);
    platform::Node& root = d.Get(panel.root);
    ASSERT_TRUE(cover.activeInHierarchy());
    const platform::CanvasRect area = platform::ComputeCanvasRect(cover);
    std::vector<platform::DrawItem> items;
    platform::CollectDrawList(d.engine().scenes(), items);
    auto first = std::find_if(items.begin(), items.end(), [&](const auto& it) { return it.node == &cover; });
    ASSERT_NE(first, items.end());
    auto mine = [&](const platform::Node* n) { return n == &root || n->IsChildOf(root); };
    // The lessons' own layer and the notices lie over every screen by design.
    auto over = [&](const platform::Node* n) {
        for (const char* top : {"NewHandTeacher", "LevelUnlock/needMore", "Canvas/tabBar"})
            if (platform::Node* t = d.Find(top); t && (n == t || n->IsChildOf(*t))) return true;
        return false;
    };
    // A lock lies right over its control: where that control itself shows over the panel (a tab
    // of the tab bar), so may its lock.
    auto overControl = [&](const platform::DrawItem& lock) {
        platform::Node* locks = d.Find("LevelUnlock");
        if (!locks || !lock.node->IsChildOf(*locks)) return false;
        for (auto c = first; c != items.end(); ++c)
            if (c->node != lock.node && over(c->node) && c->rect == lock.rect) return true;
        return false;
    };
    for (auto it = first; it != items.end(); ++it) {
        if (it->kind != platform::DrawItem::Kind::Interface || mine(it->node) || over(it->node)) continue;
        if (overControl(*it)) continue;
        if (it->alpha < 0.01f) continue;  // drawn, but nothing shows (an effect between flashes)
        EXPECT_FALSE(Overlap(it->rect, area)) << it->node->Path() << " draws over " << panel.cover;
    }
    // Every control beneath, hit where the panel lies over it, gives the press to the panel.
    int beneath = 0;
    platform::Vec2 pressAt;
    for (const auto& it : items) {
        const platform::Node* n = it.node;
        if (&it >= &*first) break;
        if (!n->Has<platform::Button>() || mine(n) || over(n) || !area.Contains(it.rect.center())) continue;
        ++beneath;
        pressAt = it.rect.center();
        platform::Node* hit = d.engine().input().HitTestInterface(it.rect.center());
        ASSERT_NE(hit, nullptr) << n->Path();
        EXPECT_TRUE(mine(hit)) << "a press on " << panel.cover << " reaches " << hit->Path() << " under it";
    }
    ASSERT_GT(beneath, 0) << "the panel lies over no control";
    // And a real press there, as a finger makes it, goes to the panel.
    platform::Vec2 at = platform::CanvasToScreen(d.engine().screen(), pressAt);
    d.PointerDownScreen(at);
    d.PointerUpScreen(at);
    const platform::Node* took = d.engine().input().lastPressTarget().Get();
    EXPECT_TRUE(!took || mine(took)) << "the press went to " << took->Path();
}

INSTANTIATE_TEST_SUITE_P(EveryPanel, PanelCover, ::testing::ValuesIn(kPanels), [](const auto& p) {
    std::string n = p.param.root;
    n = n.substr(n.rfind('/') + 1);
    return n;
});

// The tutorial's lock still takes a press on its control where no panel is, and is gone under one.
TEST_F(PanelCover, ALockTakesThePressOnlyWhereItsControlShows) {
    EXPECT_FALSE(d.PressButton("Canvas/tavernButton"));  // met the lock
    EXPECT_EQ(d.LabelText("LevelUnlock/needMore/needText"), "Stage 5 unlock");
    ASSERT_TRUE(d.PressButton("Canvas/tabBar/heroTab"));
    d.RunSeconds(0.6);
    platform::Node& lock = d.Get("LevelUnlock/tavernLock");
    platform::CanvasRect r = platform::ComputeCanvasRect(lock);
    platform::Node* hit = d.engine().input().HitTestInterface(r.center());
    ASSERT_NE(hit, nullptr);
    ASSERT_TRUE(platform::ComputeCanvasRect(d.Get("Canvas/heroPanel")).Contains(r.center()));
    EXPECT_TRUE(hit->IsChildOf(d.Get("Canvas/heroPanel"))) << hit->Path();
}

}  // namespace
