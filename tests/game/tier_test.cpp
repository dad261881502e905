// Drag attack sources, the clock service and signals.

#include <gtest/gtest.h>

#include <chrono>

#include "core/keys.h"
#include "game/drag_attack.h"
#include "game/game_clock.h"
#include "game/signal.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/scene.h"

#include <nlohmann/json.hpp>

namespace {

using game::DragAttack;

TEST(DragAttackSources, OneSourceEndingLeavesTheOthersOn) {
    // The sources are static state that outlives a test, so each test of them begins with a reset.
    DragAttack::Reset();
    DragAttack::SetSource(DragAttack::kBought, true);
    DragAttack::SetSource(DragAttack::kSignIn, true);
    DragAttack::SetSource(DragAttack::kSignIn, false);  // the sign-in buff ends
    EXPECT_TRUE(DragAttack::IsOn());
    DragAttack::SetSource(DragAttack::kBought, false);
    EXPECT_FALSE(DragAttack::IsOn());
}

TEST(DragAttackSources, ThePlayersSwitchTurnsItOffUntilPressedAgainOrASourceStarts) {
    DragAttack::Reset();
    DragAttack::Toggle();
    EXPECT_TRUE(DragAttack::IsOn());  // the player's own choice
    DragAttack::Toggle();
    EXPECT_FALSE(DragAttack::IsOn());
    DragAttack::SetSource(DragAttack::kBought, true);
    EXPECT_TRUE(DragAttack::IsOn());
    DragAttack::Toggle();
    EXPECT_FALSE(DragAttack::IsOn());  // off although bought
    DragAttack::SetSource(DragAttack::kFreeGift, true);
    EXPECT_TRUE(DragAttack::IsOn());  // a gift that starts turns it on
    // kBought and kFreeGift are still set at this point and would stay on for later tests.
    DragAttack::Reset();
}

// Runs the engine on a manual clock that starts at noon, so the tests move time by hand and can
// compare the texts of GameClock exactly.
class ClockService : public ::testing::Test {
  protected:
    ClockService() : engine(Options()) {}
    // Static because the constructor calls it before engine exists; the clock made here passes
    // into the engine's ownership.
    static platform::Engine::Options Options() {
        platform::Engine::Options o;
        auto c = std::make_unique<platform::ManualClock>("2026-03-10 12:00:00");
        o.clock = std::move(c);
        return o;
    }
    // The downcast holds because Options installed a ManualClock.
    platform::ManualClock& clock() { return static_cast<platform::ManualClock&>(engine.clock()); }
    platform::Engine engine;
};

TEST_F(ClockService, ElapsedTimeIsClampedAndUnreadableTextGrantsNothing) {
    using game::GameClock;
    EXPECT_EQ(GameClock::SecondsSince("2026-03-10 11:50:00", 28800), 600);
    // A whole day is 86400 seconds and is cut to the cap of 28800, which is 8 hours. The lower end
    // is 0, so a time ahead of the clock never gives a negative span.
    EXPECT_EQ(GameClock::SecondsSince("2026-03-09 12:00:00", 28800), 28800);  // capped
    EXPECT_EQ(GameClock::SecondsSince("2026-03-11 12:00:00", 28800), 0);      // in the future
    EXPECT_EQ(GameClock::SecondsSince("yesterday", 28800), 0);
    EXPECT_EQ(GameClock::DaysSince("2026-03-08"), 2);
    EXPECT_EQ(GameClock::DaysSince("2026-03-12"), 0);
    EXPECT_EQ(GameClock::DaysSince("bad"), 0);
}

TEST_F(ClockService, AClockMovedBackIsNoticedAndMovesNoReference) {
    using game::GameClock;
    GameClock::NoteSeen();
    const std::string seen = engine.prefs().GetString(keys::kLastSeenTime);
    EXPECT_EQ(seen, "2026-03-10 12:00:00");
    clock().Advance(-std::chrono::hours(30));
    EXPECT_TRUE(GameClock::MovedBack());
    GameClock::NoteSeen();
    EXPECT_EQ(engine.prefs().GetString(keys::kLastSeenTime), seen);
    // 30 hours back and 31 forward leave the clock one hour past its start. It is ahead of the
    // saved time again, so NoteSeen may move that time on to 13:00.
    clock().Advance(std::chrono::hours(31));
    EXPECT_FALSE(GameClock::MovedBack());
    GameClock::NoteSeen();
    EXPECT_EQ(engine.prefs().GetString(keys::kLastSeenTime), "2026-03-10 13:00:00");
}

TEST_F(ClockService, SavedTimesAreNeverEarlierThanTheLatestSeenAndPlayMovesItOnWhileBack) {
    using game::GameClock;
    using std::chrono::hours;
    using std::chrono::seconds;
    auto seen = [&] { return engine.prefs().GetString(keys::kLastSeenTime); };
    // NowText saves the time as well as returning it, so the key is filled here without a call to
    // NoteSeen.
    EXPECT_EQ(GameClock::NowText(), "2026-03-10 12:00:00");  // the first stamp is seen too
    EXPECT_EQ(seen(), "2026-03-10 12:00:00");

    // 8 hours back (the day before): stamps stay on the latest time seen.
    clock().Advance(-hours(8));
    EXPECT_EQ(GameClock::NowText(), "2026-03-10 12:00:00");
    EXPECT_EQ(GameClock::TodayText(), "2026-03-10");
    // Seconds played while the clock is back count as seen, in whole seconds.
    struct Step {
        double played;
        const char* after;
    };
    // The steps build on each other and each drops its own fraction: 0 + 0 + 1 + 60 makes 61
    // seconds, hence 12:01:01. Carrying the fractions over would sum to 62.4 and end at 12:01:02.
    for (Step s : {Step{0, "2026-03-10 12:00:00"}, Step{0.9, "2026-03-10 12:00:00"},
                   Step{1, "2026-03-10 12:00:01"}, Step{60.5, "2026-03-10 12:01:01"}}) {
        SCOPED_TRACE(s.played);
        GameClock::NoteSeen(s.played);
        EXPECT_EQ(seen(), s.after);
        EXPECT_EQ(GameClock::NowText(), s.after);
    }
    EXPECT_TRUE(GameClock::MovedBack());

    // Set right: the clock itself is the latest time again, and played seconds add nothing.
    clock().Advance(hours(8) + seconds(62));
    // The clock now reads 12:01:02, one second past the saved 12:01:01, so it leads again. Adding
    // the 30 played seconds would give 12:01:32.
    GameClock::NoteSeen(30);
    EXPECT_EQ(seen(), "2026-03-10 12:01:02");
    EXPECT_FALSE(GameClock::MovedBack());
    EXPECT_EQ(GameClock::NowText(), "2026-03-10 12:01:02");
}

TEST(Signals, AListenerEndsWithItsNodeAndEmitRunsListenersInOrder) {
    platform::Engine engine;
    auto& scenes = engine.scenes();
    scenes.LoadSceneFromJson(nlohmann::json::parse(R"({"nodes": []})"), "test");
    platform::Node* a = scenes.CreateNode("a");
    game::Signal<int> s;
    std::vector<int> calls;
    // This listener is tied to node a; the next one has no node, so it has to be ended through its
    // id.
    s.Connect(*a, [&](int v) { calls.push_back(v); });
    auto id = s.Connect([&](int v) { calls.push_back(v * 10); });
    s.Emit(1);
    a->Destroy();
    engine.Frame(0.016);  // destroys happen at frame end
    s.Emit(2);
    s.Disconnect(id);
    s.Emit(3);
    // Emit(1) reaches both listeners in the order they were connected, giving 1 and 10. Emit(2)
    // comes after the node is gone and gives 20, and Emit(3) finds no listener.
    EXPECT_EQ(calls, (std::vector<int>{1, 10, 20}));
    // The count shows that ended listeners are removed, not merely skipped.
    EXPECT_EQ(s.listenerCount(), 0u);
}

}  // namespace
