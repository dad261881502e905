// The daily sign-in on the real scene: seven injected days, a restart on the same day, a clock
// moved back, the check run twice in one start, and the buffs that count minutes of play.

#include <string>

#include "core/keys.h"
#include "game/game_clock.h"
#include "game/wallet.h"
#include "platform/clock.h"
#include "village/daily_sign_in.h"
#include "village_scene.h"

namespace {

const char* kPanel = "Canvas/qianDaoSys";
const char* kClaim = "Canvas/qianDaoSys/dialog/claimButton";

std::string Tile(int i) {
    return "Canvas/qianDaoSys/dialog/tiles/day" + std::to_string(i);
}

class SignIn : public VillageScene {
  protected:
    // A new start of the game on a given local date-time, over the same store.
    void StartOn(const std::string& when) {
        platform::Prefs kept = CopyStore();
        driver.reset();
        Attribute::ResetToStartValues();
        game::Switches::Reset();
        MakeDriver(when);
        for (auto& [k, v] : kept.Snapshot()) Put(prefs(), k, v);
        Load();
    }
    platform::Prefs CopyStore() {
        platform::Prefs copy = platform::Prefs::InMemory();
        if (driver)
            for (auto& [k, v] : prefs().Snapshot()) Put(copy, k, v);
        return copy;
    }
    static void Put(platform::Prefs& p, const std::string& k, const platform::PrefValue& v) {
        if (auto* i = std::get_if<int>(&v)) p.SetInt(k, *i);
        else if (auto* f = std::get_if<float>(&v)) p.SetFloat(k, *f);
        else p.SetString(k, std::get<std::string>(v));
    }
    void TutorialReachedSignIn() { prefs().SetInt(keys::kTeacherOver2, 1); }
    bool TileWhite(int i) {
        return driver->Get(Tile(i)).Get<platform::Image>()->color == platform::Color::White();
    }
    bool Masked(int i) { return Shown(Tile(i) + "/mask"); }
    DailySignIn& signIn() { return Behaviour<DailySignIn>(); }
};

TEST_F(SignIn, NothingBeforeTheTutorialReachesItsLesson) {
    Load();
    EXPECT_FALSE(Shown(kPanel));
    EXPECT_FALSE(prefs().HasKey(keys::kQianDaoNum));
}

TEST_F(SignIn, SevenDaysGrantTheirRewardsInTurnAndThenNothingMore) {
    MakeDriver("2026-03-01 10:00:00");
    TutorialReachedSignIn();
    prefs().SetString(keys::kGoldNum, "20");
    Load();
    ASSERT_TRUE(Shown(kPanel));
    EXPECT_EQ(prefs().GetInt(keys::kQianDaoNum, -1), 0);
    EXPECT_TRUE(TileWhite(0));
    EXPECT_FALSE(TileWhite(1));
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(Masked(i));

    auto* ring = driver->Get("Canvas/qianDaoSys/dialog/claimFx").Get<platform::Animator>();
    EXPECT_FALSE(ring->IsInState("ring"));
    Press(kClaim);
    EXPECT_EQ(game::Wallet::Balance(game::Currency::Juice), 180020);
    driver->RunFrames(1);
    EXPECT_TRUE(ring->IsInState("ring")) << "the claim answers with a ring";
    Press(kClaim);  // a second press in the same start does nothing
    EXPECT_EQ(prefs().GetInt(keys::kQianDaoNum), 1);
    driver->RunSeconds(1.1);
    EXPECT_FALSE(Shown(kPanel));

    for (int day = 2; day <= 7; ++day) {
        SCOPED_TRACE(day);
        StartOn("2026-03-0" + std::to_string(day) + " 10:00:00");
        ASSERT_TRUE(Shown(kPanel));
        for (int i = 0; i < day - 1; ++i) EXPECT_TRUE(TileWhite(i) && Masked(i));
        EXPECT_TRUE(TileWhite(day - 1));
        EXPECT_FALSE(Masked(day - 1));
        Press(kClaim);
        EXPECT_EQ(prefs().GetInt(keys::kQianDaoNum), day);
    }
    // Every buff of days 2 to 6 is running (no minute of play has passed in between).
    EXPECT_TRUE(game::DragAttack::SourceOn(game::DragAttack::kSignIn));
    EXPECT_DOUBLE_EQ(Attribute::attribute1, 2);
    EXPECT_DOUBLE_EQ(Attribute::attribute7, 2);
    EXPECT_DOUBLE_EQ(Attribute::attribute12, 2);
    EXPECT_DOUBLE_EQ(Attribute::attribute13, 2);
    EXPECT_FLOAT_EQ(prefs().GetFloat(keys::kAttribute21), 0.001f);
    EXPECT_FLOAT_EQ(Attribute::attribute21, 0.001f);

    StartOn("2026-03-20 10:00:00");
    EXPECT_FALSE(Shown(kPanel));
}

TEST_F(SignIn, SameDayRestartAndAClockMovedBackOfferNothing) {
    MakeDriver("2026-03-01 10:00:00");
    TutorialReachedSignIn();
    Load();
    ASSERT_TRUE(Shown(kPanel));
    // Not claimed: the offer is lost for the day.
    StartOn("2026-03-01 18:00:00");
    EXPECT_FALSE(Shown(kPanel));
    StartOn("2026-03-02 08:00:00");
    EXPECT_TRUE(Shown(kPanel));
    EXPECT_TRUE(TileWhite(0));  // the same tile again
    Press(kClaim);
    // The clock goes back a week, then forward to the day after the claim: only days the game
    // has not seen yet count.
    StartOn("2026-02-22 08:00:00");
    EXPECT_FALSE(Shown(kPanel));
    StartOn("2026-03-02 20:00:00");
    EXPECT_FALSE(Shown(kPanel));
    StartOn("2026-03-03 08:00:00");
    EXPECT_TRUE(Shown(kPanel));
    EXPECT_TRUE(Masked(0));
}

TEST_F(SignIn, ABuffCountsMinutesOfPlayAndSurvivesARestartWithoutDoubling) {
    MakeDriver("2026-03-05 10:00:00");
    TutorialReachedSignIn();
    prefs().SetInt(keys::kQianDaoNum, 2);
    prefs().SetString(keys::kQianDaoTime, "2026-03-04");
    Load();
    Press(kClaim);  // day 3: hero damage x2 for 1440 minutes of play
    EXPECT_DOUBLE_EQ(Attribute::attribute1, 2);
    driver->RunSeconds(600.5);
    EXPECT_EQ(prefs().GetInt(keys::QianDaoKey(2)), 1430);

    StartOn("2026-03-05 12:00:00");
    EXPECT_DOUBLE_EQ(Attribute::attribute1, 2);
    // The tutorial's lesson runs the check again in the same start: nothing doubles, one countdown.
    signIn().QianDaoRead();
    signIn().QianDaoRead();
    EXPECT_DOUBLE_EQ(Attribute::attribute1, 2);
    driver->RunSeconds(60.5);
    EXPECT_EQ(prefs().GetInt(keys::QianDaoKey(2)), 1429);

    // Its last minute ends it and restores the exact base.
    prefs().SetInt(keys::QianDaoKey(2), 1);
    driver->RunSeconds(60.5);
    EXPECT_EQ(prefs().GetInt(keys::QianDaoKey(2)), 0);
    EXPECT_DOUBLE_EQ(Attribute::attribute1, 1);
    EXPECT_FALSE(signIn().BuffCounting(2));
}

TEST_F(SignIn, EndedBuffsLeaveNoTraceAndDaySevenAddsToTheStoredChance) {
    MakeDriver("2026-03-05 10:00:00");
    TutorialReachedSignIn();
    prefs().SetInt(keys::kQianDaoNum, 6);
    prefs().SetString(keys::kQianDaoTime, "2026-03-04");
    for (int d = 1; d <= 5; ++d) prefs().SetInt(keys::QianDaoKey(d), 0);
    prefs().SetFloat(keys::kAttribute21, 0.05f);
    Load();
    EXPECT_FALSE(game::DragAttack::SourceOn(game::DragAttack::kSignIn));
    EXPECT_DOUBLE_EQ(Attribute::attribute1, 1);
    EXPECT_DOUBLE_EQ(Attribute::attribute13, 1);
    for (int d = 1; d <= 5; ++d) EXPECT_FALSE(signIn().BuffCounting(d));
    Press(kClaim);
    EXPECT_FLOAT_EQ(prefs().GetFloat(keys::kAttribute21), 0.051f);
    EXPECT_EQ(prefs().GetInt(keys::kQianDaoNum), 7);
}

TEST_F(SignIn, TheDragBuffTurnsDragAttackOnUntilItsTimeIsUp) {
    MakeDriver("2026-03-05 10:00:00");
    TutorialReachedSignIn();
    prefs().SetInt(keys::kQianDaoNum, 1);
    prefs().SetString(keys::kQianDaoTime, "2026-03-04");
    Load();
    Press(kClaim);
    EXPECT_TRUE(game::DragAttack::IsOn());
    EXPECT_EQ(prefs().GetInt(keys::QianDaoKey(1)), 1440);
    prefs().SetInt(keys::QianDaoKey(1), 1);
    driver->RunSeconds(60.5);
    EXPECT_FALSE(game::DragAttack::SourceOn(game::DragAttack::kSignIn));
}

}  // namespace
