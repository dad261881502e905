// Hero levels bought with juice: purchase sizes, the preview and the greyed button.

#include <cmath>
#include <map>

#include "battle/fall_gold.h"
#include "game/wallet.h"
#include "battle/hero_and_friend.h"
#include "battle_scene.h"
#include "core/double2unit.h"
#include "core/keys.h"
#include "platform/log.h"

// Buys hero levels through the panel's buttons and compares the saved record, the balance, the
// labels and the look of the purchase button. A test writes its balance and stat sheet to prefs,
// loads the scene, picks a purchase size and presses the purchase button, or calls the manager
// directly. The chosen size and the partners' damage are static fields of GameManager that outlive
// a driver, so TearDown puts them back. At level 1 the prices run 330, 632, 934, 1236, and most
// expected balances are sums of these.
class Hero : public BattleScene {
  protected:
    // The balance has to be in prefs before Load, because the start of the scene already works out
    // the preview and the button's colour from it. The return type is void because the ASSERT
    // macros return from the function they stand in.
    void LoadWithJuice(const char* juice) {
        MakeDriver();
        prefs().SetString(keys::kGoldNum, juice);
        Load();
        ASSERT_TRUE(driver->PressButton("Canvas/tabBar/heroTab"));
        driver->RunSeconds(0.5);  // the panel slides up
    }
    // Parses the record out of prefs on each call, so the tests see what was saved and not what
    // the manager holds in memory. The parse result is dereferenced unchecked, so a record must
    // have been written by then.
    HeroAndFriend Record() { return *HeroAndFriend::FromJson(prefs().GetString(keys::kHeroInfor)); }
    // Looked up anew on each call because the image belongs to the current driver's scene; do not
    // keep the pointer across driver.reset().
    platform::Image* UpImage() { return driver->Get("Canvas/heroPanel/row/upButton").Get<platform::Image>(); }
    std::string HeroLabel(int i) { return gm->heroText[static_cast<std::size_t>(i)]->text; }
    // The registry's entry of one button (partners and skills grey their own buttons too).
    const ImageColor* Greyed(const platform::Image* image) {
        // The result points into the registry itself, so ask again after anything that may change
        // it. Null means that the button is not greyed.
        for (const auto& e : gm->imageColors)
            if (e.image == image) return &e;
        return nullptr;
    }
    // These fields are static and would carry a purchase size or partner damage into the next
    // test. Loops that rebuild the driver also call this by hand; running it twice does no harm,
    // as it just assigns constants.
    void TearDown() override {
        GameManager::upLevelNum = 1;
        GameManager::friendUpLevelNum = 1;
        GameManager::friendDPS = 0;
    }
};

TEST_F(Hero, AFreshInstallCreatesTheLevelOneRecord) {
    platform::LogCapture log;
    LoadWithJuice("0");
    HeroAndFriend r = Record();
    EXPECT_EQ(r.lvNum, 1);
    EXPECT_EQ(r.damageNum, 2);
    EXPECT_EQ(r.nextAddNum, 1);
    EXPECT_EQ(r.needGold, 330);
    // In order: level, damage, levels the purchase would add, its price, and the damage it would
    // add.
    const char* expected[] = {"1", "2", "Level+1", "330", "Attack+1"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(HeroLabel(i), expected[i]);
    EXPECT_TRUE(log.Contains("2zzz"));
    EXPECT_EQ(prefs().GetString(keys::kHeroMaxDps), "2");
    EXPECT_EQ(Label("Canvas/dpsPanel/heroDps"), "2");
    EXPECT_EQ(gm->damageValue, 2);
}

TEST_F(Hero, AtStartThePurchaseButtonIsGreyUntilTheBalancePaysTheNextLevel) {
    struct Case {
        const char* juice;  // nullptr: no balance saved yet
        const char* priceFactor;
        bool grey;
        const char* price;
    };
    // 329 and 330 sit on either side of the level-1 price. In the last case the factor 2 doubles
    // the price to 660, so 500, which would have paid 330, leaves the button grey.
    const Case cases[] = {
        {nullptr, "1", true, "330"}, {"0", "1", true, "330"},     {"329", "1", true, "330"},
        {"330", "1", false, "330"},  {"5000", "1", false, "330"}, {"500", "2", true, "660"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.juice ? c.juice : "no balance") + " x" + c.priceFactor);
        driver.reset();
        // Attribute's values are static and do not belong to the driver, so each case begins by
        // restoring them.
        Attribute::ResetToStartValues();
        MakeDriver();
        if (c.juice) prefs().SetString(keys::kGoldNum, c.juice);
        prefs().SetString(keys::kAttribute4, c.priceFactor);
        Load();
        ASSERT_TRUE(driver->PressButton("Canvas/tabBar/heroTab"));
        driver->RunSeconds(0.6);  // the panel is up, and a greyed-button test has run
        EXPECT_EQ(UpImage()->color, c.grey ? platform::Color::Grey() : platform::Color::White());
        EXPECT_EQ(HeroLabel(2), "Level+1");
        EXPECT_EQ(HeroLabel(3), c.price);
    }
}

TEST_F(Hero, AButtonGreyAtStartTurnsWhiteOnceCollectedJuicePaysTheLevel) {
    MakeDriver();
    prefs().SetString(keys::kGoldNum, "0");
    prefs().SetString(keys::kAttribute1, "100");
    prefs().SetString(keys::kAttribute12, "30");  // each level-1 coin brings 90
    Load();
    ASSERT_TRUE(driver->PressButton("Canvas/tabBar/heroTab"));
    driver->RunSeconds(0.6);
    ASSERT_EQ(UpImage()->color, platform::Color::Grey());
    ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/closeButton"));
    driver->RunSeconds(1);
    KillWithTaps();
    // A kill drops five coins of 90, so the fourth one already takes the balance to 360, past the
    // price of 330.
    ASSERT_TRUE(driver->RunUntil([&] { return game::Wallet::Balance(game::Currency::Juice) >= 330; }, 8));
    // Greyed buttons are tested every half second, so the wait has to be slightly longer than
    // that.
    driver->RunSeconds(0.55);
    EXPECT_EQ(UpImage()->color, platform::Color::White());
    EXPECT_EQ(Greyed(UpImage()), nullptr);
}

TEST_F(Hero, APurchaseSizeChosenEarlierInTheRunIsPreviewedAtStart) {
    // Set before Load on purpose: the size is static, so a scene started later in the same run
    // finds it. Of the ten levels asked for, 1000 pays 330 + 632 = 962 and falls short of the
    // third at 934, hence two levels in the preview.
    GameManager::upLevelNum = 10;
    MakeDriver();
    prefs().SetString(keys::kGoldNum, "1000");
    Load();
    EXPECT_EQ(HeroLabel(2), "Level+2");
    EXPECT_EQ(HeroLabel(3), "962");
    EXPECT_EQ(HeroLabel(4), "Attack+2");
    EXPECT_EQ(UpImage()->color, platform::Color::White());
}

// The chosen size is an upper limit and not a condition: ten are asked for, three are paid for and
// bought, and 2000 - 1896 = 104 stays. The greyed button then waits for the price of the first
// level that could not be paid.
TEST_F(Hero, PurchaseSizesBuyUpToTheirCountAndGreyTheButtonAtTheFirstUnpaidPrice) {
    // 330 + 632 + 934 = 1896 pays three levels; the fourth costs 1236.
    LoadWithJuice("2000");
    ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/buy10"));
    EXPECT_EQ(GameManager::upLevelNum, 10);
    EXPECT_EQ(HeroLabel(2), "Level+3");
    EXPECT_EQ(HeroLabel(3), Tools::Double2Unit::D2U("1896"));
    EXPECT_EQ(HeroLabel(4), "Attack+3");  // damage 5 at level 4, 2 now

    ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/row/upButton"));
    HeroAndFriend r = Record();
    EXPECT_EQ(r.lvNum, 4);
    EXPECT_EQ(r.damageNum, 5);
    EXPECT_EQ(gm->damageValue, 5);
    EXPECT_EQ(prefs().GetString(keys::kGoldNum), "104");
    EXPECT_EQ(Label("Canvas/topBar/juicePill/value"), "104");
    EXPECT_EQ(HeroLabel(0), "4");
    EXPECT_EQ(prefs().GetInt(keys::kHeroMaxLevel), 4);
    EXPECT_EQ(UpImage()->color, platform::Color::Grey());
    // Nothing affordable now: the preview shows the next single level.
    EXPECT_EQ(HeroLabel(2), "Level+1");
    EXPECT_EQ(HeroLabel(3), Tools::Double2Unit::D2U("1236"));
    ASSERT_NE(Greyed(UpImage()), nullptr);
    // The registry keeps the price the button waits for, here that of going from level 4 to level
    // 5.
    EXPECT_EQ(Greyed(UpImage())->needgold, 1236);

    // The button turns white within half a second of the balance reaching the price.
    game::Wallet::Set(game::Currency::Juice, 1236);
    driver->RunSeconds(0.55);
    EXPECT_EQ(UpImage()->color, platform::Color::White());
    EXPECT_EQ(Greyed(UpImage()), nullptr);
}

TEST_F(Hero, MaxBuysAsManyAsTheBalancePaysAndX1BuysOne) {
    struct Case {
        const char* button;
        int levels;
        const char* juiceLeft;
    };
    // Four levels cost 3132 and leave 35 of 3167, too little for a fifth, so a hundred at a time
    // ends at the same place as the maximum. One level leaves 3167 - 330 = 2837.
    const Case cases[] = {
        {"Canvas/heroPanel/buyMax", 4, "35"},  // 330 + 632 + 934 + 1236 of 3167
        {"Canvas/heroPanel/buy1", 1, "2837"},
        {"Canvas/heroPanel/buy100", 4, "35"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        driver.reset();
        LoadWithJuice("3167");
        ASSERT_TRUE(driver->PressButton(c.button));
        ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/row/upButton"));
        EXPECT_EQ(Record().lvNum, 1 + c.levels);
        EXPECT_EQ(prefs().GetString(keys::kGoldNum), c.juiceLeft);
        // Resets the purchase size by hand, since the framework calls TearDown just once after the
        // whole loop and the next case would start with this one's size.
        TearDown();
    }
}

TEST_F(Hero, APurchaseWithoutJuiceChangesNothingButTheButton) {
    LoadWithJuice("100");
    GameManager::upLevelNum = 0;
    ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/row/upButton"));
    EXPECT_EQ(Record().lvNum, 1);
    EXPECT_EQ(prefs().GetString(keys::kGoldNum), "100");
    EXPECT_EQ(UpImage()->color, platform::Color::Grey());
    // The key may be missing or hold level 1; the check fails just when a higher level was
    // recorded.
    EXPECT_FALSE(prefs().HasKey(keys::kHeroMaxLevel) && prefs().GetInt(keys::kHeroMaxLevel) > 1);
}

TEST_F(Hero, SingleLevelPreviewIgnoresTheBalanceOthersFollowIt) {
    LoadWithJuice("0");
    EXPECT_EQ(HeroLabel(2), "Level+1");
    // Writing prefs does not redraw anything, so UpLevelTest is called to work the preview out
    // again. At size one it shows the next price even when the balance would pay more; at size ten
    // it walks the prices the balance can pay.
    prefs().SetString(keys::kGoldNum, "1000");
    gm->UpLevelTest();
    EXPECT_EQ(HeroLabel(3), "330");
    GameManager::upLevelNum = 10;
    gm->UpLevelTest();
    EXPECT_EQ(HeroLabel(2), "Level+2");
    EXPECT_EQ(HeroLabel(3), "962");
}

TEST_F(Hero, ThePanelSlidesUpAndBackDown) {
    LoadWithJuice("0");
    auto& panel = driver->Get("Canvas/heroPanel");
    EXPECT_TRUE(panel.activeSelf());
    // The panel rests at y = 0 when open and at -740 when closed; the small tolerance allows for
    // the end of the slide.
    EXPECT_NEAR(panel.rect().anchoredPosition.y, 0, 0.2);
    ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/closeButton"));
    driver->RunSeconds(1);
    EXPECT_NEAR(panel.rect().anchoredPosition.y, -740, 0.2);
}

TEST_F(Hero, ButtonsThatBecomeAffordableTogetherTurnWhiteInTheSameTest) {
    LoadWithJuice("0");
    // The purchase button is greyed from the start.
    ASSERT_NE(Greyed(UpImage()), nullptr);
    EXPECT_EQ(Greyed(UpImage())->needgold, 330);
    auto* a = driver->Get("Canvas/heroPanel/buy1").Get<platform::Image>();
    auto* b = driver->Get("Canvas/heroPanel/buy10").Get<platform::Image>();
    // Two further buttons are greyed by hand at different prices, so that one test of the registry
    // has to release several entries at once.
    gm->ButtonColorChange(a, 500, false);
    gm->ButtonColorChange(b, 400, false);
    gm->ButtonColorChange(b, 450, false);  // a second call only moves the price
    ASSERT_NE(Greyed(a), nullptr);
    ASSERT_NE(Greyed(b), nullptr);
    EXPECT_EQ(Greyed(b)->needgold, 450);
    driver->RunSeconds(0.6);
    EXPECT_EQ(a->color, platform::Color::Grey());
    // One short of b's price of 450. The purchase button, waiting for 330, can already be released
    // here, while a and b have to stay grey.
    game::Wallet::Set(game::Currency::Juice, 449);
    driver->RunSeconds(0.6);
    EXPECT_EQ(b->color, platform::Color::Grey());
    game::Wallet::Set(game::Currency::Juice, 500);
    // Restarts the half-second interval so the frames can be counted: 28 frames are about 0.47 s,
    // and the 4 after them bring it to about 0.53 s. Without the reset the test could fall due
    // earlier.
    gm->imageColorTestTime = 0;
    driver->RunFrames(28);
    EXPECT_EQ(a->color, platform::Color::Grey());  // not yet half a second
    driver->RunFrames(4);
    EXPECT_EQ(a->color, platform::Color::White());
    EXPECT_EQ(b->color, platform::Color::White());
    // Turning white also has to remove the entry, and removing one must not make the walk skip its
    // neighbour.
    for (const platform::Image* image : {UpImage(), a, b}) EXPECT_EQ(Greyed(image), nullptr);
}

TEST_F(Hero, ABuyAllWithNoJuiceForALevelBuysNothingPlaysNoEffectButRewritesTheLabelsAndBalance) {
    LoadWithJuice("1e2");  // a balance text in another form than the game writes
    ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/buyMax"));
    // Marker texts, so that finding the level and damage again proves the press rewrote the labels
    // even though nothing was bought.
    gm->heroText[0]->text = "?";
    gm->heroText[1]->text = "?";
    ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/row/upButton"));
    EXPECT_EQ(Record().lvNum, 1);
    // The value is unchanged but its text is not: 1e2 was read as a number and written back in the
    // game's own form.
    EXPECT_EQ(prefs().GetString(keys::kGoldNum), "100");
    EXPECT_EQ(HeroLabel(0), "1");
    EXPECT_EQ(HeroLabel(1), "2");
    EXPECT_EQ(gm->upLevelAnim->currentState(), "hidden");
    EXPECT_EQ(UpImage()->color, platform::Color::Grey());

    // With the juice for one level the effect plays.
    prefs().SetString(keys::kGoldNum, "330");
    // The size chosen above still holds, and 330 exactly pays the first level, so a balance equal
    // to the price is enough.
    ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/row/upButton"));
    EXPECT_EQ(Record().lvNum, 2);
    EXPECT_EQ(gm->upLevelAnim->currentState(), "ring");
}

TEST_F(Hero, TheRecordsOfTheHighestLevelAndDamageNeverGoDown) {
    MakeDriver();
    prefs().SetString(keys::kGoldNum, "5000");
    prefs().SetInt(keys::kHeroMaxLevel, 40);
    prefs().SetString(keys::kHeroMaxDps, "900");
    Load();
    // Buys one level directly, without the panel. The new level 2 and its damage of 3 lie far
    // below the saved 40 and 900, which have to survive both the purchase and the refresh.
    gm->HeroUp();
    ASSERT_EQ(Record().lvNum, 2);
    EXPECT_EQ(prefs().GetInt(keys::kHeroMaxLevel), 40);
    EXPECT_EQ(prefs().GetString(keys::kHeroMaxDps), "900");
    gm->DPSTextReflash();
    EXPECT_EQ(prefs().GetString(keys::kHeroMaxDps), "900");

    // Passed: both follow the hero, and a weaker stat sheet later does not lower them.
    prefs().SetString(keys::kHeroMaxDps, "2");
    Attribute::attribute1 = 10;
    gm->DPSTextReflash();
    // Damage 3 at level 2 times the multiplier of 10 passes the saved 2.
    EXPECT_EQ(prefs().GetString(keys::kHeroMaxDps), "30");
    Attribute::attribute1 = 1;
    gm->HeroUp();
    EXPECT_EQ(prefs().GetString(keys::kHeroMaxDps), "30");
    // The second purchase brings level 3 with damage 4 at multiplier 1: the label follows the
    // present value while the saved record stays at 30.
    EXPECT_EQ(Label("Canvas/dpsPanel/heroDps"), "4");
}

TEST_F(Hero, CollectedCoinsRefreshTheMultiLevelPreviewOnly) {
    MakeDriver();
    prefs().SetString(keys::kAttribute1, "100");
    prefs().SetString(keys::kGoldNum, "300");
    Load();
    // Kills one fruit and returns once no coin is shown any more, so its five coins of 3, together
    // 15, have been credited.
    auto collectOneKill = [&] {
        KillWithTaps();
        ASSERT_TRUE(driver->RunUntil(
            [&] { return driver->engine().scenes().FindBehaviours<FallGold>(false).empty(); }, 8));
    };
    // Single levels: coins do not re-walk the purchase, so the preview's texts stay as they
    // were, and the button, grey from the start, stays grey short of the price.
    ASSERT_EQ(UpImage()->color, platform::Color::Grey());
    // Marker texts show whether anything redraws the preview; at size one they must still be there
    // after the coins arrive.
    gm->heroText[2]->text = "?";
    gm->heroText[3]->text = "?";
    collectOneKill();
    ASSERT_EQ(prefs().GetString(keys::kGoldNum), "315");
    EXPECT_EQ(HeroLabel(2), "?");
    EXPECT_EQ(HeroLabel(3), "?");
    EXPECT_EQ(UpImage()->color, platform::Color::Grey());

    // Ten at a time: each coin re-walks it.
    ASSERT_TRUE(driver->PressButton("Canvas/tabBar/heroTab"));
    driver->RunSeconds(0.5);
    ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/buy10"));
    EXPECT_EQ(HeroLabel(2), "Level+1");
    EXPECT_EQ(UpImage()->color, platform::Color::Grey());
    ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/closeButton"));
    driver->RunSeconds(1);
    // 950 pays one level but not two, which cost 962. The kill adds 15, and the fourth coin lands
    // exactly on 962, so the preview can reach two levels just by being worked out again as coins
    // arrive.
    prefs().SetString(keys::kGoldNum, "950");
    game::Wallet::Set(game::Currency::Juice, 950);
    collectOneKill();
    EXPECT_EQ(prefs().GetString(keys::kGoldNum), "965");
    EXPECT_EQ(HeroLabel(2), "Level+2");
    EXPECT_EQ(HeroLabel(3), "962");
}

TEST_F(Hero, ReopeningThePanelWhileItSlidesDownStopsTheSlideDown) {
    LoadWithJuice("0");
    auto& panel = driver->Get("Canvas/heroPanel");
    ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/closeButton"));
    driver->RunSeconds(0.15);
    // Makes sure the slide down is really under way; otherwise the reopening below would prove
    // nothing.
    ASSERT_LT(panel.rect().anchoredPosition.y, -100);
    ASSERT_TRUE(driver->PressButton("Canvas/tabBar/heroTab"));
    driver->RunSeconds(1);
    // If the first slide were left running, it would pull the panel back to -740 or hide it at its
    // end, which is why both the active state and the position are checked after a full second.
    EXPECT_TRUE(panel.activeSelf());
    EXPECT_NEAR(panel.rect().anchoredPosition.y, 0, 0.2);

    // And the other way round.
    driver->RunSeconds(0.1);
    ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/closeButton"));
    driver->RunSeconds(0.1);
    ASSERT_TRUE(driver->PressButton("Canvas/tabBar/heroTab"));
    // Long enough for the slide up to begin but not to finish, so the closing press meets it half
    // way.
    driver->RunSeconds(0.05);
    ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/closeButton"));
    driver->RunSeconds(1);
    EXPECT_NEAR(panel.rect().anchoredPosition.y, -740, 0.2);
}

TEST_F(Hero, ThePartnersLabelShowsTheirSumTimesTheirMultiplierWhateverTheCall) {
    LoadWithJuice("0");
    GameManager::friendDPS = 12;
    Attribute::attribute7 = 2;
    // The 999 is not shown: the partners' label is worked out as friendDPS times attribute7, 12 x
    // 2 = 24, whatever amount is passed.
    gm->DPSTextControl(1, 999);
    EXPECT_EQ(Label("Canvas/dpsPanel/friendDps"), "24");
    EXPECT_EQ(Label("Canvas/dpsPanel/heroDps"), "2");  // only a call with 0 shows a hero's damage
    EXPECT_EQ(prefs().GetString(keys::kHeroMaxDps), "2");
    GameManager::friendDPS = 5;
    gm->DPSTextReflash();
    EXPECT_EQ(Label("Canvas/dpsPanel/friendDps"), "10");
}

TEST_F(Hero, FarUpTheLevelsAnInfinitePriceIsNeverPaidAndTheBalanceNeverTurnsNaN) {
    // The first hero level whose price overflows to infinity.
    Load();
    // Climbs until formula 1 is no longer finite, which leaves top at the first level with an
    // infinite price. The check on 1000 guards against a formula that overflows far too early.
    int top = 1;
    while (std::isfinite(gm->CountNumGet(1, top))) ++top;
    ASSERT_GT(top, 1000);
    std::map<int, HeroAndFriend> records;
    // The records are built from the game's own formulas, so a loaded hero looks as if it had been
    // played up to that level. This needs the loaded manager and therefore comes before the driver
    // is dropped.
    for (int level : {1, top - 3, top}) {
        HeroAndFriend& r = records[level];
        r.lvNum = level;
        r.damageNum = gm->CountNumGet(0, level);
        r.nextAddNum = gm->CountNumGet(0, level + 1) - r.damageNum;
        r.needGold = gm->CountNumGet(1, level);
    }
    driver.reset();

    struct Case {
        int level;
        const char* juice;
        const char* button;
        int levelAfter;
    };
    const Case cases[] = {
        // Infinite juice at an infinite price: infinity minus infinity would be a NaN balance.
        {top, "Infinity", "Canvas/heroPanel/buy10", top},
        // As many as the balance pays: a walk that stops only when the balance falls short
        // ran forever here.
        {top, "Infinity", "Canvas/heroPanel/buyMax", top},
        // An infinite balance is no balance: it buys nothing and stays as it is stored.
        {top - 3, "Infinity", "Canvas/heroPanel/buyMax", top - 3},
        {1, "NaN", "Canvas/heroPanel/buyMax", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + c.juice + " " + c.button);
        driver.reset();
        MakeDriver();
        prefs().SetString(keys::kHeroInfor, records.at(c.level).ToJson());
        prefs().SetString(keys::kGoldNum, c.juice);
        Load();
        ASSERT_TRUE(driver->PressButton("Canvas/tabBar/heroTab"));
        driver->RunSeconds(0.5);
        ASSERT_TRUE(driver->PressButton(c.button));
        ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/row/upButton"));
        // Compared as text because NaN is unequal to itself as a number; the stored balance must
        // come back letter for letter.
        ASSERT_EQ(prefs().GetString(keys::kGoldNum), c.juice);
        ASSERT_EQ(Record().lvNum, c.levelAfter);
        EXPECT_EQ(HeroLabel(0), std::to_string(c.levelAfter));
        EXPECT_EQ(HeroLabel(2), "Level+1");
        driver->RunSeconds(0.6);
        EXPECT_EQ(UpImage()->color, platform::Color::Grey());

        // The record with its infinite price reads back on the next start, the level kept.
        gm->HeroAndFriendInforRead();
        EXPECT_EQ(Record().lvNum, c.levelAfter);
        // Infinity is demanded just of the hero at top; for the lower levels the second half of
        // the condition already holds.
        EXPECT_TRUE(std::isinf(Record().needGold) || c.levelAfter < top);
        TearDown();
    }
}

// What the player sees of a purchase: a disabled look while short, a shake and a sound when
// pressed anyway, the size chosen, and the level-up burst above the panel.
TEST_F(Hero, AShortPurchaseLooksDisabledAndAnswersAPressWithAShakeAndASound) {
    LoadWithJuice("100");
    auto& audio = dynamic_cast<platform::SilentAudio&>(driver->engine().audio());
    auto played = [&](const char* clip) {
        // Counts the clips played since the driver was made, so a test can compare totals before
        // and after a press.
        return std::count_if(audio.Clips().begin(), audio.Clips().end(),
                             [&](const auto& c) { return c.path == clip; });
    };
    auto* price = driver->Get("Canvas/heroPanel/row/upButton/price").Get<platform::Text>();
    EXPECT_EQ(UpImage()->sprite, "ui/button_grey");
    EXPECT_GT(price->color.r, 0.9f);
    EXPECT_LT(price->color.g, 0.5f) << "the price is red";

    auto& rect = driver->Get("Canvas/heroPanel/row/upButton").rect();
    // A copy, since rect is a reference that moves with the shaking button. The exact comparison
    // at the end requires the shake to restore this position and not merely come near it.
    const platform::Vec2 rest = rect.anchoredPosition;
    ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/row/upButton"));
    EXPECT_EQ(played("need_more"), 1);
    EXPECT_EQ(played("level_up"), 0);
    driver->RunFrames(3);
    EXPECT_NE(rect.anchoredPosition.x, rest.x) << "shaking";
    driver->RunSeconds(0.4);
    EXPECT_EQ(rect.anchoredPosition.x, rest.x) << "and back in place";

    // Paid for: the button's own look comes back within half a second.
    game::Wallet::Set(game::Currency::Juice, 100000);
    driver->RunSeconds(0.6);
    EXPECT_EQ(UpImage()->sprite, "ui/button_green");
    EXPECT_EQ(UpImage()->color, platform::Color::White());
    EXPECT_GT(price->color.g, 0.9f) << "the price in its own colour again";
}

TEST_F(Hero, TheChosenSizeIsMarkedAndManyLevelsMakeABiggerBurst) {
    LoadWithJuice("100000000");
    auto& audio = dynamic_cast<platform::SilentAudio&>(driver->engine().audio());
    auto sprite = [&](const char* b) {
        // The chosen size turns orange and the one left gets its own colour back: blue for buy1
        // and buy10, purple for buyMax.
        return driver->Get(std::string("Canvas/heroPanel/") + b).Get<platform::Image>()->sprite;
    };
    ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/buy10"));
    EXPECT_EQ(sprite("buy10"), "ui/button_orange_small");
    EXPECT_EQ(sprite("buy1"), "ui/button_blue_small");
    EXPECT_EQ(sprite("buyMax"), "ui/button_purple_small");
    ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/buy1"));
    EXPECT_EQ(sprite("buy1"), "ui/button_orange_small");
    EXPECT_EQ(sprite("buy10"), "ui/button_blue_small");

    auto& fx = driver->Get("Canvas/heroPanel/row/levelUpFx");
    ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/row/upButton"));
    // The scale after buying a single level is kept as the yardstick for the larger purchase.
    const float one = fx.rect().localScale.x;
    EXPECT_EQ(audio.Clips().back().path, "level_up");
    ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/buy100"));
    ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/row/upButton"));
    // Level 1, plus one, plus a hundred.
    EXPECT_EQ(Record().lvNum, 102);
    EXPECT_NEAR(fx.rect().localScale.x, 2 * one, 1e-3) << "a hundred levels, twice the burst";
    EXPECT_EQ(GameManager::upLevelNum, 100);
}

TEST_F(Hero, TheHeroTabClosesItsPanelWhenPressedAgain) {
    LoadWithJuice("0");
    auto& panel = driver->Get("Canvas/heroPanel").rect();
    EXPECT_NEAR(panel.anchoredPosition.y, 0, 1) << "up";
    // LoadWithJuice has already pressed the tab once, so this second press closes the panel and
    // the third opens it again.
    ASSERT_TRUE(driver->PressButton("Canvas/tabBar/heroTab"));
    driver->RunSeconds(1);
    EXPECT_LT(panel.anchoredPosition.y, -500) << "down again";
    ASSERT_TRUE(driver->PressButton("Canvas/tabBar/heroTab"));
    driver->RunSeconds(1);
    EXPECT_NEAR(panel.anchoredPosition.y, 0, 1) << "and up once more";
}
