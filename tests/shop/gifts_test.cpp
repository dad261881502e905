// The off-line award, the free gift, the new-hand gift and the card's daily award.

#include <cmath>

#include "core/double2unit.h"
#include "game/drag_attack.h"
#include "platform/ads.h"
#include "shop_scene.h"

// Drives the real scene through the awards a player collects outside the ordinary shop slots. Most
// tests seed the store through the callback of StartVeteran, which runs before the scene loads,
// then press the panels' own buttons and compare the wallet and the saved keys. Restart builds a
// new driver on the same folder, so what holds after it was read back from the store, while Fresh
// empties the folder between players. Expected off-line sums come from Award, whose result the
// tests compare with the balance.
class Gifts : public ShopScene {
  protected:
    std::string Offline() { return std::string(kPanels) + "outLineAward"; }
    // 480 counted minutes at level 1 with no bell tower: minutes x 1.04 (as a float) x 4.
    static double Award(double minutes) { return std::min(minutes, 480.0) * static_cast<double>(1.04f) * 4; }
};

TEST_F(Gifts, OfflineAwardCountsTenMinutesToEightHoursAndPaysOnCollect) {
    struct Case {
        double minutesAway;
        bool shown;
    };
    // Each case begins with an emptied store, so an award left by one length of absence cannot
    // show up in the next.
    for (Case c : {Case{5, false}, Case{10, true}, Case{600, true}}) {
        SCOPED_TRACE(c.minutesAway);
        Fresh();
        StartVeteran("2026-01-05 09:00:00",
                     [](platform::Prefs& p) { p.SetString(keys::kOutlineAwardTime, "2026-01-05 09:00:00"); });
        Restart(c.minutesAway);
        EXPECT_EQ(Active(Offline()), c.shown);
        if (!c.shown) continue;
        EXPECT_EQ(Label(Offline() + "/bg/num"), Tools::Double2Unit::D2U(Tools::NumberText(Award(c.minutesAway))));
        EXPECT_NE(Label(Offline() + "/bg/away").find("At most 8 hours count"), std::string::npos);
        ASSERT_TRUE(driver->PressButton(Offline() + "/bg/collect"));
        EXPECT_NEAR(Juice(), Award(c.minutesAway), 1e-9);
        EXPECT_FALSE(Active(Offline()));
    }
    // Ten hours away count as 480 minutes: 480 x 1.04 x 4 = 1996.8. The tolerance is wider than
    // the 1e-9 above because 1.04f widened to double is about 4e-8 below 1.04, which 1920
    // magnifies to roughly 7e-5.
    EXPECT_NEAR(Award(600), 1996.8, 1e-4);
}

TEST_F(Gifts, TheDoubledOfflineAwardWaitsForAVideoWatchedToTheEnd) {
    // From 23:00 to 09:00 is 600 minutes, over the cap, so the doubled award is 2 x 1996.8 =
    // 3993.6.
    StartVeteran("2026-01-05 09:00:00",
                 [](platform::Prefs& p) { p.SetString(keys::kOutlineAwardTime, "2026-01-04 23:00:00"); });
    auto& video = dynamic_cast<platform::LocalRewardedVideo&>(driver->engine().ads());
    ASSERT_TRUE(driver->PressButton(Offline() + "/bg/21"));
    ASSERT_TRUE(video.Showing());
    EXPECT_DOUBLE_EQ(Juice(), 0);  // nothing before the end
    driver->RunSeconds(video.GetOptions().countdownSeconds + 0.2);
    EXPECT_NEAR(Juice(), 2 * Award(600), 1e-9);
    EXPECT_NEAR(Juice(), 3993.6, 1e-3);
    EXPECT_FALSE(Active(Offline()));
    // The reward was paid when the countdown ended; closing the video afterwards must not pay a
    // second time.
    video.PressClose();
    driver->RunFrames(2);
    EXPECT_NEAR(Juice(), 2 * Award(600), 1e-9);
}

TEST_F(Gifts, AQuitBeforeCollectingKeepsTheAwardAndNewFruitsDoNotChangeIt) {
    // Two hours away give 120 x 1.04 x 4, about 499.2.
    StartVeteran("2026-01-05 09:00:00",
                 [](platform::Prefs& p) { p.SetString(keys::kOutlineAwardTime, "2026-01-05 07:00:00"); });
    ASSERT_TRUE(Active(Offline()));
    const std::string shown = Label(Offline() + "/bg/num");
    RunMinutes(1);  // fruits come and go meanwhile
    Restart(30);    // and the player quits without collecting
    ASSERT_TRUE(Active(Offline()));
    EXPECT_EQ(Label(Offline() + "/bg/num"), shown);
    ASSERT_TRUE(driver->PressButton(Offline() + "/bg/collect"));
    // Still the sum for 120 minutes: neither the minute played nor the 30 minutes of the second
    // absence is added to an award that is waiting.
    EXPECT_NEAR(Juice(), Award(120), 1e-9);
    // Five minutes is under the ten-minute threshold, so a panel here could only be the collected
    // award coming back.
    Restart(5);
    EXPECT_FALSE(Active(Offline()));
}

TEST_F(Gifts, AClockMovedBackGrantsNoOfflineAward) {
    // By the award time alone, three hours would have been earned; the later last-seen time is
    // what rules the award out.
    StartVeteran("2026-01-05 09:00:00", [](platform::Prefs& p) {
        p.SetString(keys::kOutlineAwardTime, "2026-01-05 06:00:00");
        p.SetString(keys::kLastSeenTime, "2026-01-06 09:00:00");  // seen a day later than now
    });
    EXPECT_FALSE(Active(Offline()));
    // With no pending award saved, a later start has nothing to bring back either.
    EXPECT_FALSE(prefs().HasKey(keys::kOfflineAwardPending));
    // The first start after the tutorial only notes the time.
    Fresh();
    StartVeteran();
    EXPECT_FALSE(Active(Offline()));
    EXPECT_TRUE(prefs().HasKey(keys::kOutlineAwardTime));
}

TEST_F(Gifts, TheFreeGiftResumesAfterARestartAndIsNotOfferedWhileDragIsOn) {
    // Must be set before the start, which copies it into the driver's options. At three frames a
    // second, 20 minutes take about 3,600 frames instead of 72,000.
    step = 1.0 / 3;
    StartVeteran();
    const std::string button = std::string(kShop) + "freeGiftButton";
    ASSERT_TRUE(Active(button));
    ASSERT_TRUE(driver->PressButton(button));
    EXPECT_TRUE(game::DragAttack::IsOn());
    EXPECT_FALSE(Active(button));
    RunMinutes(20);
    EXPECT_EQ(prefs().GetInt(keys::kFreeGiftTime), 40);
    Restart(60);
    // The hour away took nothing off the 40 minutes left, since only minutes of play count.
    EXPECT_EQ(prefs().GetInt(keys::kFreeGiftTime), 40);
    EXPECT_TRUE(game::DragAttack::SourceOn(game::DragAttack::kFreeGift));
    EXPECT_EQ(Label("Canvas/shop/buffs/buff5/timeText"), "00\xEF\xBC\x9A" "40");
    EXPECT_NEAR(driver->Get("Canvas/shop/buffs/buff5/mask").Get<platform::Image>()->fillAmount, 40.0 / 60, 1e-6);
    // Another check (as the tutorial's) restarts the countdown once, not twice.
    shop->FreeGiftTest();
    // Two countdowns running side by side would leave 38 here.
    RunMinutes(1);
    EXPECT_EQ(prefs().GetInt(keys::kFreeGiftTime), 39);
    RunMinutes(39);
    EXPECT_EQ(prefs().GetInt(keys::kFreeGiftTime), 0);
    Restart(1);
    EXPECT_FALSE(game::DragAttack::IsOn());
    EXPECT_FALSE(Active(button));  // used: never offered again

    // With the drag item owned the gift is not offered.
    Fresh();
    // Both keys are written before the scene loads, so the start itself already finds the drag
    // item owned.
    StartVeteran("2026-01-05 09:00:00", [this](platform::Prefs& p) {
        p.SetFloat("Endless Dragtime", 1);
        p.SetInt("Endless Dragcount", 1);
    });
    EXPECT_TRUE(game::DragAttack::SourceOn(game::DragAttack::kBought));
    EXPECT_FALSE(Active(button));
}

TEST_F(Gifts, TheNewHandGiftGrantsItem12OnceAndHidesItsButton) {
    Start();
    const std::string button = std::string(kShop) + "newHandButton";
    ASSERT_TRUE(driver->PressButton(button));
    ASSERT_TRUE(driver->PressButton(std::string(kPanels) + "newHandAward/bg/12"));
    ASSERT_TRUE(driver->PressButton(std::string(kPanels) + "purchaseConfirm/panel/box/confirm"));
    EXPECT_DOUBLE_EQ(Juice(), 1000000);
    EXPECT_EQ(prefs().GetInt(keys::kNewHand), 1);
    EXPECT_FALSE(Active(button));
    EXPECT_FALSE(Active(std::string(kPanels) + "newHandAward"));
    // Calls the grant directly, past the hidden button, to show that the grant itself refuses a
    // second time.
    EXPECT_FALSE(ADAndMoney::Instance()->BuySuccess(12));
    EXPECT_DOUBLE_EQ(Juice(), 1000000);
    Restart(1);
    EXPECT_FALSE(Active(button));
}

TEST_F(Gifts, TheCardsDailyAwardComesOncePerCalendarDay) {
    Start();
    const std::string daily = std::string(kPanels) + "everdayAward";
    ASSERT_TRUE(BuyInShop(16));
    // The notice must not be closed through CloseNotice here: that helper would collect the daily
    // award before it can be checked.
    ASSERT_TRUE(Active(daily));  // the day of the purchase
    ASSERT_TRUE(driver->PressButton(daily + "/bg/confirm"));
    EXPECT_DOUBLE_EQ(Juice(), 1000000);
    EXPECT_DOUBLE_EQ(Gold(), 10);
    EXPECT_DOUBLE_EQ(Ore(), 100);
    shop->EveryDayConfirm();  // one award per showing
    EXPECT_DOUBLE_EQ(Juice(), 1000000);
    Restart(60);  // the same day
    EXPECT_FALSE(Active(daily));
    // The clock goes from about 10:00 on the 5th to 10:00 on the 6th, so the calendar date
    // changes.
    Restart(24 * 60);  // the next day
    EXPECT_TRUE(Active(daily));
    EXPECT_EQ(Label(daily + "/bg/awardText"), "(" + Tools::Double2Unit::D2U("1000000") + " juice)(" +
                                                  Tools::Double2Unit::D2U("10") + " gold)(" +
                                                  Tools::Double2Unit::D2U("100") + " ore)");
}

// A purchase and a reward taken answer with the ring over the screen; a purchase called off does
// not.
TEST_F(Gifts, APurchaseAndARewardTakenFlashTheRing) {
    // Runs one frame before looking, so the animator has had a chance to act on the press just
    // made.
    auto ringing = [&] {
        driver->RunFrames(1);
        return driver->Get(std::string(kPanels) + "rewardFx").Get<platform::Animator>()->IsInState("ring");
    };
    StartVeteran();
    std::string slot = OpenSlot(5);
    ASSERT_TRUE(driver->PressButton(slot + "/shopbg/buy"));
    ASSERT_TRUE(driver->PressButton(std::string(kPanels) + "purchaseConfirm/panel/box/cancel"));
    EXPECT_FALSE(ringing()) << "nothing bought";
    ASSERT_TRUE(BuyInShop(5));
    EXPECT_TRUE(ringing());

    Fresh();
    StartVeteran("2026-01-05 09:00:00",
                 [](platform::Prefs& p) { p.SetString(keys::kOutlineAwardTime, "2026-01-05 09:00:00"); });
    Restart(60);
    // The waiting award alone does not ring; only collecting it does.
    EXPECT_FALSE(ringing());
    ASSERT_TRUE(driver->PressButton(Offline() + "/bg/collect"));
    EXPECT_TRUE(ringing());
}

TEST_F(Gifts, ADailyAwardLeftOpenAtAQuitWaitsUntilCollected) {
    Start();
    const std::string daily = std::string(kPanels) + "everdayAward";
    ASSERT_TRUE(BuyInShop(16));
    ASSERT_TRUE(Active(daily));
    Restart(60);  // killed with the panel open, started again the same day
    ASSERT_TRUE(Active(daily));
    ASSERT_TRUE(driver->PressButton(daily + "/bg/confirm"));
    EXPECT_DOUBLE_EQ(Juice(), 1000000);
    EXPECT_DOUBLE_EQ(Ore(), 100);
    Restart(60);
    EXPECT_FALSE(Active(daily));
    shop->EveryDayConfirm();  // nothing left to collect
    EXPECT_DOUBLE_EQ(Juice(), 1000000);
    // The next day's award, left open and then collected a day later, is paid once as well.
    Restart(24 * 60);
    ASSERT_TRUE(Active(daily));
    Restart(24 * 60);
    ASSERT_TRUE(Active(daily));
    ASSERT_TRUE(driver->PressButton(daily + "/bg/confirm"));
    // One million from the 5th and one more for the award left open on the 6th and collected on
    // the 7th; paying for both days would give three million.
    EXPECT_DOUBLE_EQ(Juice(), 2000000);
    EXPECT_FALSE(prefs().HasKey(keys::kEverDayAwardPending));
}
