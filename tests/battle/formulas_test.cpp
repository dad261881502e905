// The level formulas and the damage rules of a hit.

#include "battle_scene.h"
#include "core/keys.h"

// Exercises the game manager's arithmetic directly, with a loaded battle scene and mostly without
// tapping. CountNumGet is asked for formula values by number and level, while GameInforControl
// applies hits whose effect is read back from damageNum, isChange and the labels. Stat sheet
// values come either from prefs written before Load or from Attribute's static fields set after
// it.
class Formulas : public BattleScene {};

TEST_F(Formulas, LevelFormulasAtKnownLevels) {
    Load();
    struct Case {
        int which, level;
        double value;
    };
    // The last six are levels where a single-precision constant decides the rounding: with its
    // plain decimal in its place they would read 50000, 312713, 1675, 3082157 (0.2 alone), 7553
    // and 421916.
    const Case cases[] = {
        {0, 1, 2},       {0, 2, 3},      {0, 3, 4},         {0, 4, 5},      {0, 5, 7},       {0, 6, 8},
        {0, 7, 9},       {0, 8, 10},     {0, 9, 11},        {0, 10, 24},    {0, 11, 27},     {0, 29, 70},
        {0, 30, 108},    {1, 1, 330},    {1, 2, 632},       {3, 1, 240},    {4, 1, 10},      {4, 610, 12},
        {5, 1, 3},       {5, 2, 5},      {6, 1, 11},        {7, 1, 5500},   {8, 1, 0},       {1, 120, 49999},
        {3, 77, 312712}, {5, 200, 1674}, {5, 377, 3082158}, {6, 197, 7552}, {7, 81, 421915},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gm->CountNumGet(c.which, c.level), c.value)
            << "formula " << c.which << " at level " << c.level;
}

// Formula 5 multiplies by ten while isBoss is set and clears the flag as it does so: 3 becomes 30
// once, then 3 again.
TEST_F(Formulas, CoinValueCarriesTheBossFlagOnce) {
    Load();
    gm->isBoss = true;
    EXPECT_EQ(gm->CountNumGet(5, 1), 30);
    EXPECT_FALSE(gm->isBoss);
    EXPECT_EQ(gm->CountNumGet(5, 1), 3);
}

TEST_F(Formulas, FruitHitPointsSpreadAroundTheLevelValue) {
    Load();
    double lo = 1e9, hi = 0;
    // Both ends are compared exactly, so 2000 draws must reach 17 and 32 themselves; a narrower
    // spread fails as surely as a wider one.
    for (int i = 0; i < 2000; ++i) {
        double hp = gm->CountNumGet(2, 1);
        lo = std::min(lo, hp);
        hi = std::max(hi, hp);
    }
    EXPECT_EQ(lo, 17);
    EXPECT_EQ(hi, 32);
}

TEST_F(Formulas, StatSheetScalesPricesAndHitPoints) {
    MakeDriver();
    prefs().SetString(keys::kAttribute14, "0.5");
    prefs().SetString(keys::kAttribute12, "2");
    Load();
    EXPECT_EQ(gm->CountNumGet(3, 1), 120);
    EXPECT_EQ(gm->CountNumGet(6, 1), 22);
}

TEST_F(Formulas, CriticalAndInstantKillShareOneDraw) {
    Load();
    // Hit points far above the damage keep the target alive, since a kill would set damageNum back
    // to 0.
    gm->fruitHp = 1e9;
    gm->damageNum = 0;
    Attribute::attribute2 = 100;
    Attribute::attribute3 = 4;
    gm->GameInforControl(-1, true);
    EXPECT_EQ(gm->damageNum, 10);  // 2 x (1 + 4)

    // Every hero hit outside a boss fight kills at once; no critical test then.
    Attribute::attribute21 = 1;
    gm->damageNum = 0;
    gm->fruitHp = 500;
    gm->GameInforControl(-1, true);
    EXPECT_TRUE(gm->isChange);
    // Hits are ignored while the target changes, so the next part has to wait for the new one.
    ASSERT_TRUE(WaitForTarget());

    // Never during a boss fight.
    gm->bossState = 1;
    gm->fruitHp = 1e9;
    gm->damageNum = 0;
    gm->GameInforControl(-1, true);
    EXPECT_EQ(gm->damageNum, 10);
    gm->bossState = 0;
}

TEST_F(Formulas, DamageEqualToTheHitPointsKills) {
    Load();
    gm->fruitHp = 40;
    gm->damageNum = 0;
    // 39 of 40 leaves 1 HP; one more makes the damage equal to the hit points, which already
    // kills.
    gm->GameInforControl(39, false);
    EXPECT_FALSE(gm->isChange);
    EXPECT_EQ(Label("Canvas/hpFrame/hpText"), "1 HP");
    gm->GameInforControl(1, false);
    EXPECT_TRUE(gm->isChange);
    EXPECT_EQ(gm->damageNum, 0);
}

TEST_F(Formulas, TheDamageWindowShowsTheLastFullSecond) {
    Load();
    gm->fruitHp = 1e9;
    gm->DPSCountTime = 0;
    gm->DPSnum = 0;
    // Five taps at 2 damage make the 10 expected below. At 60 frames a second, 55 frames leave the
    // window open and 65 close it; 61 more pass a whole window without hits.
    for (int i = 0; i < 5; ++i) Tap();  // 10 frames
    driver->RunFrames(45);
    EXPECT_NE(Label("Canvas/dpsPanel/dps"), "10");  // the window is still open
    driver->RunFrames(10);
    EXPECT_EQ(Label("Canvas/dpsPanel/dps"), "10");
    driver->RunFrames(61);
    EXPECT_EQ(Label("Canvas/dpsPanel/dps"), "0");
}
