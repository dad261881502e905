// Scroll views (with scrolling switched on and off), sliders and text input.

#include <gtest/gtest.h>

#include "platform/input.h"
#include "platform/layout.h"
#include "scene_fixture.h"

using namespace platform;
using scenetest::TempAssets;

namespace {

// Holds the text last reported through "Name.Done". The handler is registered by a free function
// with no access to the fixture, hence a global, cleared before each test.
std::string g_edited;

void Register(Registry& r) {
    r.Handler("Name.Done", [](const HandlerCall& c) { g_edited = std::string(c.arg); });
}

// The list shows 400 units of a content 1200 high, so there is room to scroll vertically. The
// slider starts at 0.5, away from the values the tests expect, and the name box takes four
// characters.
class Widgets : public ::testing::Test {
  protected:
    void SetUp() override {
        g_edited.clear();
        assets.Scene("w", R"({"nodes": [
          {"name": "Canvas", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}, "children": [
            {"name": "list", "rect": {"pos": [0, 300], "size": [600, 400]},
             "components": {"Image": {}, "ScrollView": {"content": "content", "horizontal": false}},
             "children": [{"name": "content", "rect": {"size": [600, 1200]}}]},
            {"name": "volume", "rect": {"pos": [0, -100], "size": [400, 40]}, "components": {"Image": {}, "Slider": {"value": 0.5}}},
            {"name": "name", "rect": {"pos": [0, -300], "size": [400, 60]},
             "components": {"Image": {}, "TextInput": {"maxLength": 4, "onEndEdit": "Name.Done"}}}
          ]}
        ]})");
        driver = std::make_unique<HeadlessDriver>(scenetest::DriverOptions(assets, Register));
        driver->LoadScene("w");
    }
    Vec2 Center(const char* path) { return ComputeCanvasRect(driver->Get(path)).center(); }
    // Sends press, move and release without running a frame, so the widgets have to react to the
    // pointer events themselves.
    void Drag(Vec2 from, Vec2 to) {
        driver->PointerDownScreen(from);
        driver->PointerMoveScreen(to);
        driver->PointerUpScreen(to);
    }
    TempAssets assets;
    std::unique_ptr<HeadlessDriver> driver;
};

TEST_F(Widgets, ScrollViewMovesItsContentOnlyWhileScrollingIsOn) {
    Node& content = driver->Get("Canvas/list/content");
    Vec2 c = Center("Canvas/list");
    // Screen y grows downwards, so a move of -50 raises the content by +50. The 30 units sideways
    // must be ignored.
    Drag(c, c + Vec2{30, -50});  // up the screen
    EXPECT_FLOAT_EQ(content.rect().anchoredPosition.y, 50) << "content follows the finger (y up in rects)";
    EXPECT_FLOAT_EQ(content.rect().anchoredPosition.x, 0) << "horizontal scrolling is off";
    driver->Get("Canvas/list").Get<ScrollView>()->enabled = false;
    Drag(c, c + Vec2{0, -80});
    EXPECT_FLOAT_EQ(content.rect().anchoredPosition.y, 50);
}

TEST_F(Widgets, SliderFollowsThePointerAcrossItsRect) {
    auto* s = driver->Get("Canvas/volume").Get<Slider>();
    CanvasRect r = ComputeCanvasRect(driver->Get("Canvas/volume"));
    // Starts a quarter along the slider and ends 100 units beyond its right edge, where the value
    // must stop at 1.
    Drag({r.x + r.w * 0.25f, r.y + 10}, {r.x + r.w + 100, r.y + 10});
    EXPECT_FLOAT_EQ(s->value, 1.0f) << "clamped at the end";
    // A press alone, with no move after it, already sets the value to the pointer's place.
    driver->PointerDownScreen({r.x + r.w * 0.25f, r.y + 10});
    EXPECT_NEAR(s->value, 0.25f, 1e-4);
    driver->PointerUpScreen({r.x + r.w * 0.25f, r.y + 10});
}

TEST_F(Widgets, TextInputTakesTypedTextWhileFocusedAndReportsTheEnd) {
    InputSystem& in = driver->engine().input();
    auto* t = driver->Get("Canvas/name").Get<TextInput>();
    in.QueueText("ignored");
    driver->RunFrames(1);
    EXPECT_EQ(t->text, "") << "not focused yet";
    EXPECT_TRUE(driver->PressButton("Canvas/name"));
    EXPECT_TRUE(t->focused);
    // The two characters here take three bytes each, so with "ab" the text is four characters but
    // eight bytes; a limit on bytes would cut it short.
    in.QueueText("果汁");
    in.QueueText("ab");
    driver->RunFrames(1);
    EXPECT_EQ(t->text, "果汁ab") << "the limit is four characters, whatever their bytes";
    // Keys and text must be handled in the order they were queued: three backspaces leave one
    // character, "xyz" fills the box to four, and the return key ends the edit and reports the
    // text.
    in.QueueKey('\b', true);
    in.QueueKey('\b', true);
    in.QueueKey('\b', true);
    in.QueueText("xyz");
    in.QueueKey('\r', true);
    driver->RunFrames(1);
    EXPECT_EQ(t->text, "果xyz") << "backspace takes whole characters";
    EXPECT_FALSE(t->focused);
    EXPECT_EQ(g_edited, "果xyz");
    // Pasted bytes that are no characters (a cut character, a surrogate) never reach the box.
    EXPECT_TRUE(driver->PressButton("Canvas/name"));
    in.QueueKey('\b', true);
    in.QueueKey('\b', true);
    in.QueueKey('\b', true);
    // Holds the first two bytes of a three-byte character, then "a", an encoded surrogate and "b".
    // The literal is split because "a" and "b" are hex digits and would otherwise be read as part
    // of the escapes before them.
    in.QueueText("\xE6\x9E" "a\xED\xA0\x80" "b");
    driver->RunFrames(1);
    EXPECT_EQ(t->text, "果ab");
}

}  // namespace
