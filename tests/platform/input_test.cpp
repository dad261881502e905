// Input routing: topmost interface element first, blockers, the battle area's fallback, world
// areas, touches over the mouse, and the camera conversions the routing relies on.

#include <gtest/gtest.h>

#include "platform/camera.h"
#include "platform/input.h"
#include "platform/layout.h"
#include "scene_fixture.h"

using namespace platform;
using scenetest::TempAssets;

namespace {

struct Clicks {
    std::vector<std::string> calls;
};
// The handlers registered below have no captures, so they reach the running test's list through
// this. SetUp sets it and TearDown clears it.
Clicks* g_clicks = nullptr;

struct Area : Behaviour {
    int down = 0, drag = 0, up = 0, enter = 0, exit = 0;
    void OnPointerEnter(const PointerEvent&) override { ++enter; }
    void OnPointerExit(const PointerEvent&) override { ++exit; }
    void OnPointerDown(const PointerEvent&) override { ++down; }
    void OnPointerDrag(const PointerEvent&) override { ++drag; }
    void OnPointerUp(const PointerEvent&) override { ++up; }
};

// Each handler writes its own word, and the arg where it matters, so a test sees which button or
// toggle was hit and with what value.
void Register(Registry& r) {
    r.Behaviour<Area>("Area");
    r.Handler("Ui.Under", [](const HandlerCall&) { g_clicks->calls.push_back("under"); });
    r.Handler("Ui.Over",
              [](const HandlerCall& c) { g_clicks->calls.push_back("over:" + std::string(c.arg)); });
    r.Handler("Ui.Toggle",
              [](const HandlerCall& c) { g_clicks->calls.push_back("toggle:" + std::string(c.arg)); });
}

// Two buttons on the same spot (the later one on top), a panel that blocks, a non-interactable
// button, toggles in a group, and a coin in the world with a pointer area.
const char* kScene = R"({"nodes": [
  {"name": "Main Camera", "transform": {"pos": [0, 0]}, "components": {"Camera": {}}},
  {"name": "coin", "transform": {"pos": [2, -3]},
   "components": {"Collider2D": {"radius": 0.3}, "PointerArea": {}}, "behaviours": [{"type": "Area"}]},
  {"name": "Canvas", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}, "children": [
    {"name": "under", "rect": {"pos": [0, 400], "size": [200, 100]},
     "components": {"Image": {}, "Button": {"onClick": "Ui.Under"}}},
    {"name": "over", "rect": {"pos": [0, 400], "size": [100, 60]},
     "components": {"Image": {}, "Button": {"onClick": "Ui.Over", "arg": "x"}},
     "children": [{"name": "icon", "rect": {"size": [40, 40]}, "components": {"Image": {}}}]},
    {"name": "grey", "rect": {"pos": [0, -400], "size": [200, 100]},
     "components": {"Image": {}, "Button": {"onClick": "Ui.Under", "interactable": false}}},
    {"name": "see-through", "rect": {"pos": [-250, 0], "size": [200, 200]},
     "components": {"Image": {"raycastTarget": false}}},
    {"name": "t1", "rect": {"pos": [-200, -200], "size": [80, 80]},
     "components": {"Image": {}, "Toggle": {"group": "g", "isOn": true, "checkmark": "mark", "onValueChanged": "Ui.Toggle"}},
     "children": [{"name": "mark", "rect": {"size": [10, 10]}}]},
    {"name": "t2", "rect": {"pos": [200, -200], "size": [80, 80]},
     "components": {"Image": {}, "Toggle": {"group": "g", "checkmark": "mark"}},
     "children": [{"name": "mark", "active": false, "rect": {"size": [10, 10]}}]},
    {"name": "panel", "active": false, "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
     "components": {"Image": {"color": "#00000080"}}}
  ]}
]})";

// Loads the scene and adds a fallback that plays the part of the battle area: it gets the presses
// that no interface element or world area takes. The counters therefore show what fell through.
class InputRouting : public ::testing::Test {
  protected:
    void SetUp() override {
        g_clicks = &clicks;
        assets.Scene("ui", kScene);
        driver = std::make_unique<HeadlessDriver>(scenetest::DriverOptions(assets, Register));
        driver->LoadScene("ui");
        // The returned number is kept because RemoveFallback needs it. The lambdas capture this,
        // so they rely on the fixture, which owns the driver, staying alive as long as input is
        // routed.
        battle = driver->engine().input().AddFallback({[this](const PointerEvent& e) {
                                                           ++fallbackDown;
                                                           lastWorld = e.world;
                                                       },
                                                       [this](const PointerEvent&) { ++fallbackDrag; },
                                                       [this](const PointerEvent&) { ++fallbackUp; }});
    }
    void TearDown() override { g_clicks = nullptr; }
    // Gives a point in canvas units. The tests also pass it as a screen point, which holds while
    // the window has the canvas size, 720 x 1280.
    Vec2 CenterOf(const char* path) { return ComputeCanvasRect(driver->Get(path)).center(); }
    void Tap(Vec2 screen) {
        driver->PointerDownScreen(screen);
        driver->PointerUpScreen(screen);
    }

    Clicks clicks;
    TempAssets assets;
    std::unique_ptr<HeadlessDriver> driver;
    int battle = 0, fallbackDown = 0, fallbackDrag = 0, fallbackUp = 0;
    Vec2 lastWorld;
};

TEST_F(InputRouting, LayoutPutsRectsWhereTheAnchorsSay) {
    // Centred, 400 px above the middle (rects are authored y up, canvas rects are y down).
    CanvasRect r = ComputeCanvasRect(driver->Get("Canvas/under"));
    // The canvas centre is (360, 640). 400 up gives y 240, and half of 200 x 100 taken off leaves
    // the corner (260, 190).
    EXPECT_EQ(r, (CanvasRect{260, 190, 200, 100}));
    // The panel is inactive, yet its rect is still computed from its anchors.
    CanvasRect full = ComputeCanvasRect(driver->Get("Canvas/panel"));
    EXPECT_EQ(full, (CanvasRect{0, 0, 720, 1280}));
    // Scale about the pivot reaches the children.
    driver->Get("Canvas/over").rect().localScale = {2, 2};
    CanvasRect icon = ComputeCanvasRect(driver->Get("Canvas/over/icon"));
    // The button's centre (360, 240) stays put while the 40 px icon doubles to 80, so its corner
    // is 40 px away at (320, 200).
    EXPECT_EQ(icon, (CanvasRect{320, 200, 80, 80}));
}

TEST_F(InputRouting, PressGoesToTheTopmostButtonOnly) {
    EXPECT_TRUE(driver->PressButton("Canvas/over"));
    EXPECT_EQ(clicks.calls, (std::vector<std::string>{"over:x"}));
    // A press on the child icon belongs to its button.
    Tap(CanvasToScreen(driver->engine().screen(), CenterOf("Canvas/over/icon")));
    // Counts "over" a second time, since the icon has no button of its own and the press goes up
    // to its parent.
    EXPECT_EQ(clicks.calls.size(), 2u);
    // The part of the lower button that sticks out is its own.
    Vec2 edge = CenterOf("Canvas/under") + Vec2{80, 0};
    // "under" spans x 260 to 460 and "over" only 310 to 410, so x 440 hits the lower button alone.
    Tap(edge);
    EXPECT_EQ(clicks.calls.back(), "under");
    // Pressing the covered centre of "under" reaches "over", so PressButton reports a miss.
    EXPECT_FALSE(driver->PressButton("Canvas/under"));
    EXPECT_EQ(fallbackDown, 0) << "presses on the interface never reach the battle area";
}

TEST_F(InputRouting, APanelSwallowsPressesAndNonInteractableButtonsDoNothing) {
    // The panel is the canvas's last child and covers all of it, so it lies over the buttons;
    // having no Button itself, it takes presses without acting.
    driver->Get("Canvas/panel").SetActive(true);
    EXPECT_FALSE(driver->PressButton("Canvas/over"));
    Tap({360, 1000});
    EXPECT_TRUE(clicks.calls.empty());
    EXPECT_EQ(fallbackDown, 0);
    driver->Get("Canvas/panel").SetActive(false);
    EXPECT_FALSE(driver->PressButton("Canvas/grey"));
    EXPECT_TRUE(clicks.calls.empty());
}

TEST_F(InputRouting, CanvasGroupsTurnPressesOffOrLetThemThrough) {
    // The two flags differ: interactable off leaves the button in the way but dead, while
    // blocksRaycasts off takes it out of the hit test.
    auto& group = driver->Get("Canvas/over").Add<CanvasGroup>();
    group.interactable = false;
    EXPECT_FALSE(driver->PressButton("Canvas/over"));
    EXPECT_TRUE(clicks.calls.empty()) << "a non-interactable group's button takes the press and does nothing";
    group.interactable = true;
    group.blocksRaycasts = false;
    // Both buttons share this centre, so with "over" out of the way the press lands on "under".
    Tap(CenterOf("Canvas/over"));
    EXPECT_EQ(clicks.calls, (std::vector<std::string>{"under"}))
        << "the press goes through to what lies below";
}

TEST_F(InputRouting, ReleaseOutsideTheButtonIsNoClick) {
    Vec2 c = CenterOf("Canvas/over");
    driver->PointerDownScreen(c);
    // (10, 10) lies outside the button, and a click needs the release on the button that was
    // pressed.
    driver->PointerMoveScreen({10, 10});
    driver->PointerUpScreen({10, 10});
    EXPECT_TRUE(clicks.calls.empty());
}

TEST_F(InputRouting, EmptySpaceGoesToTheBattleAreaWithWorldPoints) {
    // A non-raycast image does not block.
    driver->PointerDownScreen(CenterOf("Canvas/see-through"));
    EXPECT_EQ(fallbackDown, 1);
    driver->PointerMoveScreen({200, 700});
    driver->PointerMoveScreen({210, 700});
    driver->PointerUpScreen({210, 700});
    // Each move while the pointer is held is one drag, and both go to the fallback that took the
    // press.
    EXPECT_EQ(fallbackDrag, 2);
    EXPECT_EQ(fallbackUp, 1);
    driver->PointerDownWorld({1.0f, 2.0f});
    EXPECT_NEAR(lastWorld.x, 1.0f, 1e-4);
    EXPECT_NEAR(lastWorld.y, 2.0f, 1e-4);
    driver->PointerUpWorld({1.0f, 2.0f});
    driver->engine().input().RemoveFallback(battle);
    driver->PointerDownWorld({1.0f, 2.0f});
    // The first press and the first world press make 2; the last came after the fallback was
    // removed.
    EXPECT_EQ(fallbackDown, 2);
}

TEST_F(InputRouting, WorldAreasTakePressesBeforeTheBattleArea) {
    auto* coin = driver->Get("coin").GetBehaviour<Area>();
    EXPECT_TRUE(driver->PressButton("coin"));
    // PressButton works on a world node too, and gives it one press and one release.
    EXPECT_EQ(coin->down, 1);
    EXPECT_EQ(coin->up, 1);
    EXPECT_EQ(fallbackDown, 0);
    driver->PointerDownWorld({2.5f, -3});  // outside its 0.3 radius
    EXPECT_EQ(coin->down, 1);
    EXPECT_EQ(fallbackDown, 1);
}

TEST_F(InputRouting, AHeldPointerLeavingAndReenteringItsAreaIsReported) {
    auto* coin = driver->Get("coin").GetBehaviour<Area>();
    driver->PointerDownWorld({2, -3});
    driver->PointerMoveWorld({2.1f, -3});
    // 0.1 from the centre is still inside the 0.3 radius.
    EXPECT_EQ(coin->exit, 0);
    driver->PointerMoveWorld({3, -3});
    EXPECT_EQ(coin->exit, 1);
    driver->PointerMoveWorld({3.2f, -3});
    EXPECT_EQ(coin->exit, 1) << "reported once per crossing";
    driver->PointerMoveWorld({2, -3});
    // Coming back counts as an enter; the initial press did not, or this would be 2.
    EXPECT_EQ(coin->enter, 1);
    // The four moves, to x 2.1, 3, 3.2 and 2, make four drags.
    EXPECT_EQ(coin->drag, 4) << "drags go to the area the press went down on, inside or not";
    driver->PointerUpWorld({2, -3});
    EXPECT_EQ(coin->up, 1);
}

TEST_F(InputRouting, TogglesInAGroupAreExclusiveAndShowTheirCheckmarks) {
    auto* t1 = driver->Get("Canvas/t1").Get<Toggle>();
    auto* t2 = driver->Get("Canvas/t2").Get<Toggle>();
    EXPECT_TRUE(driver->PressButton("Canvas/t2"));
    EXPECT_TRUE(t2->isOn);
    EXPECT_FALSE(t1->isOn);
    EXPECT_TRUE(driver->IsActive("Canvas/t2/mark"));
    EXPECT_FALSE(driver->IsActive("Canvas/t1/mark"));
    // t1 reports its own switch to off with arg 0. t2 has no onValueChanged, so nothing is logged
    // for it.
    EXPECT_EQ(clicks.calls, (std::vector<std::string>{"toggle:0"}));
    driver->PressButton("Canvas/t2");
    EXPECT_TRUE(t2->isOn) << "the one that is on stays on in its group";
}

TEST_F(InputRouting, TouchesTakePrecedenceOverTheMouse) {
    InputSystem& in = driver->engine().input();
    driver->PointerMoveScreen({100, 100});
    EXPECT_EQ(in.pointerPosition(), (Vec2{100, 100}));
    // This point is just below t2, which ends at y 880, so the touch reaches the fallback.
    driver->TouchDownScreen({500, 900});
    EXPECT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.pointerPosition(), (Vec2{500, 900}));
    // The platform's mouse copy of the touch is not a second press.
    in.QueueMouseDown({500, 900});
    driver->RunFrames(1);
    EXPECT_EQ(fallbackDown, 1);
    // Mouse moves are still tracked under a touch, though not reported: (20, 20) shows up at the
    // end, once the touch is gone.
    in.QueueMouseMove({20, 20});
    driver->RunFrames(1);
    EXPECT_EQ(in.pointerPosition(), (Vec2{500, 900}));
    driver->TouchMoveScreen({520, 900});
    EXPECT_EQ(fallbackDrag, 1);
    driver->TouchUpScreen({520, 900});
    EXPECT_EQ(fallbackUp, 1);
    EXPECT_EQ(in.touchCount(), 1) << "an ended touch is seen for the frame it ends";
    driver->RunFrames(1);
    EXPECT_EQ(in.touchCount(), 0);
    EXPECT_EQ(in.pointerPosition(), (Vec2{20, 20}));
}

TEST_F(InputRouting, LetterboxedWindowMapsOntoTheCanvasAndTheWorld) {
    ScreenState& s = driver->engine().screen();
    s.width = 1000;  // wider than 9:16: bars left and right
    s.height = 1280;
    // Scale is the smaller of 1000 / 720 and 1280 / 1280, so 1. The 280 px left over are split
    // into two bars of 140.
    EXPECT_FLOAT_EQ(s.scale(), 1.0f);
    EXPECT_EQ(s.offset(), (Vec2{140, 0}));
    EXPECT_EQ(ScreenToCanvas(s, {140, 0}), (Vec2{0, 0}));
    Vec2 w = ScreenToWorld(s, {500, 640});
    EXPECT_NEAR(w.x, 0, 1e-5);
    EXPECT_NEAR(w.y, 0, 1e-5);
    // The bottom left of the canvas. A world unit is 100 px and y points up, so the corner is half
    // of 7.2 by 12.8 away from the centre: (-3.6, -6.4).
    Vec2 corner = ScreenToWorld(s, {140, 1280});
    EXPECT_NEAR(corner.x, -3.6f, 1e-5);
    EXPECT_NEAR(corner.y, -6.4f, 1e-5);
    // Through a moved camera and back.
    driver->Get("Main Camera").transform().localPosition = {1, 1};
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    Vec2 p = cam->ScreenToWorldPoint({300, 200});
    Vec2 back = cam->WorldToScreenPoint(p);
    EXPECT_NEAR(back.x, 300, 1e-3);
    EXPECT_NEAR(back.y, 200, 1e-3);
    // The screen's middle is where the camera stands, so x is 1 after the move.
    EXPECT_NEAR(cam->ScreenToWorldPoint({500, 640}).x, 1.0f, 1e-5);
    // Presses still land on the right button.
    EXPECT_TRUE(driver->PressButton("Canvas/over"));
}

}  // namespace
