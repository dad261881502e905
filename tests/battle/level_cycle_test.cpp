// A level from its first fruit to the boss kill, and the boss that gets away.

#include <algorithm>
#include <cctype>
#include <chrono>

#include "battle/fall_gold.h"
#include "battle_scene.h"
#include "core/keys.h"
#include "core/number_text.h"
#include "platform/audio.h"
#include "platform/clock.h"

namespace {

// Coins in play (shown) of a value.
int CoinsWorth(platform::HeadlessDriver& d, double value) {
    int n = 0;
    // Passing false leaves out hidden coins, so those already collected do not count. The
    // comparison may be exact because the tests ask for small whole values.
    for (auto* c : d.engine().scenes().FindBehaviours<FallGold>(false))
        if (c->value == value) ++n;
    return n;
}

}  // namespace

// Plays whole levels by tapping and reads the outcome from the manager, the labels and prefs. The
// tests follow bossState: 0 while fruits count towards the boss, 1 during the fight, 2 after the
// boss escaped or was given up, when fruits keep coming uncounted until the challenge button is
// pressed. Between targets hits and boss buttons are ignored, so WaitForTarget has to come before
// the next step.
class LevelCycle : public BattleScene {
  protected:
    // Strong taps: one kills a level-1 fruit, two kill its boss.
    void LoadStrong() {
        // The multiplier of 100 turns the level-1 damage of 2 into 200: more than the 32 hit
        // points a fruit can have, less than the boss's 240. It must be in prefs before Load.
        MakeDriver();
        prefs().SetString(keys::kAttribute1, "100");
        Load();
    }
};

TEST_F(LevelCycle, TenFruitsBringTheBossWhoseKillAdvancesTheLevel) {
    LoadStrong();
    EXPECT_EQ(Label("Canvas/fruitCounter/count"), "0/10");
    EXPECT_TRUE(driver->IsActive("Canvas/fruitCounter"));
    EXPECT_FALSE(driver->IsActive("Canvas/bossPanel"));
    for (int kill = 1; kill <= 9; ++kill) {
        KillWithTaps();
        EXPECT_EQ(Label("Canvas/fruitCounter/count"), std::to_string(kill) + "/10");
        EXPECT_EQ(gm->bossState, 0);
        EXPECT_NE(Label("Canvas/namePlate/fruitName"), "Boss");
    }
    // The tenth kill brings the boss; the counter stays, its coins are ordinary ones.
    KillWithTaps();
    // The count stops at 9/10 because the tenth kill switches to the boss, and the counter is
    // hidden in favour of the boss panel.
    EXPECT_EQ(Label("Canvas/fruitCounter/count"), "9/10");
    EXPECT_EQ(gm->bossState, 1);
    EXPECT_EQ(Label("Canvas/namePlate/fruitName"), "Boss");
    EXPECT_EQ(Label("Canvas/hpFrame/hpText"), "240 HP");
    EXPECT_EQ(CoinsWorth(*driver, 3), 5);
    EXPECT_EQ(CoinsWorth(*driver, 30), 0);
    // The flag is raised after the tenth fruit's coins were valued, so those are worth 3 each and
    // the flag waits for the coins of the boss.
    EXPECT_TRUE(gm->isBoss);
    EXPECT_FALSE(driver->IsActive("Canvas/fruitCounter"));
    EXPECT_TRUE(driver->IsActive("Canvas/bossPanel"));
    EXPECT_TRUE(driver->IsActive("Canvas/bossPanel/giveUpButton"));
    EXPECT_FALSE(driver->IsActive("Canvas/bossPanel/challengeButton"));
    // Reaching the boss records nothing; the highest level is first saved when the level advances.
    EXPECT_FALSE(prefs().HasKey(keys::kMaxLevelNum));

    KillWithTaps();
    EXPECT_EQ(gm->levelNums, 2);
    EXPECT_EQ(gm->bossState, 0);
    EXPECT_EQ(Label("Canvas/fruitCounter/count"), "0/10");
    EXPECT_TRUE(driver->IsActive("Canvas/fruitCounter"));
    EXPECT_FALSE(driver->IsActive("Canvas/bossPanel"));
    EXPECT_FALSE(driver->IsActive("Canvas/bossPanel/giveUpButton"));  // goes with its panel
    EXPECT_EQ(prefs().GetInt(keys::kLevelNum), 2);
    EXPECT_EQ(prefs().GetInt(keys::kMaxLevelNum), 2);
    EXPECT_EQ(prefs().GetString(keys::kMaxFruit), "22");  // formula 6 at level 2
    EXPECT_EQ(prefs().GetString(keys::kMaxGold), "10");   // formula 4 at level 2
    // The boss's coins come at the new level and are worth ten times a level-2 fruit's.
    EXPECT_EQ(CoinsWorth(*driver, 50), 5);
    EXPECT_FALSE(gm->isBoss);
    // The level strip has slid one place by now and names the levels around the new one.
    driver->RunSeconds(2);
    EXPECT_EQ(Label("Canvas/levelStrip/view/levelPanel/level0/num"), "1");
    EXPECT_EQ(Label("Canvas/levelStrip/view/levelPanel/level1/num"), "2");
    EXPECT_EQ(Label("Canvas/levelStrip/view/levelPanel/level3/num"), "4");
}

TEST_F(LevelCycle, TheRecordOfTheHighestLevelNeverGoesDown) {
    MakeDriver();
    prefs().SetString(keys::kAttribute1, "100");
    prefs().SetInt(keys::kLevelNum, 1);
    prefs().SetInt(keys::kMaxLevelNum, 9);
    prefs().SetString(keys::kMaxFruit, "123");
    Load();
    // Ten fruits and the boss, which advances the saved level to 2 while the records of 9 and 123
    // stay.
    for (int kill = 0; kill < 11; ++kill) KillWithTaps();
    EXPECT_EQ(prefs().GetInt(keys::kLevelNum), 2);
    EXPECT_EQ(prefs().GetInt(keys::kMaxLevelNum), 9);
    EXPECT_EQ(prefs().GetString(keys::kMaxFruit), "123");
}

TEST_F(LevelCycle, ABossThatEscapesOrIsGivenUpLeavesTheLevelAndDropsNothing) {
    LoadStrong();
    for (int kill = 0; kill < 10; ++kill) KillWithTaps();
    ASSERT_EQ(gm->bossState, 1);
    const int boss = gm->bossChoosenum;
    // damageNum holds the damage done to the present target, so zero gives the boss its full hit
    // points.
    gm->damageNum = 0;

    // Thirty seconds without a hit: the boss escapes.
    driver->RunSeconds(29.5);
    EXPECT_EQ(gm->bossState, 1);
    driver->RunSeconds(1);
    EXPECT_EQ(gm->bossState, 2);
    EXPECT_TRUE(driver->IsActive("Canvas/bossPanel/challengeButton"));
    EXPECT_FALSE(driver->IsActive("Canvas/bossPanel/giveUpButton"));
    EXPECT_FALSE(driver->IsActive("Canvas/bossPanel/timeFrame/timeFill"));
    ASSERT_TRUE(WaitForTarget());
    EXPECT_EQ(gm->levelNums, 1);
    EXPECT_EQ(gm->damageNum, 0);
    EXPECT_NE(Label("Canvas/namePlate/fruitName"), "Boss");
    EXPECT_EQ(CoinsWorth(*driver, 30), 0);
    EXPECT_FALSE(gm->isBoss);

    // Fruits keep coming without counting.
    KillWithTaps();
    EXPECT_EQ(gm->bossState, 2);
    // The kill count stays at ten after an escape, so another kill neither counts nor brings the
    // boss back by itself; that takes the challenge button.
    EXPECT_EQ(gm->killFruitNum, 10);

    // Challenge again: the same boss comes back.
    ASSERT_TRUE(driver->PressButton("Canvas/bossPanel/challengeButton"));
    // The challenge replaces the fruit on screen, and the boss buttons do nothing until that
    // change is over.
    ASSERT_TRUE(WaitForTarget());
    EXPECT_EQ(gm->bossState, 1);
    EXPECT_EQ(gm->bossChoosenum, boss);
    EXPECT_EQ(Label("Canvas/namePlate/fruitName"), "Boss");
    EXPECT_TRUE(driver->IsActive("Canvas/bossPanel/giveUpButton"));

    // Given up this time.
    ASSERT_TRUE(driver->PressButton("Canvas/bossPanel/giveUpButton"));
    EXPECT_EQ(gm->bossState, 2);
    EXPECT_TRUE(driver->IsActive("Canvas/bossPanel/challengeButton"));
    ASSERT_TRUE(WaitForTarget());
    EXPECT_EQ(gm->levelNums, 1);
    EXPECT_NE(Label("Canvas/namePlate/fruitName"), "Boss");

    // And challenged once more, then killed: the level advances.
    ASSERT_TRUE(driver->PressButton("Canvas/bossPanel/challengeButton"));
    ASSERT_TRUE(WaitForTarget());
    ASSERT_EQ(gm->bossState, 1);
    KillWithTaps();
    EXPECT_EQ(gm->levelNums, 2);
    EXPECT_EQ(gm->bossState, 0);
    EXPECT_EQ(Label("Canvas/fruitCounter/count"), "0/10");
}

TEST_F(LevelCycle, HitsDuringATargetChangeAreIgnoredAndTheBossButtonsWait) {
    LoadStrong();
    // One strong tap kills the fruit and so starts the target change that the rest of the test
    // stays inside.
    Tap();
    ASSERT_TRUE(gm->isChange);
    double dps = gm->DPSnum;
    const int slash = gm->frui2num;
    auto texts = [&] {
        int n = 0;
        // Finds the floating damage texts among the siblings of damageTextFather by the start of
        // their name and counts those still shown, so one more means that a hit was accepted.
        for (platform::Node* c : gm->damageTextFather->parent()->children())
            if (c->name().rfind("damageTextFather", 0) == 0 && c->activeSelf()) ++n;
        return n;
    };
    const int shown = texts();
    const std::string hp = Label("Canvas/hpFrame/hpText");
    // Tries both kinds of hit, the hero's own damage with -1 and a given amount of 50. An accepted
    // hit would show in the damage window, the damage total, the texts or the HP label.
    gm->GameInforControl(-1, true);
    gm->GameInforControl(50, true);
    EXPECT_EQ(gm->DPSnum, dps);
    EXPECT_EQ(gm->damageNum, 0);
    EXPECT_EQ(texts(), shown);
    EXPECT_EQ(gm->frui2num, slash);
    EXPECT_EQ(Label("Canvas/hpFrame/hpText"), hp);
    // Taps on the battle area are dropped the same way.
    Tap();
    EXPECT_EQ(gm->DPSnum, dps);
    EXPECT_EQ(texts(), shown);
    gm->ChallengeBossButton();
    EXPECT_FALSE(gm->isBoss);
    // Set by hand so that there is a boss fight to give up; the button must still leave the state
    // alone during the change. It goes back to 0 before the new target arrives.
    gm->bossState = 1;
    gm->ChallengeBossGiveUp();
    EXPECT_EQ(gm->bossState, 1);
    gm->bossState = 0;
    ASSERT_TRUE(WaitForTarget());
}

TEST_F(LevelCycle, TheFruitTemplatesFollowTheNameTableAndTheNameShownIsTheFruitOnScreen) {
    LoadStrong();
    // The loop below uses one index for both tables, so their lengths have to match first.
    ASSERT_EQ(gm->fruitIns.size(), GameManager::fruitNameString.size());
    auto spriteOf = [](std::string_view name) {
        std::string s = "fruits/";
        for (char c : name)
            s += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (std::size_t i = 0; i < gm->fruitIns.size(); ++i)
        EXPECT_EQ(gm->fruitIns[i]->Get<platform::SpriteRenderer>()->sprite,
                  spriteOf(GameManager::fruitNameString[i]));
    // Six kills stay below the ten that bring the boss, so each new target is an ordinary fruit
    // with a name from the table.
    for (int kill = 0; kill < 6; ++kill) {
        KillWithTaps();
        platform::Node* fruit = gm->fruit.Get();
        ASSERT_NE(fruit, nullptr);
        EXPECT_EQ(fruit->Get<platform::SpriteRenderer>()->sprite,
                  spriteOf(Label("Canvas/namePlate/fruitName")));
        EXPECT_EQ(fruit->position(), gm->fruitBornPos->position());
    }
}

TEST_F(LevelCycle, AChallengeOverAFruitNearlyDeadGivesItsCoinsTheBossValue) {
    struct Case {
        double fruitHpLeft;  // share of the fruit's hit points left when the challenge is pressed
        int challengeCoins;  // coins dropped for that fruit, each worth 30 (a level-1 boss coin)
        double bossCoin;     // each coin of the boss killed afterwards, at level 2
    };
    // With 15% left, the challenge makes the fruit drop its coins at boss value, which uses up the
    // flag, and the real boss later pays the plain 5 a coin. With half left no coins drop, the
    // flag survives, and the boss pays 50.
    const Case cases[] = {{0.15, 5, 5}, {0.5, 0, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fruitHpLeft);
        driver.reset();
        LoadStrong();
        for (int kill = 0; kill < 10; ++kill) KillWithTaps();
        // Giving up is the way to state 2, where an ordinary fruit is on screen and the challenge
        // button can be pressed.
        ASSERT_TRUE(driver->PressButton("Canvas/bossPanel/giveUpButton"));
        ASSERT_TRUE(WaitForTarget());
        ASSERT_EQ(gm->bossState, 2);
        // Let the coins of the earlier kills arrive, so only new ones are in play.
        ASSERT_TRUE(driver->RunUntil(
            [&] { return driver->engine().scenes().FindBehaviours<FallGold>(false).empty(); }, 8));

        // Takes off the rest of the share: a fruit with 20 hit points and 0.15 to keep loses 17
        // and has 3 left. The bar's fill then equals that share.
        gm->GameInforControl(gm->fruitHp * (1 - c.fruitHpLeft), false);
        ASSERT_NEAR(gm->bloodSlider->fillAmount, c.fruitHpLeft, 1e-6);
        ASSERT_TRUE(driver->PressButton("Canvas/bossPanel/challengeButton"));
        EXPECT_EQ(CoinsWorth(*driver, 30), c.challengeCoins);
        // The flag is still up exactly when no coins have used it.
        EXPECT_EQ(gm->isBoss, c.challengeCoins == 0);
        ASSERT_TRUE(WaitForTarget());
        ASSERT_EQ(gm->bossState, 1);

        KillWithTaps();
        ASSERT_EQ(gm->levelNums, 2);
        EXPECT_EQ(CoinsWorth(*driver, c.bossCoin), 5);
        EXPECT_FALSE(gm->isBoss);
    }
}

TEST_F(LevelCycle, EachNewFruitRecordsWhenItAppearedButABossDoesNot) {
    LoadStrong();
    EXPECT_FALSE(prefs().HasKey(keys::kOutlineAwardTime));
    auto recorded = [&] {
        auto t = platform::ParseDateTime(prefs().GetString(keys::kOutlineAwardTime));
        // EXPECT and not ASSERT, because the lambda returns a value. A text that cannot be parsed
        // gives a default time, far from the clock, so the comparison below fails too instead of
        // throwing.
        EXPECT_TRUE(t.has_value());
        return t.value_or(platform::TimePoint{});
    };
    for (int kill = 0; kill < 9; ++kill) {
        // Moves the clock ten minutes before each kill, so a time left from the fruit before would
        // miss the one-second tolerance by far.
        driver->clock().AdvanceSeconds(600);
        KillWithTaps();
        // Written as the new fruit is placed, a fraction of a second after the kill.
        EXPECT_LE(std::chrono::abs(driver->clock().Now() - recorded()), std::chrono::seconds(1));
    }
    const std::string ninth = prefs().GetString(keys::kOutlineAwardTime);
    driver->clock().AdvanceSeconds(600);
    KillWithTaps();
    ASSERT_EQ(gm->bossState, 1);
    // The tenth kill brings the boss ten minutes later, yet the saved text must still be the one
    // of the last fruit.
    EXPECT_EQ(prefs().GetString(keys::kOutlineAwardTime), ninth);
}

TEST_F(LevelCycle, TheBossBarEmptiesOverThirtySeconds) {
    LoadStrong();
    for (int kill = 0; kill < 10; ++kill) KillWithTaps();
    ASSERT_EQ(gm->bossState, 1);
    gm->damageNum = 0;
    EXPECT_TRUE(driver->IsActive("Canvas/bossPanel/timeFrame/timeFill"));
    driver->RunSeconds(0.1);  // the countdown starts a tenth of a second after the boss stands
    EXPECT_NEAR(gm->bossTimeImage->fillAmount, 1, 0.01);
    driver->RunSeconds(15);
    // The fill is the time left over thirty seconds: 15 / 30 = 0.5 here, and 3 / 30 = 0.1 after
    // twelve more. The tolerance of 0.01 corresponds to 0.3 seconds.
    EXPECT_NEAR(gm->bossTimeImage->fillAmount, 0.5, 0.01);
    driver->RunSeconds(12);
    EXPECT_NEAR(gm->bossTimeImage->fillAmount, 0.1, 0.01);
    EXPECT_EQ(gm->bossState, 1);
}

TEST_F(LevelCycle, TheCountdownShowsTheSecondsLeft) {
    LoadStrong();
    for (int kill = 0; kill < 10; ++kill) KillWithTaps();
    gm->damageNum = 0;
    const char* seconds = "Canvas/bossPanel/timeFrame/seconds";
    driver->RunSeconds(0.2);
    // The seconds are rounded up: with the tenth of a second before the start, about 29.9 are left
    // here and read 30, then 19.9 read 20, and at the end 0.4 still reads 1.
    EXPECT_EQ(Label(seconds), "30 s");
    driver->RunSeconds(10);
    EXPECT_EQ(Label(seconds), "20 s");
    driver->RunSeconds(19.5);
    EXPECT_EQ(Label(seconds), "1 s");
}

// Escaping, giving up and beating the boss each sound, and only an escape says the boss got away.
TEST_F(LevelCycle, TheBossComingAndGoingIsHeardAndAnEscapeIsSaid) {
    LoadStrong();
    auto& audio = dynamic_cast<platform::SilentAudio&>(driver->engine().audio());
    auto played = [&](const char* clip) {
        return std::count_if(audio.Clips().begin(), audio.Clips().end(),
                             [&](const auto& c) { return c.path == clip; });
    };
    const char* hint = "Canvas/bossPanel/challengeButton/escapedHint";
    for (int kill = 0; kill < 10; ++kill) KillWithTaps();
    EXPECT_EQ(played("boss_appear"), 1);
    // Kills one to nine each bring a fruit with its sound, and the tenth brings the boss with a
    // sound of its own.
    EXPECT_EQ(played("fruit_appear"), 9) << "each fruit after the first";
    EXPECT_GE(played("coin_spill"), 9);
    gm->damageNum = 0;
    driver->RunSeconds(30.5);
    ASSERT_EQ(gm->bossState, 2);
    EXPECT_EQ(played("boss_lose"), 1);
    EXPECT_EQ(Label(hint), "The boss got away!");
    ASSERT_TRUE(WaitForTarget());

    ASSERT_TRUE(driver->PressButton("Canvas/bossPanel/challengeButton"));
    ASSERT_TRUE(WaitForTarget());
    EXPECT_EQ(played("boss_appear"), 2);
    ASSERT_TRUE(driver->PressButton("Canvas/bossPanel/giveUpButton"));
    // Counts add up over the whole test: one loss from the escape and one from giving up. The
    // clicks are one challenge and one give-up.
    EXPECT_EQ(played("boss_lose"), 2);
    EXPECT_EQ(played("button_click"), 2) << "the two boss buttons click";
    // The hint from the earlier escape has to be cleared, or it would still stand beside the
    // challenge button after a boss was given up.
    EXPECT_EQ(Label(hint), "") << "giving up is not an escape";
    ASSERT_TRUE(WaitForTarget());

    ASSERT_TRUE(driver->PressButton("Canvas/bossPanel/challengeButton"));
    ASSERT_TRUE(WaitForTarget());
    KillWithTaps();
    EXPECT_EQ(gm->levelNums, 2);
    EXPECT_EQ(played("boss_win"), 1);
}
