// Rebirth: the reward and restart stage shown, the confirm's store changes all at once, the fight
// reset as for a new level, and what is kept.

#include <cmath>

#include "battle/fall_gold.h"
#include "core/number_text.h"
#include "progress_scene.h"

namespace {

const char* const kRebirthButton = "Canvas/rebirth/rebirthButton";
const char* const kConfirm = "Canvas/zhuanShengPanel/dialog/confirmButton";

}  // namespace

TEST(RebirthFormulas, RewardAndStartingJuice) {
    struct Case {
        int stage;
        double multiplier;
        double reward;
    };
    // The rows fit 10 x 1.1 to the power of whole ten-stage steps past 600, times the multiplier,
    // rounded up once at the end. Stage 609 has no full step and pays 10; stage 650 has five,
    // 16.1, which rounds up to 17. Doubling gives 32.2 and so 33, not 34, because the multiplier
    // comes before the rounding.
    for (const Case& c : {Case{350, 1, 10}, Case{609, 1, 10}, Case{610, 1, 12}, Case{650, 1, 17},
                          Case{650, 2, 33}, Case{350, 1.05, 11}}) {
        EXPECT_EQ(Rebirth::GoldReward(c.stage, c.multiplier), c.reward) << c.stage << " x" << c.multiplier;
    }
    // 10 x the float 1.1 is a hair above 11, so stage 610 already pays 12.
    // Far stages: paid in full, never capped.
    EXPECT_EQ(Rebirth::GoldReward(1600, 1), std::ceil(10 * std::pow(static_cast<double>(1.1f), 100)));
    EXPECT_GT(Rebirth::GoldReward(1600, 1), 10000);
    // Both fit (1.045^(stage - 1) + 10 x stage) x 500 x multiplier: stage 1 gives (1 + 10) x 500 =
    // 5500, and the 300 in the stage 30 check below is 10 x 30.
    EXPECT_EQ(Rebirth::StartingJuice(1, 1), 5500);
    EXPECT_EQ(Rebirth::StartingJuice(1, 2), 11000);
    EXPECT_EQ(Rebirth::StartingJuice(30, 1),
              std::ceil((std::pow(static_cast<double>(1.045f), 29) + 300) * 500));
}

// Adds one seeding helper to the shared scene. It only writes to the store, so the tests call it
// after MakeOnDisk and before LoadAll, which then starts from those values.
class RebirthScene : public ProgressScene {
  protected:
    // A player at stage 650 with the hero beyond level 500 and something of everything.
    void SeedLatePlayer() {
        auto& p = prefs();
        p.SetInt(keys::kLevelNum, 650);
        p.SetInt(keys::kMaxLevelNum, 650);
        HeroRecord(p, 501);
        p.SetString(keys::kResourceNum, "3");
        p.SetString(keys::kStoneNum, "7");
        p.SetString(keys::kGoldNum, "123456");
        // This key carries the restart stage: 30 lies below the highest stage 650, so the rebirth
        // uses it as it stands.
        p.SetInt(keys::kAttribute16, 30);
        p.SetInt(keys::kVillageHead, 3);
        p.SetString(keys::kAttribute1, "8");
        p.SetInt(keys::kSmithyLevelNum, 2);
        p.SetString(keys::kAttribute1_2, "1.1");
        p.SetInt(keys::kBarLevelNum, 2);
        p.SetString(keys::SkillKey("Heavy Blow"), R"({"kept":true})");
        UnlockPartner("Steelman");
        UnlockPartner("Bramble");
    }
};

TEST_F(RebirthScene, AtStage650Pays17GoldAndKeepsVillageSmithyTavernAndSkills) {
    MakeOnDisk();
    SeedLatePlayer();
    int rebirths = 0;
    LoadAll();
    game::signals().rebirth.Connect([&] { ++rebirths; });
    EXPECT_FALSE(Shown("Canvas/rebirth/mask"));  // hero level 501

    Press(kRebirthButton);
    ASSERT_TRUE(Shown("Canvas/zhuanShengPanel"));
    EXPECT_EQ(Label("Canvas/zhuanShengPanel/dialog/reward"), "17");
    EXPECT_EQ(Label("Canvas/zhuanShengPanel/dialog/stage"), "30");
    // The best reward is recorded as soon as the panel opens, before the confirm.
    EXPECT_EQ(prefs().GetString(keys::kMaxResourNumm), "17");

    Press(kConfirm);
    auto& p = prefs();
    // 3 gold seeded plus the reward of 17.
    EXPECT_EQ(p.GetString(keys::kResourceNum), "20");
    EXPECT_EQ(p.GetInt(keys::kLevelNum), 30);
    EXPECT_EQ(gm->levelNums, 30);
    EXPECT_EQ(game::Wallet::Balance(game::Currency::Juice), Rebirth::StartingJuice(30, 1));
    EXPECT_EQ(p.GetInt(keys::kZhuanShengNum), 1);
    EXPECT_EQ(rebirths, 1);
    EXPECT_FALSE(p.HasKey("Steelman"));
    EXPECT_FALSE(p.HasKey("Bramble"));
    // The hero's record stays but starts over at level 1; the comma in the pattern keeps levels
    // such as 10 or 100 from matching.
    EXPECT_NE(p.GetString(keys::kHeroInfor).find(R"("lvNum":1,)"), std::string::npos);
    EXPECT_EQ(gm->damageValue, gm->CountNumGet(0, 1));
    EXPECT_TRUE(Shown("Canvas/rebirth/mask"));
    // Kept.
    EXPECT_EQ(p.GetString(keys::kStoneNum), "7");
    EXPECT_EQ(p.GetInt(keys::kVillageHead), 3);
    EXPECT_EQ(p.GetString(keys::kAttribute1), "8");
    EXPECT_EQ(p.GetInt(keys::kSmithyLevelNum), 2);
    EXPECT_EQ(p.GetString(keys::kAttribute1_2), "1.1");
    EXPECT_EQ(p.GetInt(keys::kBarLevelNum), 2);
    EXPECT_EQ(p.GetString(keys::SkillKey("Heavy Blow")), R"({"kept":true})");

    // The animation plays and ends; a second press of the confirm pays nothing more.
    EXPECT_TRUE(Shown("Canvas/zhuanShengAnim"));
    EXPECT_FALSE(Shown("Canvas/zhuanShengPanel"));
    driver->RunSeconds(5.5);
    EXPECT_FALSE(Shown("Canvas/zhuanShengAnim"));
    // The panel is closed by now, so the handler is called directly instead of through the button;
    // the gold must stay at 20.
    rebirth->ZhuanShengButton();
    EXPECT_EQ(p.GetString(keys::kResourceNum), "20");
}

// Both ways to the rebirth, the battle screen's button and the skill list's last row, stay masked
// up to hero level 500 and open the panel from 501.
TEST_F(RebirthScene, HeroLevel500KeepsTheButtonsMasked) {
    const char* const kRowButton = "Canvas/skillPanel/list/content/rebirthRow/rebirthButton";
    const char* const kRowMask = "Canvas/skillPanel/list/content/rebirthRow/mask";
    MakeOnDisk();
    HeroRecord(prefs(), 500);
    LoadAll();
    EXPECT_TRUE(Shown("Canvas/rebirth/mask"));
    // The skill panel is not open yet, so the mask's own active flag is checked rather than its
    // being on screen.
    EXPECT_TRUE(driver->Get(kRowMask).activeSelf());
    EXPECT_FALSE(driver->PressButton(kRebirthButton));  // the mask takes the press
    Press("Canvas/tabBar/skillTab");
    driver->RunSeconds(1);
    EXPECT_FALSE(driver->PressButton(kRowButton));
    EXPECT_FALSE(Shown("Canvas/zhuanShengPanel"));
    // Only the signal is raised and the stored record still says 500, so both masks have to react
    // to the level it carries.
    game::signals().heroLevelled.Emit(501);
    EXPECT_FALSE(Shown("Canvas/rebirth/mask"));
    EXPECT_FALSE(driver->Get(kRowMask).activeSelf());
    EXPECT_TRUE(driver->PressButton(kRowButton));
    EXPECT_TRUE(Shown("Canvas/zhuanShengPanel"));
}

TEST_F(RebirthScene, RestartStageNeverAboveTheHighestReached) {
    MakeOnDisk();
    HeroRecord(prefs(), 600);
    // The current stage 12 is below the highest, 20, and the wanted restart stage is 50. The
    // result is 20, so the cap is the highest stage reached and not the current one.
    prefs().SetInt(keys::kLevelNum, 12);
    prefs().SetInt(keys::kMaxLevelNum, 20);
    prefs().SetInt(keys::kAttribute16, 50);
    LoadAll();
    Press(kRebirthButton);
    EXPECT_EQ(Label("Canvas/zhuanShengPanel/dialog/stage"), "20");
    Press(kConfirm);
    EXPECT_EQ(prefs().GetInt(keys::kLevelNum), 20);
}

TEST_F(RebirthScene, DuringABossFightTheNextFruitIsNoBossKill) {
    MakeOnDisk();
    HeroRecord(prefs(), 501);
    prefs().SetInt(keys::kLevelNum, 40);
    prefs().SetInt(keys::kMaxLevelNum, 40);
    // Restarting at 10, below the current 40, makes a stage wrongly advanced or left over show up
    // in the checks at the end.
    prefs().SetInt(keys::kAttribute16, 10);
    prefs().SetString(keys::kAttribute1, "1e12");
    LoadAll();
    Attribute::AttributeRead();
    // Ten kills fill the 0/10 counter, and that brings on the boss.
    for (int kill = 0; kill < 10; ++kill) KillWithTaps();
    ASSERT_TRUE(driver->RunUntil([&] { return gm->bossState == 1 && !gm->isChange; }, 3));
    ASSERT_TRUE(gm->isBoss);

    Press(kRebirthButton);
    Press(kConfirm);
    EXPECT_EQ(gm->bossState, 0);
    EXPECT_FALSE(gm->isBoss);
    EXPECT_EQ(gm->killFruitNum, 0);
    EXPECT_FALSE(Shown("Canvas/bossPanel"));
    EXPECT_EQ(Label("Canvas/fruitCounter/count"), "0/10");
    ASSERT_TRUE(WaitForTarget());
    driver->RunSeconds(31);  // the stopped countdown must not end a boss fight that is over
    // Had this kill counted as the boss's, the stage would move on from 10; instead it counts as
    // the first of ten ordinary fruits.
    KillWithTaps();
    EXPECT_EQ(gm->levelNums, 10);
    EXPECT_EQ(prefs().GetInt(keys::kLevelNum), 10);
    EXPECT_EQ(gm->killFruitNum, 1);
    EXPECT_EQ(Label("Canvas/fruitCounter/count"), "1/10");
}

TEST_F(RebirthScene, AQuitRightAfterTheConfirmKeepsTheRebirth) {
    MakeOnDisk();
    SeedLatePlayer();
    LoadAll();
    Press(kRebirthButton);
    Press(kConfirm);
    // Quit at once, before the animation's end.
    Restart();
    // These values come from the store after the restart, so they show that the confirm had
    // written them before the animation ended.
    EXPECT_FALSE(prefs().HasKey("Steelman"));
    EXPECT_FALSE(prefs().HasKey("Bramble"));
    EXPECT_EQ(prefs().GetInt(keys::kLevelNum), 30);
    EXPECT_EQ(gm->levelNums, 30);
    EXPECT_EQ(prefs().GetString(keys::kResourceNum), "20");
    EXPECT_EQ(Label("Canvas/heroPanel/row/level"), "1");
    EXPECT_TRUE(Shown("Canvas/rebirth/mask"));
}

TEST_F(RebirthScene, TheBestRewardOnRecordLeavesOutTemporaryBoosts) {
    MakeOnDisk();
    HeroRecord(prefs(), 501);
    prefs().SetInt(keys::kLevelNum, 350);
    prefs().SetInt(keys::kMaxLevelNum, 350);
    prefs().SetString(keys::kAttribute13_3, "2");  // the timed gold buff running
    LoadAll();
    // A second doubling on stat 13: stage 350 pays 10 x 2 x 2 = 40, while the record must keep the
    // plain 10.
    Attribute::StartBoost("signInGold", {{13, StatTerm::Op::Multiply, 2}});
    Press(kRebirthButton);
    EXPECT_EQ(Label("Canvas/zhuanShengPanel/dialog/reward"), "40");
    EXPECT_EQ(prefs().GetString(keys::kMaxResourNumm), "10");
    Press(kConfirm);
    EXPECT_EQ(prefs().GetString(keys::kResourceNum), "40");
}

TEST_F(RebirthScene, ACrashAtTheConfirmKeepsNothingOfIt) {
    MakeOnDisk();
    SeedLatePlayer();
    LoadAll();
    // A partner controller resets its own record when the rebirth is raised: inside the same
    // commit, so the crash keeps that record too.
    game::signals().rebirth.Connect([&] { prefs().DeleteKey("Steelman"); });
    Press(kRebirthButton);
    // Set only once the panel is open, so that the first commit to throw is the confirm's and not
    // one made while opening.
    prefs().SetCommitHook([](long) { throw std::runtime_error("crash"); });
    EXPECT_ANY_THROW(driver->PressButton(kConfirm));
    prefs().SetCommitHook({});

    Restart();
    EXPECT_EQ(prefs().GetInt(keys::kLevelNum), 650);
    EXPECT_EQ(prefs().GetString(keys::kResourceNum), "3");
    EXPECT_TRUE(prefs().HasKey("Steelman"));
    EXPECT_TRUE(prefs().HasKey("Bramble"));
    // The seeded player had no rebirth counter, so after the failed commit the key must still be
    // missing.
    EXPECT_FALSE(prefs().HasKey(keys::kZhuanShengNum));
    EXPECT_EQ(Label("Canvas/heroPanel/row/level"), "501");
}

// Coins of stage 650 still falling, lying or flying when the rebirth is confirmed are not paid
// into the new start; the coins after it are paid as usual, a reused one included.
TEST_F(RebirthScene, CoinsStillOutAtTheRebirthAreNotPaidAfterIt) {
    MakeOnDisk();
    SeedLatePlayer();
    LoadAll();
    auto coinsOut = [&] { return driver->engine().scenes().FindBehaviours<FallGold>(false); };
    gm->FireGold(650);
    driver->RunSeconds(0.3);
    ASSERT_EQ(coinsOut().size(), 5u);
    coinsOut().front()->FlyToImage();  // one already on its way to the counter
    driver->RunFrames(2);
    Press(kRebirthButton);
    Press(kConfirm);
    const double start = Rebirth::StartingJuice(30, 1);
    EXPECT_TRUE(coinsOut().empty());
    driver->RunSeconds(6);
    EXPECT_EQ(game::Wallet::Balance(game::Currency::Juice), start);
    EXPECT_EQ(prefs().GetString(keys::kGoldNum), Tools::NumberText(start));

    gm->FireGold(30);
    ASSERT_EQ(coinsOut().size(), 5u);
    ASSERT_TRUE(driver->RunUntil([&] { return coinsOut().empty(); }, 8));
    EXPECT_DOUBLE_EQ(game::Wallet::Balance(game::Currency::Juice), start + 5 * gm->CountNumGet(5, 30));
}
