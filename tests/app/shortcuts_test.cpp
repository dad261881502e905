/*
 * Keyboard shortcuts are tested by queueing key events and running frames, then looking at what
 * the pressed buttons did. The fixture uses a small scene built from JSON, whose handlers only
 * record their calls, so the choice of button can be checked by itself. The last test repeats the
 * idea on the real battle screen with the game's own handlers. In both, the scene is loaded before
 * the shortcuts are installed.
 */
#include "app/shortcuts.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/scene.h"

namespace {

// Two panels, each with a close button; the later sibling draws on top.
const char* kPanels = R"({
  "nodes": [
    { "name": "Canvas", "components": { "Canvas": {} },
      "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0] },
      "children": [
        { "name": "shop", "rect": { "size": [600, 800] }, "components": { "Image": {} },
          "children": [ { "name": "closeBtn", "rect": { "anchor": [1, 1], "pos": [-50, -50], "size": [80, 80] },
                          "components": { "Image": {}, "Button": { "onClick": "Test.CloseShop" } } } ] },
        { "name": "buy10", "rect": { "pos": [0, -500], "size": [100, 60] },
          "components": { "Image": {}, "Button": { "onClick": "Test.SetUpLevelNum", "arg": "10" } } },
        { "name": "nameField", "rect": { "pos": [0, 500], "size": [300, 60] },
          "components": { "Image": {}, "TextInput": { "placeholder": "name" } } },
        { "name": "notice", "rect": { "size": [400, 300] }, "components": { "Image": {} },
          "children": [ { "name": "ok", "rect": { "anchor": [0.5, 0], "pos": [0, 40], "size": [120, 60] },
                          "components": { "Image": {}, "Button": { "onClick": "Test.CloseNotice" } } } ] }
      ] }
  ]
})";

struct Counts {
    int shop = 0, notice = 0;
    std::string size;
};
// The handlers capture nothing and reach the running test's counts through this pointer, so SetUp
// has to point it at counts_ before a key is pressed.
Counts* g = nullptr;

class ShortcutFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        g = &counts_;
        platform::HeadlessDriver::Options o;
        // The handler names must match the onClick texts in kPanels, since that is how a button
        // press finds its handler.
        o.registerTypes = [](platform::Registry& r) {
            r.Handler("Test.CloseShop", [](const platform::HandlerCall&) { ++g->shop; });
            r.Handler("Test.CloseNotice", [](const platform::HandlerCall& c) {
                ++g->notice;
                // The source is the ok button, so its parent is the whole notice. Hiding it lets a
                // second Escape reach the shop; the shop's own handler only counts and leaves its
                // panel up.
                c.source->parent()->SetActive(false);
            });
            r.Handler("Test.SetUpLevelNum",
                      [](const platform::HandlerCall& c) { g->size = std::string(c.arg); });
        };
        d_ = std::make_unique<platform::HeadlessDriver>(o);
        d_->engine().scenes().LoadSceneFromJson(nlohmann::json::parse(kPanels), "panels");
        app::InstallKeyboardShortcuts(d_->engine());
        d_->RunFrames(1);
    }
    // Press and release fall in different frames, as with a real key. The three frames after the
    // release give the button's handler time to run before a test reads the counts.
    void Key(int key) {
        d_->engine().input().QueueKey(key, true);
        d_->RunFrames(1);
        d_->engine().input().QueueKey(key, false);
        d_->RunFrames(3);
    }
    // Declared before d_ so that it is destroyed after it: the driver's handlers write here
    // through g.
    Counts counts_;
    std::unique_ptr<platform::HeadlessDriver> d_;
};

TEST_F(ShortcutFixture, EscapeClosesTheTopmostPanelFirst) {
    ASSERT_NE(app::KeyboardShortcuts::TopmostCloseButton(d_->engine()), nullptr);
    // Both panels are showing, and notice is the later sibling, so its button wins over the shop's
    // closeBtn.
    EXPECT_EQ(app::KeyboardShortcuts::TopmostCloseButton(d_->engine())->name(), "ok");
    Key(27);
    EXPECT_EQ(counts_.notice, 1);
    EXPECT_EQ(counts_.shop, 0);
    Key(27);  // the notice is gone: now the shop's button
    EXPECT_EQ(counts_.notice, 1);
    EXPECT_EQ(counts_.shop, 1);
}

TEST_F(ShortcutFixture, NumberKeysPressThePurchaseSizeControl) {
    // The third size is 100, as the battle screen test shows, and this scene only has a button for
    // 10. A size without a button gives null.
    EXPECT_EQ(app::KeyboardShortcuts::PurchaseSizeControl(d_->engine(), 3), nullptr);
    Key('2');
    EXPECT_EQ(counts_.size, "10");
}

TEST_F(ShortcutFixture, KeysTypedIntoATextFieldAreNotShortcuts) {
    // The field has no Button component; pressing it gives it the focus. The next check makes sure
    // of that, as without focus the keys below would count as shortcuts.
    ASSERT_TRUE(d_->PressButton("Canvas/nameField"));
    ASSERT_TRUE(d_->Get("Canvas/nameField").Get<platform::TextInput>()->focused);
    Key(27);
    Key('2');
    EXPECT_EQ(counts_.notice, 0);
    EXPECT_EQ(counts_.size, "");
}

}  // namespace

#include "app/register_all.h"
#include "battle/game_manager.h"
#include "platform/layout.h"

namespace {

// The real battle screen: the hero panel's purchase sizes and its close button.
TEST(ShortcutsOnTheBattleScreen, NumberKeysAndEscapeWorkTheHeroPanel) {
    platform::HeadlessDriver d({.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); }});
    d.LoadScene("main");
    app::InstallKeyboardShortcuts(d.engine());
    d.RunSeconds(1);
    auto key = [&](int k) {
        d.engine().input().QueueKey(k, true);
        d.RunFrames(1);
        d.engine().input().QueueKey(k, false);
        d.RunFrames(3);
    };
    // Space is a tap on the fruit: it takes hit points off.
    std::string hp = d.LabelText("Canvas/hpFrame/hpText");
    key(' ');
    // The hit needs some frames to show in the label. Only a change of text is checked, so the
    // test does not depend on the damage done.
    d.RunSeconds(0.5);
    EXPECT_NE(d.LabelText("Canvas/hpFrame/hpText"), hp);
    ASSERT_TRUE(d.PressButton("Canvas/tabBar/heroTab"));
    d.RunSeconds(1.5);
    key('2');
    EXPECT_EQ(GameManager::upLevelNum, 10);
    key('3');
    EXPECT_EQ(GameManager::upLevelNum, 100);
    // 1 is pressed last, so the value has to come down from 100. Pressed first, it could pass
    // without the key doing anything if the size was already 1.
    key('1');
    EXPECT_EQ(GameManager::upLevelNum, 1);
    // Taken while the panel is open, to compare with its place after Escape. Closing moves the
    // panel, so y must grow by more than 100, and the 1.5 seconds leave time for the move.
    float openY = platform::ComputeCanvasRect(d.Get("Canvas/heroPanel")).y;
    key(27);
    d.RunSeconds(1.5);
    EXPECT_GT(platform::ComputeCanvasRect(d.Get("Canvas/heroPanel")).y, openY + 100)
        << "Escape left the panel up";
}

}  // namespace
