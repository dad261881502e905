// Tavern missions on the injected clock: slots by tavern level, the chooser, completion in any
// order, the quick completion after its video, and a rebirth in the middle.

#include <gmock/gmock.h>

#include "core/number_text.h"
#include "game/reward_hooks.h"
#include "progress_scene.h"

namespace {

// Slots count from zero and child may be a nested path: Slot(0, "sliderbg/missionTimeText") gives
// "Canvas/barPanel/dialog/mission0/sliderbg/missionTimeText".
std::string Slot(int k, const char* child) {
    return "Canvas/barPanel/dialog/mission" + std::to_string(k) + "/" + child;
}
std::string Friend(int i) {
    return "Canvas/barPanel/friendChoosePanel/dialog/friend" + std::to_string(i);
}

}  // namespace

// 3909 is 1 x 3600 + 5 x 60 + 9. A negative time is held at zero, and hours neither wrap at a day
// nor stop at two digits: 360000 / 3600 is 100.
TEST(TavernTimeText, HoursMinutesSeconds) {
    EXPECT_EQ(BarControl::TimeText(3909), "01:05:09");
    EXPECT_EQ(BarControl::TimeText(300), "00:05:00");
    EXPECT_EQ(BarControl::TimeText(0), "00:00:00");
    EXPECT_EQ(BarControl::TimeText(-5), "00:00:00");
    EXPECT_EQ(BarControl::TimeText(360000), "100:00:00");
}

// A test calls Open first, then Send to put a partner on a mission, then Later to let time pass.
// Send and Later act on the scene that Open loaded.
class TavernScene : public ProgressScene {
  protected:
    // Tavern at level 2, two partners unlocked, missions twice as fast.
    void Open(int barLevel = 2) {
        MakeOnDisk();
        prefs().SetInt(keys::kBarLevelNum, barLevel);
        prefs().SetString(keys::kResourceNum, "0");
        prefs().SetString(keys::kStoneNum, "0");
        // This factor scales every duration the tests rely on: the 300 s mission of slot 0 takes
        // 150 s and the 1800 s one of slot 1 takes 900 s.
        prefs().SetString(keys::kAttribute19, "0.5");
        UnlockPartner("Steelman");
        UnlockPartner("Bramble");
        LoadAll();
        Press("Canvas/tavernButton");
    }
    void Send(int slot, int partner) {
        Press(Slot(slot, "beginMissinButton"));
        // A failed ASSERT here leaves only Send, not the test that called it, so later failures in
        // the same test may just follow from this one.
        ASSERT_TRUE(Shown("Canvas/barPanel/friendChoosePanel"));
        Press(Friend(partner));
    }
    // Moves the wall clock and lets the tavern's once-a-second refresh run.
    void Later(double seconds) {
        driver->clock().AdvanceSeconds(seconds);
        // Slightly more than a second, so that one refresh falls inside the run whatever its
        // phase; labels and buttons are stale until it has happened.
        driver->RunSeconds(1.1);
    }
    double Ore() { return game::Wallet::Balance(game::Currency::Ore); }
    std::string Saved() { return prefs().GetString(keys::kMissionControlArray); }
};

TEST_F(TavernScene, A300SecondMissionAtHalfTimeIsDoneAfter150Seconds) {
    Open();
    // Level 2 opens slots 0 and 1, so slot 2 is the first one still masked.
    EXPECT_FALSE(Shown(Slot(0, "mask")));
    EXPECT_FALSE(Shown(Slot(1, "mask")));
    EXPECT_TRUE(Shown(Slot(2, "mask")));
    EXPECT_EQ(Label(Slot(0, "missionNameText").c_str()), "Scout the Orchard");
    EXPECT_EQ(Label(Slot(0, "sliderbg/missionTimeText").c_str()), "00:02:30");
    Send(0, 0);
    EXPECT_FALSE(Shown("Canvas/barPanel/friendChoosePanel"));
    EXPECT_NE(prefs().GetString("Steelman").find(R"("inMisson":true)"), std::string::npos);
    // Once a partner is sent, the slot's begin button carries that partner's picture.
    EXPECT_EQ(driver->Get(Slot(0, "beginMissinButton")).Get<platform::Image>()->sprite, "伙伴头像/0");
    EXPECT_EQ(Label(Slot(0, "sliderbg/missionTimeText").c_str()), "00:02:30");

    Later(140);
    EXPECT_FALSE(Shown(Slot(0, "completButton")));
    // The pattern needs a single-digit second, so it matches only while less than ten seconds
    // remain.
    EXPECT_THAT(Label(Slot(0, "sliderbg/missionTimeText").c_str()), ::testing::MatchesRegex("00:00:0[0-9]"));
    Later(10);
    EXPECT_TRUE(Shown(Slot(0, "completButton")));
    // A finished mission shows the short "00:00", not the "00:00:00" that TimeText(0) gives.
    EXPECT_EQ(Label(Slot(0, "sliderbg/missionTimeText").c_str()), "00:00");

    Press(Slot(0, "completButton"));
    EXPECT_EQ(Ore(), 10);
    // Collecting empties the slot, and its bar goes back to full.
    EXPECT_FLOAT_EQ(driver->Get(Slot(0, "sliderbg/missiongSlider")).Get<platform::Image>()->fillAmount, 1);
    EXPECT_FALSE(Shown(Slot(0, "completButton")));
    EXPECT_NE(prefs().GetString("Steelman").find(R"("inMisson":false)"), std::string::npos);
}

TEST_F(TavernScene, TwoFinishedMissionsPayBothInEitherOrder) {
    for (bool firstSlotFirst : {true, false}) {
        SCOPED_TRACE(firstSlotFirst);
        Open();
        Send(0, 0);
        Send(1, 1);
        Later(900);  // slot 1's 1800 s at half time
        const int first = firstSlotFirst ? 0 : 1;
        Press(Slot(first, "completButton"));
        // The first collection removes an entry from the saved list; the second press must still
        // find its own mission, whichever of the two went first.
        Press(Slot(1 - first, "completButton"));
        EXPECT_EQ(Ore(), 10 + 35);
        EXPECT_EQ(Saved(), R"({"missionControlArray":[]})");
        EXPECT_NE(prefs().GetString("Steelman").find(R"("inMisson":false)"), std::string::npos);
        EXPECT_NE(prefs().GetString("Bramble").find(R"("inMisson":false)"), std::string::npos);
        // The fixture is torn down and built again by hand so that the second order starts from a
        // new save. The last SetUp leaves a live fixture for the framework's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(TavernScene, OnlyAFinishedMissionPaysAndABusyPartnerCannotBeChosen) {
    Open();
    Send(0, 0);
    // Called directly because no collect button is shown yet: MissonComplete itself has to refuse,
    // whatever the interface hides.
    bar->MissonComplete(0);  // still running
    bar->MissonComplete(1);  // nothing there
    EXPECT_EQ(Ore(), 0);
    Press(Slot(1, "beginMissinButton"));
    EXPECT_TRUE(Shown(Friend(0) + "/inMisson"));
    EXPECT_FALSE(Shown(Friend(1) + "/inMisson"));
    EXPECT_TRUE(Shown(Friend(2) + "/mask"));  // locked
    Press(Friend(0));
    // An accepted choice closes the chooser, so its staying open is the sign of a refusal.
    EXPECT_TRUE(Shown("Canvas/barPanel/friendChoosePanel"));  // refused
    EXPECT_EQ(MissionControlArray::FromJson(Saved()).missionControlArray.size(), 1u);
}

TEST_F(TavernScene, AfterARebirthTheMissionPaysAndItsPartnerIsNotSentTwice) {
    Open();
    Send(0, 0);
    HeroRecord(prefs(), 501);
    game::signals().heroLevelled.Emit(501);
    bar->BarClose();
    Press("Canvas/rebirth/rebirthButton");
    Press("Canvas/zhuanShengPanel/dialog/confirmButton");
    // The rebirth drops the partner's record and the inMisson flag in it, so from here only the
    // saved mission list can tell that Steelman is away.
    ASSERT_FALSE(prefs().HasKey("Steelman"));
    driver->RunSeconds(5.5);

    // Unlocked again, Steelman is still away on the first mission.
    UnlockPartner("Steelman");
    Press("Canvas/tavernButton");
    Press(Slot(1, "beginMissinButton"));
    EXPECT_TRUE(Shown(Friend(0) + "/inMisson"));
    Press(Friend(0));
    EXPECT_EQ(MissionControlArray::FromJson(Saved()).missionControlArray.size(), 1u);
    bar->ChooseClose();

    // 300 s is the mission's whole length, enough even without the halving.
    Later(300);
    Press(Slot(0, "completButton"));
    EXPECT_EQ(Ore(), 10);
    EXPECT_EQ(Saved(), R"({"missionControlArray":[]})");
}

TEST_F(TavernScene, AQuickCompletionIsKeptAcrossARestart) {
    Open();
    Send(0, 0);
    // A slot with no mission asks for no video.
    bar->MissionQuicklyComplete(1);
    EXPECT_TRUE(askedRewards.empty());
    Press(Slot(0, "quicklyComplet"));
    ASSERT_EQ(askedRewards, std::vector<std::string>{"22"});
    // Pressing the button only asks for reward 22; the mission is finished when the hook runs.
    ASSERT_TRUE(game::RewardHooks::Run(22));  // the video was watched

    // The clock is not moved on by the mission's 150 s, so the collect button below can only come
    // from the saved quick completion.
    Restart();
    Press("Canvas/tavernButton");
    driver->RunSeconds(1.1);
    EXPECT_TRUE(Shown(Slot(0, "completButton")));
    Press(Slot(0, "completButton"));
    EXPECT_EQ(Ore(), 10);
}

TEST_F(TavernScene, TheRewardBelongsToTheMissionItWasAskedFor) {
    Open();
    Send(0, 0);
    Press(Slot(0, "quicklyComplet"));
    Later(300);
    Press(Slot(0, "completButton"));
    Send(0, 1);  // a new mission in the same slot before the video ends
    // The hook still runs, but the mission it was asked for has been collected. Tied to the slot
    // alone, it would finish Bramble's new mission at once.
    ASSERT_TRUE(game::RewardHooks::Run(22));
    driver->RunSeconds(1.1);
    EXPECT_FALSE(Shown(Slot(0, "completButton")));
}

TEST_F(TavernScene, AClockMovedBackShowsTheTimeLeftInsteadOfCollect) {
    Open();
    // Looked up again on each call, since the sprite changes with the mission's state.
    auto quickSprite = [&] { return driver->Get(Slot(0, "quicklyComplet")).Get<platform::Image>()->sprite; };
    Send(0, 0);
    EXPECT_EQ(quickSprite(), bar->quicklyComleteSprites[1]);
    Later(150);
    ASSERT_TRUE(Shown(Slot(0, "completButton")));
    EXPECT_EQ(quickSprite(), bar->quicklyComleteSprites[0]);  // done: no video to offer

    // An hour back, the mission has not begun by the clock: its time left shows, not Collect.
    Later(-3600);
    EXPECT_FALSE(Shown(Slot(0, "completButton")));
    // The time left is capped at the full length: uncapped, it would be about 150 + 3450 = 3600 s,
    // or "01:00:00".
    EXPECT_EQ(Label(Slot(0, "sliderbg/missionTimeText").c_str()), "00:02:30");
    EXPECT_EQ(quickSprite(), bar->quicklyComleteSprites[1]);
    EXPECT_EQ(Ore(), 0);

    // Set right, it is done again and pays.
    Later(3600);
    ASSERT_TRUE(Shown(Slot(0, "completButton")));
    Press(Slot(0, "completButton"));
    EXPECT_EQ(Ore(), 10);

    // A video watched while the clock is back finishes the mission at once all the same.
    Send(0, 1);
    Later(-3600);
    Press(Slot(0, "quicklyComplet"));
    ASSERT_TRUE(game::RewardHooks::Run(22));
    driver->RunSeconds(1.1);
    ASSERT_TRUE(Shown(Slot(0, "completButton")));
    Press(Slot(0, "completButton"));
    // Two missions at 10 each: the one collected after the clock was set right and the one
    // finished by video.
    EXPECT_EQ(Ore(), 20);
}

TEST_F(TavernScene, LevelsUpWithGoldAndShowsMaxOnThePriceAtTheTop) {
    Open(0);
    std::vector<game::Currency> shorts;
    std::vector<int> offers;
    game::signals().purchaseShort.Connect([&](game::Currency c) { shorts.push_back(c); });
    game::signals().offerRequested.Connect([&](int id) { offers.push_back(id); });
    EXPECT_EQ(Label("Canvas/barPanel/dialog/upButton/price"), "5");
    Press("Canvas/barPanel/dialog/upButton");
    // With too little gold for the price of 5, a press reports the shortage, asks for offer 18 and
    // leaves the level alone.
    EXPECT_EQ(shorts, std::vector<game::Currency>{game::Currency::Gold});
    EXPECT_EQ(offers, std::vector<int>{18});
    EXPECT_EQ(prefs().GetInt(keys::kBarLevelNum), 0);

    // The five prices from level 0 to 5 add up to 410, so 7 is left over and shows that each was
    // charged exactly once.
    game::Wallet::Set(game::Currency::Gold, 5 + 15 + 40 + 100 + 250 + 7);
    for (int k = 0; k < 5; ++k) Press("Canvas/barPanel/dialog/upButton");
    EXPECT_EQ(prefs().GetInt(keys::kBarLevelNum), 5);
    EXPECT_FALSE(Shown(Slot(4, "mask")));
    EXPECT_EQ(Label("Canvas/barPanel/dialog/level"), "LV.5");
    EXPECT_EQ(Label("Canvas/barPanel/dialog/upButton/price"), "MAX！");
    EXPECT_EQ(Label("Canvas/barPanel/dialog/gold"), "7");
    Press("Canvas/barPanel/dialog/upButton");
    // At the top level a press costs nothing.
    EXPECT_EQ(game::Wallet::Balance(game::Currency::Gold), 7);
    EXPECT_EQ(Label("Canvas/barPanel/dialog/gold"), "7");
}
