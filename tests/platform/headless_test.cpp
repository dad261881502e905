// The headless driver: fixed steps, the injected clock and seed, and its helpers' errors.

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/prefs.h"
#include "scene_fixture.h"

using namespace platform;
using scenetest::TempAssets;

namespace {

// Plays by itself: a random walk written to prefs with the wall-clock text.
struct Player : Behaviour {
    int steps = 0;
    void Start() override { StartRoutine(Walk()); }
    Routine Walk() {
        Engine& e = node().manager().engine();
        while (true) {
            // Waits first, so nothing is stored until 0.1 s have passed.
            co_await Wait(0.1);
            // The engine's own generator, so the driver's seed decides the whole walk.
            int r = e.random().Range(0, 1000);
            e.prefs().SetInt("pos", e.prefs().GetInt("pos") + r);
            e.prefs().SetString("when", e.clock().NowText());
            ++steps;
        }
    }
};

void Register(Registry& r) {
    r.Behaviour<Player>("Player");
}

class Headless : public ::testing::Test {
  protected:
    void SetUp() override {
        assets.Scene("play", R"({"nodes": [
          {"name": "P", "behaviours": [{"type": "Player"}]},
          {"name": "Canvas", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}, "children": [
            {"name": "label", "rect": {}, "components": {"Text": {"text": "Level+"}}},
            {"name": "hidden", "active": false, "rect": {}, "components": {"Image": {}, "Button": {}}}
          ]}
        ]})");
    }
    // Plays the scene in a fresh driver and returns the preferences by value, so the result
    // outlives the driver. Only the seed and the run time differ between calls.
    std::map<std::string, PrefValue, std::less<>> Run(std::uint64_t seed, double seconds) {
        auto o = scenetest::DriverOptions(assets, Register);
        o.seed = seed;
        HeadlessDriver d(o);
        d.LoadScene("play");
        d.RunSeconds(seconds);
        return d.engine().prefs().Snapshot();
    }
    TempAssets assets;
};

TEST_F(Headless, SameSeedSameStoreOtherSeedOtherStore) {
    auto a = Run(7, 3);
    auto b = Run(7, 3);
    auto c = Run(8, 3);
    EXPECT_EQ(a, b);
    // Steps and clock do not depend on the seed, so the summed "pos" must make the difference.
    EXPECT_NE(a, c);
    // Without this, two empty stores would also compare equal.
    ASSERT_TRUE(a.count("when"));
}

TEST_F(Headless, ClockMovesWithTheFixedSteps) {
    auto o = scenetest::DriverOptions(assets, Register);
    o.startTime = "2026-03-01 23:59:30";
    o.step = 0.05;
    HeadlessDriver d(o);
    d.LoadScene("play");
    d.RunSeconds(45);
    EXPECT_EQ(d.clock().NowText(), "2026-03-02 00:00:15");
    // 45 s at 0.05 s a frame are 900 frames, and 23:59:30 plus 45 s passes midnight into the next
    // day.
    EXPECT_EQ(d.engine().time().frameCount, 900u);
    EXPECT_NEAR(d.engine().time().realtimeSinceStartup, 45.0, 1e-6);
    auto* p = d.Get("P").GetBehaviour<Player>();
    // 45 / 0.1 is 450 waits; one either way is allowed for the start in the first frame and for
    // rounding of the summed steps.
    EXPECT_NEAR(p->steps, 450, 1);
    // Its first wait began in the first frame (0.05 s), so the last write was at 44.95 s.
    EXPECT_EQ(d.engine().prefs().GetString("when"), "2026-03-02 00:00:14");
}

TEST_F(Headless, HelpersNameWhatTheyCannotFind) {
    HeadlessDriver d(scenetest::DriverOptions(assets, Register));
    d.LoadScene("play");
    EXPECT_EQ(d.LabelText("Canvas/label"), "Level+");
    // Returns the text of the runtime_error, or "no error" when the call went through, so that a
    // missing throw fails the searches below.
    auto message = [&](auto&& fn) {
        try {
            fn();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_NE(message([&] { d.LabelText("Canvas/nope"); }).find("Canvas/nope"), std::string::npos);
    EXPECT_NE(message([&] { d.LabelText("P"); }).find("no Text"), std::string::npos);
    EXPECT_NE(message([&] { d.PressButton("Canvas/hidden"); }).find("hidden"), std::string::npos);
    EXPECT_FALSE(d.IsActive("Canvas/hidden"));
}

TEST_F(Headless, RunUntilStopsWhenTheConditionHolds) {
    HeadlessDriver d(scenetest::DriverOptions(assets, Register));
    d.LoadScene("play");
    auto* p = d.Get("P").GetBehaviour<Player>();
    // Three waits take roughly 0.3 s, far below the 10 s limit, so the condition ends this run; in
    // the last check the limit does.
    EXPECT_TRUE(d.RunUntil([&] { return p->steps >= 3; }, 10));
    EXPECT_EQ(p->steps, 3);
    EXPECT_FALSE(d.RunUntil([] { return false; }, 0.5));
}

TEST_F(Headless, EngineCurrentIsTheLiveOne) {
    EXPECT_EQ(Engine::CurrentOrNull(), nullptr);
    {
        HeadlessDriver d1;
        EXPECT_EQ(&Engine::Current(), &d1.engine());
        {
            HeadlessDriver d2;
            EXPECT_EQ(&Engine::Current(), &d2.engine());
            d1.engine().MakeCurrent();
            EXPECT_EQ(&Engine::Current(), &d1.engine());
        }
        // d1 was made current while d2 was still alive, so destroying d2 must not clear it.
        EXPECT_EQ(&Engine::Current(), &d1.engine());
    }
    // With no engine left Current throws, where CurrentOrNull gives null.
    EXPECT_THROW(Engine::Current(), std::logic_error);
}

}  // namespace
