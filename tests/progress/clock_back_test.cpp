// Every saved time of every subsystem, with the wall clock moved 8 hours back for a minute of
// play and then set right 3 minutes later: nothing may be granted for the hours the clock lied
// about, and nothing earned for real may be lost.

#include <chrono>
#include <functional>
#include <string>

#include "companions/skill_control.h"
#include "platform/clock.h"
#include "progress_scene.h"
#include "shop/shop_control.h"
#include "village/daily_sign_in.h"

namespace {

using std::chrono::hours;
using std::chrono::minutes;

// 8 hours back from here is the day before, so a date saved from the moved-back clock shows.
constexpr const char* kStart = "2026-01-05 06:00:00";

class ClockMovedBack : public ProgressScene {
  public:
    // The table's steps reach the fixture's helpers.
    using BattleScene::KillWithTaps;
    using BattleScene::Label;
    using BattleScene::driver;
    using BattleScene::prefs;
    using ProgressScene::Press;
    using ProgressScene::Shown;

    void StartVeteran(const std::function<void(ClockMovedBack&)>& more) {
        MakeOnDisk(kStart);
        auto& p = prefs();
        p.SetInt(keys::kTeacherOver, 1);
        p.SetInt(keys::kTeacherOver3, 1);
        p.SetString(keys::kOutlineAwardTime, kStart);
        if (more) more(*this);
        LoadAll();
    }
    // Quits and starts again at the time the wall clock reads.
    void RestartNow() {
        const std::string at = platform::FormatDateTime(driver->clock().Now());
        Restart(at.c_str());
    }
    ShopControl& Shop() { return *driver->engine().scenes().FindBehaviour<ShopControl>(); }
    // Slot 0's task takes 300 s.
    void SendOnFiveMinutes() {
        Press("Canvas/tavernButton");
        Press("Canvas/barPanel/dialog/mission0/beginMissinButton");
        Press("Canvas/barPanel/friendChoosePanel/dialog/friend0");
    }
    static void TavernWithOnePartner(ClockMovedBack& t) {
        t.prefs().SetInt(keys::kBarLevelNum, 1);
        t.prefs().SetString(keys::kResourceNum, "0");
        t.prefs().SetString(keys::kAttribute19, "1");
        t.UnlockPartner("Steelman");
    }
    static double Balance(game::Currency c) { return game::Wallet::Balance(c); }
    bool OfflinePending() { return prefs().HasKey(keys::kOfflineAwardPending); }
};

struct Case {
    const char* what;
    std::function<void(ClockMovedBack&)> before;  // the store at the first start, on time
    std::function<void(ClockMovedBack&)> whileBack;
    std::function<void(ClockMovedBack&)> afterSetRight;  // after a restart on the right time
};

const std::string kSlot = "Canvas/barPanel/dialog/mission0/";

TEST_F(ClockMovedBack, NoSubsystemGrantsAnythingForAClockMovedBackAndThenSetRight) {
    const Case cases[] = {
        {"fruits write the off-line award's reference while the clock is back", {},
         [](ClockMovedBack& t) {
             t.KillWithTaps();
             t.KillWithTaps();
         },
         [](ClockMovedBack& t) {
             EXPECT_FALSE(t.OfflinePending());
             EXPECT_FALSE(t.Shown("Canvas/shop/panels/outLineAward"));
         }},
        {"an off-line award collected while the clock is back",
         [](ClockMovedBack& t) { t.prefs().SetString(keys::kOutlineAwardTime, "2026-01-04 20:00:00"); },
         [](ClockMovedBack& t) {
             ASSERT_TRUE(t.OfflinePending());
             ASSERT_TRUE(t.driver->PressButton("Canvas/shop/panels/outLineAward/bg/collect"));
             EXPECT_GT(t.Balance(game::Currency::Juice), 0);
         },
         [](ClockMovedBack& t) {
             EXPECT_FALSE(t.OfflinePending());  // no second award
             EXPECT_FALSE(t.Shown("Canvas/shop/panels/outLineAward"));
         }},
        {"a tavern mission sent while the clock is back", ClockMovedBack::TavernWithOnePartner,
         [](ClockMovedBack& t) { t.SendOnFiveMinutes(); },
         [](ClockMovedBack& t) {
             t.Press("Canvas/tavernButton");
             t.driver->RunSeconds(1.1);
             // Sent about 4 minutes ago for real: a minute is left.
             EXPECT_FALSE(t.Shown(kSlot + "completButton"));
             EXPECT_EQ(t.Label((kSlot + "sliderbg/missionTimeText").c_str()).substr(0, 5), "00:00");
             EXPECT_NE(t.Label((kSlot + "sliderbg/missionTimeText").c_str()), "00:00");
             t.driver->clock().Advance(minutes(1) + std::chrono::seconds(5));
             t.driver->RunSeconds(1.1);
             EXPECT_TRUE(t.Shown(kSlot + "completButton"));
         }},
        {"the sign-in's first offer claimed while the clock is back",
         {},
         [](ClockMovedBack& t) {
             t.prefs().SetInt(keys::kTeacherOver2, 1);
             t.driver->engine().scenes().FindBehaviour<DailySignIn>()->QianDaoRead();
             ASSERT_TRUE(t.Shown("Canvas/qianDaoSys"));
             t.Press("Canvas/qianDaoSys/dialog/claimButton");
             EXPECT_EQ(t.prefs().GetInt(keys::kQianDaoNum), 1);
         },
         [](ClockMovedBack& t) {
             EXPECT_FALSE(t.Shown("Canvas/qianDaoSys"));  // the same day: no second claim
             EXPECT_EQ(t.prefs().GetString(keys::kQianDaoTime), "2026-01-05");
         }},
        {"the card's first daily award collected while the clock is back",
         {},
         [](ClockMovedBack& t) {
             ASSERT_TRUE(t.Shop().ShopBuy(16));
             ASSERT_TRUE(t.Shown("Canvas/shop/panels/everdayAward"));
             t.Press("Canvas/shop/panels/everdayAward/bg/confirm");
         },
         [](ClockMovedBack& t) {
             EXPECT_FALSE(t.Shown("Canvas/shop/panels/everdayAward"));  // the same day
             EXPECT_EQ(t.prefs().GetString(keys::kEverDayAwardTime), "2026-01-05");
         }},
        {"a limited offer raised while the clock is back",
         {},
         [](ClockMovedBack& t) {
             t.Shop().LimiteTimeGiftClick(17);
             EXPECT_FALSE(t.prefs().HasKey(keys::LimiteColdTimeKey(17)));  // refused
         },
         [](ClockMovedBack& t) {
             t.Shop().LimiteTimeGiftClick(17);
             EXPECT_EQ(t.prefs().GetString(keys::LimiteColdTimeKey(17)), "2026-01-05");
             EXPECT_GE(t.prefs().GetString(keys::ShowLimiteButtonTimeKey(17)), "2026-01-05 06:04:00");
         }},
        {"the free gift counts minutes of play, not the clock", {},
         [](ClockMovedBack& t) { t.Shop().FreeGiftGet(); },
         [](ClockMovedBack& t) { EXPECT_EQ(t.prefs().GetInt(keys::kFreeGiftTime), 59); }},
        {"a skill's cooldown counts play, not the clock",
         [](ClockMovedBack& t) {
             SkillInfor r;
             r.isUnlock = true;
             r.lvNum = 1;
             r.id = 0;
             r.name = "Heavy Blow";
             r.description = "{0}";
             r.basicValue = 30;
             r.effectRation = 1.1f;
             r.unlockCost = 1000;
             r.upLevelRotation = 1.5f;
             r.duration = 1;
             r.coolDownTime = 600;
             t.prefs().SetString("Heavy Blow", r.ToJson());
             t.prefs().SetFloat(keys::SkillCoolDownKey("Heavy Blow", 0), 300);
         },
         [](ClockMovedBack&) {},
         [](ClockMovedBack& t) {
             // About a minute of play came off the 300 s, whatever the clock did.
             float left = t.prefs().GetFloat(keys::SkillCoolDownKey("Heavy Blow", 0));
             EXPECT_GE(left, 300 - 72);
             EXPECT_LE(left, 300 - 55);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        driver.reset();
        std::filesystem::remove_all(dir);
        StartVeteran(c.before);
        driver->RunSeconds(1);
        driver->clock().Advance(-hours(8));
        c.whileBack(*this);
        driver->RunSeconds(60);
        // Set right, 3 minutes after the minute of play.
        driver->clock().Advance(hours(8) + minutes(3));
        driver->RunSeconds(1.1);
        RestartNow();
        c.afterSetRight(*this);
    }
}

TEST_F(ClockMovedBack, PlayWithTheClockBackCountsAsTimeSeenWhenItIsSetRight) {
    StartVeteran(TavernWithOnePartner);
    driver->clock().Advance(-hours(8));
    for (int m = 0; m < 10; ++m) {
        KillWithTaps();
        driver->RunSeconds(60);
    }
    // Sent after 10 minutes of play with the clock back; then the clock is set right.
    SendOnFiveMinutes();
    driver->clock().Advance(hours(8));
    driver->RunSeconds(1.1);
    RestartNow();
    // The player was here all along: no off-line award, and the mission has its 5 minutes to go.
    EXPECT_FALSE(OfflinePending());
    Press("Canvas/tavernButton");
    driver->RunSeconds(1.1);
    EXPECT_FALSE(Shown(kSlot + "completButton"));
    EXPECT_EQ(Label((kSlot + "sliderbg/missionTimeText").c_str()).substr(0, 5), "00:04");
}

}  // namespace
