// Skills: unlock, the five effects, the active phase and the cooldown that survives a restart.

#include <cmath>

#include "companions_scene.h"
#include "core/attribute.h"

// Runs skills from unlock through the active phase to the cooldown, reading the outcome from the
// buttons, the countdown labels and the attributes. Records are stored first and the scene loaded
// after, so each test starts with the skills it needs already unlocked. A press starts the effect,
// its end starts the cooldown, and the remainder is saved under the skill's name followed by its
// index. Tests that restart need the store on disk. The boosts act on static attributes, so they
// have to be undone when a skill ends.
class Skills : public CompanionsScene {
  protected:
    // Loads with skill records written first (name, record JSON).
    void LoadWith(std::initializer_list<std::pair<const char*, std::string>> records, bool onDisk = false) {
        if (onDisk)
            MakeDriverOnDisk();
        else
            MakeDriver();
        // The store has to be filled before the load, which sets the skills up from these records.
        for (const auto& [name, json] : records) prefs().SetString(name, json);
        Load();
        gm->fruitHp = 1e300;
    }
    std::string Countdown(int i) { return Label((SkillButtonPath(i) + "/timeText").c_str()); }
    bool CountdownShown(int i) { return driver->IsActive(SkillButtonPath(i) + "/timeText"); }
    bool Ready(int i) { return driver->Get(SkillButtonPath(i)).Get<platform::Button>()->interactable; }
};

TEST_F(Skills, AnUnlockNeedsMoreThanThePrice) {
    for (double juice : {2000.0, 2000.5}) {
        SCOPED_TRACE(juice);
        MakeDriver();
        Load();
        SetJuice(juice);
        OpenPanel("skillTab");
        EXPECT_FALSE(driver->IsActive(SkillButtonPath(0)));
        ASSERT_TRUE(driver->PressButton(SkillRowPath(0) + "/unlockButton"));
        const bool unlocked = juice > 2000;
        EXPECT_EQ(prefs().HasKey("Heavy Blow"), unlocked);
        EXPECT_EQ(driver->IsActive(SkillButtonPath(0)), unlocked);
        EXPECT_EQ(Juice(), unlocked ? 0.5 : 2000);
        if (unlocked) {
            EXPECT_EQ(Label((SkillRowPath(0) + "/lvText").c_str()), "1");
            // 33 is 30 * 1.1, the base and rate the other tests store for this skill.
            EXPECT_EQ(Label((SkillRowPath(0) + "/DMGText").c_str()), "One blow of 33 times your tap damage");
        }
    }
}

TEST_F(Skills, RapidHitsLandTwentyTimesInASecondTheFirstAfterAStep) {
    LoadWith({{"Blade Storm", SkillRecord(2, "Blade Storm", 1, 1.08f, 1, 180)}});
    // The record holds 1.08 as a float, so the sum differs slightly from this double factor; the
    // tolerance of 1e-5 below covers that.
    const double factor = gm->damageValue * 1.08;
    ASSERT_TRUE(driver->PressButton(SkillButtonPath(2)));
    EXPECT_FALSE(Ready(2));
    // Twenty hits a second means a step of 0.05 s, and the first hit waits for a full step.
    driver->RunFrames(2);  // 0.033 s: not yet
    EXPECT_EQ(gm->damageNum, 0);
    driver->RunSeconds(1.1);
    EXPECT_NEAR(gm->damageNum / factor, 20, 1e-5);
    EXPECT_GT(DamageTextsShown(), 0);
    EXPECT_TRUE(CountdownShown(2));
    // The colon is the full-width character, so an ASCII colon would not match. 180 s reads as
    // three minutes until the first tick.
    EXPECT_EQ(Countdown(2), "03：00");
    driver->RunSeconds(1);
    EXPECT_EQ(Countdown(2), "02：59");
}

TEST_F(Skills, FrenziesBoostTheirStatsWhileTheyLastAndRestoreThemExactly) {
    LoadWith({{"Warrior Frenzy", SkillRecord(1, "Warrior Frenzy", 2, 1.05f, 2, 120)},
              {"Partner Rally", SkillRecord(4, "Partner Rally", 2, 1.05f, 2, 240)},
              {"Juice Rain", SkillRecord(3, "Juice Rain", 10, 1.1f, 2, 300)}});
    // Taken before the presses, as the values to return to.
    const double hero = Attribute::attribute1, partners = Attribute::attribute7, speed = Attribute::attribute10;
    for (int i : {1, 3, 4}) ASSERT_TRUE(driver->PressButton(SkillButtonPath(i)));
    // 2 * 1.05 = 2.1, with the rate widened from float as the record holds it.
    const double effect = 2 * static_cast<double>(1.05f);
    EXPECT_DOUBLE_EQ(Attribute::attribute1, hero * effect);
    EXPECT_DOUBLE_EQ(Attribute::attribute7, partners * effect);
    EXPECT_EQ(Attribute::attribute10, speed + 1);
    EXPECT_TRUE(game::Switches::fruitIsFly);
    EXPECT_TRUE(driver->Get("Companions/skillFx/heroGlow").Get<platform::Animator>()->GetBool("skill"));
    driver->RunSeconds(2.2);
    // Compared exactly: multiplying by 2.1 and dividing again could leave a rounding error that
    // would build up over many uses.
    EXPECT_EQ(Attribute::attribute1, hero);
    EXPECT_EQ(Attribute::attribute7, partners);
    EXPECT_EQ(Attribute::attribute10, speed);
    EXPECT_FALSE(game::Switches::fruitIsFly);
    EXPECT_FALSE(driver->Get("Companions/skillFx/heroGlow").Get<platform::Animator>()->GetBool("skill"));
}

TEST_F(Skills, EffectsStayFiniteAtAnyLevel) {
    LoadWith({{"Warrior Frenzy", SkillRecord(1, "Warrior Frenzy", 2, 1e30f, 2, 120)}});
    // 1e30 to the power of 1000 is far beyond the range of a double, so an unlimited effect would
    // become infinite and spoil the attribute it multiplies.
    Skill(1).skillInfor.lvNum = 1000;
    EXPECT_TRUE(std::isfinite(Skill(1).EffectAt(1000)));
    ASSERT_TRUE(driver->PressButton(SkillButtonPath(1)));
    EXPECT_TRUE(std::isfinite(Attribute::attribute1));
    // Negative and NaN times read as zero, and 89 s splits into 1 * 60 + 29.
    EXPECT_EQ(SkillControl::CountdownText(-3), "00：00");
    EXPECT_EQ(SkillControl::CountdownText(std::nanf("")), "00：00");
    EXPECT_EQ(SkillControl::CountdownText(89), "01：29");
}

TEST_F(Skills, ACooldownWithTheAltarFactorShowsItsFirstTick) {
    MakeDriver();
    prefs().SetFloat(keys::kAttribute6, 0.9f);
    prefs().SetString("Heavy Blow", SkillRecord(0, "Heavy Blow", 30, 1.1f, 1, 100));
    Load();
    ASSERT_TRUE(driver->PressButton(SkillButtonPath(0)));
    driver->RunSeconds(1.05);  // the active second, then the cooldown shows
    EXPECT_TRUE(CountdownShown(0));
    driver->RunSeconds(1.0);
    // 100 * 0.9 = 90, and one tick leaves 89. In double arithmetic 100 * 0.9f lies just under 90,
    // so cutting off the fraction would show 01：28.
    EXPECT_EQ(Countdown(0), "01：29");
}

TEST_F(Skills, ACooldownResumesAtItsStoredRemainderWithoutTheFactorAgain) {
    LoadWith({{"Heavy Blow", SkillRecord(0, "Heavy Blow", 30, 1.1f, 1, 60)}}, true);
    prefs().SetFloat(keys::kAttribute6, 0.5f);
    // The factor was stored after the load, so it has to be read again before the press: 60 * 0.5
    // = 30.
    Attribute::AttributeRead();
    ASSERT_TRUE(driver->PressButton(SkillButtonPath(0)));
    driver->RunSeconds(1 + 10.05);  // the active second and ten ticks of a 30 s cooldown
    EXPECT_EQ(Countdown(0), "00：20");
    Restart();
    EXPECT_TRUE(CountdownShown(0));
    EXPECT_FALSE(Ready(0));
    // Applying the factor again to the stored 20 would show 00：10.
    EXPECT_EQ(Countdown(0), "00：20");
    driver->RunSeconds(1.05);
    EXPECT_EQ(Countdown(0), "00：19");
    // With the 1.05 s before it this makes 20.55 s, just past the 20 s that were left.
    driver->RunSeconds(19.5);
    EXPECT_TRUE(Ready(0));
    EXPECT_FALSE(CountdownShown(0));
    EXPECT_EQ(prefs().GetFloat("Heavy Blow0"), 0);
}

TEST_F(Skills, AQuitWhileActiveFindsTheSkillCoolingDownAfterTheRestart) {
    LoadWith({{"Warrior Frenzy", SkillRecord(1, "Warrior Frenzy", 2, 1.05f, 15, 120)}}, true);
    ASSERT_TRUE(driver->PressButton(SkillButtonPath(1)));
    driver->RunSeconds(5);
    Restart();
    EXPECT_TRUE(CountdownShown(1));
    EXPECT_FALSE(Ready(1));
    // Only 5 of the 15 active seconds had passed, yet the full 120 s cooldown applies, so quitting
    // early does not spare it.
    EXPECT_EQ(Countdown(1), "02：00");
    EXPECT_EQ(Attribute::attribute1, 1);  // the frenzy ended with the quit
}

TEST_F(Skills, TheCooldownOfferEndsARunningCooldownAndTheOneAnActiveSkillHeadsFor) {
    LoadWith({{"Heavy Blow", SkillRecord(0, "Heavy Blow", 30, 1.1f, 1, 60)},
              {"Warrior Frenzy", SkillRecord(1, "Warrior Frenzy", 2, 1.05f, 3, 120)}});
    ASSERT_TRUE(driver->PressButton(SkillButtonPath(0)));
    ASSERT_TRUE(driver->PressButton(SkillButtonPath(1)));
    driver->RunSeconds(2);  // skill 0 cools down, skill 1 is active
    ASSERT_TRUE(CountdownShown(0));
    // At this point skill 0 has a cooldown to cancel, while skill 1 has one still to come and
    // keeps its active phase.
    for (int i : {0, 1}) Skill(i).SkillAllCoolDown();
    driver->RunSeconds(1.05);
    EXPECT_TRUE(Ready(0));
    EXPECT_EQ(prefs().GetFloat("Heavy Blow0"), 0);
    driver->RunSeconds(1);  // skill 1's active phase ends: no cooldown follows
    EXPECT_TRUE(Ready(1));
    EXPECT_FALSE(CountdownShown(1));
    EXPECT_EQ(prefs().GetFloat("Warrior Frenzy1"), 0);
    // Ready again: pressing fires it.
    ASSERT_TRUE(driver->PressButton(SkillButtonPath(1)));
    EXPECT_FALSE(Ready(1));
}

TEST_F(Skills, AZeroDurationGivesNoNaNFill) {
    LoadWith({{"Juice Rain", SkillRecord(3, "Juice Rain", 10, 1.1f, 0, 5)}});
    ASSERT_TRUE(driver->PressButton(SkillButtonPath(3)));
    // With a duration of 0 the fill could become 0 / 0, which is NaN. One frame is enough to end
    // the effect and begin the cooldown.
    driver->RunFrames(1);
    float fill = driver->Get(SkillButtonPath(3) + "/mask").Get<platform::Image>()->fillAmount;
    EXPECT_FALSE(std::isnan(fill));
    EXPECT_FALSE(game::Switches::fruitIsFly);
    EXPECT_TRUE(CountdownShown(3));
}
