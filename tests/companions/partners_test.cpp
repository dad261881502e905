// Partners: unlock and level purchases with the juice they cost, their hits, bullets and the
// rebirth reset.

#include <cmath>

#include "companions_scene.h"
#include "core/attribute.h"

// The tests press the panel's real buttons, then compare what the purchase left behind in several
// places: the saved record, the live partner, the juice balance and the labels.
class Partners : public CompanionsScene {
  protected:
    // Leaves the partner panel open so that row buttons can be pressed at once. Tests that time
    // hits or bullets close it before they start measuring.
    void LoadWithJuice(double juice) {
        MakeDriver();
        Load();
        SetJuice(juice);
        OpenPanel("partnerTab");
        // A target that does not fall, so every hit is counted on the same one.
        gm->fruitHp = 1e300;
    }
    // Precondition: a readable record is saved under this name, because the parse result is
    // dereferenced directly. Where a partner may still be locked, check HasKey instead.
    FriendInfor Record(const char* name) { return *FriendInfor::FromJson(prefs().GetString(name)); }
    int CountOffers() { return offers; }
    // Counts only the offers raised after this call, so its place in a test decides what is
    // measured. It listens for offer 17 alone; other offers leave the count as it was.
    void CountShortage() {
        game::signals().offerRequested.Connect(driver->Get("GameManager"), [this](int id) {
            if (id == 17) ++offers;
        });
    }
    // Runs on through a whole test, across reloads, and is not set back to zero in between.
    int offers = 0;
};

TEST_F(Partners, UnlockTakesExactlyThePriceAndABalanceShortOfItAsksForMore) {
    struct Case {
        double juice;
        bool unlocked;
    };
    // The order matters: the count of offers carries over from one case to the next. The paid
    // unlock must add none, so the short balance after it can expect exactly one.
    for (Case c : {Case{200, true}, Case{199.99, false}}) {
        SCOPED_TRACE(c.juice);
        LoadWithJuice(c.juice);
        CountShortage();
        ASSERT_TRUE(driver->PressButton(RowPath(0) + "/unlockButton"));
        EXPECT_EQ(prefs().HasKey("Steelman"), c.unlocked);
        EXPECT_EQ(Partner(0).isBorn, c.unlocked);
        EXPECT_EQ(driver->IsActive(RowPath(0) + "/unlockButton"), !c.unlocked);
        if (c.unlocked) {
            EXPECT_EQ(Juice(), 0);
            FriendInfor r = Record("Steelman");
            EXPECT_TRUE(r.isBorn);
            // The record counts levels bought after the unlock, starting at 0, while the label
            // shows one more, hence "1" below.
            EXPECT_EQ(r.lvNum, 0);
            EXPECT_EQ(r.attackNum, 5);
            EXPECT_EQ(Label((RowPath(0) + "/friendlvnum").c_str()), "1");
            EXPECT_EQ(game::Switches::friendDPS, 5);
            EXPECT_EQ(Label("Canvas/dpsPanel/friendDps"), "5");
            EXPECT_EQ(CountOffers(), 0);
        } else {
            // A refused unlock must leave the balance untouched, so the exact starting value is
            // expected.
            EXPECT_EQ(Juice(), 199.99);
            EXPECT_EQ(CountOffers(), 1);
        }
    }
}

TEST_F(Partners, TenLevelsWithJuiceForThreeBuyThreeAndAskForTheOtherSeven) {
    LoadWithJuice(200);
    ASSERT_TRUE(driver->PressButton(RowPath(0) + "/unlockButton"));
    Friend& pip = Partner(0);
    // LevelPrice takes the level the partner has before the purchase, so going from 0 to 3 costs
    // the prices at 0, 1 and 2.
    const double three = pip.LevelPrice(0) + pip.LevelPrice(1) + pip.LevelPrice(2);
    // Half of the fourth price is left over: enough to show that the remainder stays in the
    // wallet, too little to buy a fourth level.
    SetJuice(three + pip.LevelPrice(3) / 2);
    ASSERT_TRUE(driver->PressButton("Canvas/partnerPanel/buy10"));
    EXPECT_EQ(game::Switches::friendUpLevelNum, 10);
    CountShortage();
    ASSERT_TRUE(driver->PressButton(RowPath(0) + "/upfriendButton"));
    EXPECT_EQ(Record("Steelman").lvNum, 3);
    // Compared with a tolerance, since adding up the prices and taking them off one by one can
    // leave a rounding difference.
    EXPECT_NEAR(Juice(), pip.LevelPrice(3) / 2, 1e-9);
    // One offer for each level that could not be paid: 10 asked for, 3 bought, 7 offers.
    EXPECT_EQ(CountOffers(), 7);
    EXPECT_EQ(Label((RowPath(0) + "/friendlvnum").c_str()), "4");
    // The growth rate is held as a float, so the expected value widens 1.1f rather than using 1.1,
    // which is a slightly different double. Three levels give about 5 x 1.331 = 6.655.
    EXPECT_DOUBLE_EQ(pip.damageValue, 5 * std::pow(static_cast<double>(1.1f), 3));
    EXPECT_DOUBLE_EQ(game::Switches::friendDPS, pip.damageValue);
}

TEST_F(Partners, PreviewAndPurchaseTakeTheSameDiscountedPrice) {
    MakeDriver();
    // Stored before Load so that the scene starts with the discount. The unlock then costs 200 x
    // 0.5 = 100, exactly the juice set below.
    prefs().SetString(keys::kAttribute11, "0.5");
    Load();
    SetJuice(100);
    OpenPanel("partnerTab");
    ASSERT_TRUE(driver->PressButton(RowPath(0) + "/unlockButton"));
    EXPECT_EQ(Juice(), 0);
    SetJuice(1000);
    driver->RunSeconds(0.6);  // the preview notices the balance
    // The first level costs the same as the unlock, so label and payment must both come to 100,
    // leaving 900 of the 1000.
    const double onePrice = 200 * 0.5;
    EXPECT_EQ(Label((RowPath(0) + "/upfriendButton/needGoldText").c_str()), "100");
    ASSERT_TRUE(driver->PressButton(RowPath(0) + "/upfriendButton"));
    EXPECT_EQ(Juice(), 1000 - onePrice);
}

// Buying the maximum goes on for as long as the balance covers the next price. A price of 0 never
// uses the balance up, so the purchase has to stop on the price itself, with no level gained and
// no juice spent.
TEST_F(Partners, BuyAllStopsAtAPriceThatIsNoPositiveNumber) {
    MakeDriver();
    FriendInfor free;
    free.isBorn = true;
    free.friendName = "Steelman";
    free.attackNum = 5;
    free.attackUpRate = 1.1f;
    free.unlockCost = 0;  // every level would cost nothing
    free.upLevelCostRate = 1.15f;
    prefs().SetString("Steelman", free.ToJson());
    Load();
    SetJuice(100);
    OpenPanel("partnerTab");
    ASSERT_TRUE(driver->PressButton("Canvas/partnerPanel/buyMax"));
    ASSERT_TRUE(driver->PressButton(RowPath(0) + "/upfriendButton"));
    EXPECT_EQ(Record("Steelman").lvNum, 0);
    EXPECT_EQ(Juice(), 100);
}

TEST_F(Partners, ANearPartnerHitsAfterItsSwingWithoutADamageNumber) {
    LoadWithJuice(200);
    ASSERT_TRUE(driver->PressButton(RowPath(0) + "/unlockButton"));  // Steelman: near, 5 a hit every 1 s
    ASSERT_FALSE(Partner(0).isFarAttacker);
    ASSERT_TRUE(driver->PressButton("Canvas/partnerPanel/closeButton"));
    const double before = gm->damageNum;
    driver->RunSeconds(1.2);  // the first swing has started, its hit is 0.35 s into it
    EXPECT_EQ(gm->damageNum - before, 0);
    driver->RunSeconds(2.3);  // swings at 1, 2 and 3 s
    // The hits land 0.35 s into each swing, at about 1.35, 2.35 and 3.35 s. By 3.5 s that makes
    // three hits of 5.
    EXPECT_EQ(gm->damageNum - before, 15);
    EXPECT_EQ(DamageTextsShown(), 0);
}

TEST_F(Partners, EveryBulletInFlightLandsWithTheDamageItWasFiredWith) {
    LoadWithJuice(2e6);
    // Tamarind: far, 15625 a shot; three times as fast, so three are in flight wherever it stands.
    Attribute::attribute10 = 2;
    ASSERT_TRUE(driver->PressButton(RowPath(5) + "/unlockButton"));
    ASSERT_TRUE(Partner(5).isFarAttacker);
    ASSERT_TRUE(driver->PressButton("Canvas/partnerPanel/closeButton"));
    const double before = gm->damageNum;
    ASSERT_TRUE(driver->RunUntil([&] { return BulletsInFlight() == 3; }, 5));
    EXPECT_EQ(gm->damageNum, before);  // none has arrived yet
    // The partner stops shooting, and the partner multiplier changes while the three fly.
    Partner(5).isBorn = false;
    // Changed while the bullets are in the air: if damage were worked out on landing, the total
    // below would no longer be 3 x 15625 = 46875.
    Attribute::attribute7 = 10;
    ASSERT_TRUE(driver->RunUntil([&] { return BulletsInFlight() == 0; }, 10));
    EXPECT_EQ(gm->damageNum - before, 3 * 15625.0);
    EXPECT_EQ(DamageTextsShown(), 0);
}

TEST_F(Partners, TheAttackIntervalNeverReachesZero) {
    LoadWithJuice(200);
    ASSERT_TRUE(driver->PressButton(RowPath(0) + "/unlockButton"));
    // A bonus of 2 makes a partner three times as fast, so -1 brings the speed factor to zero and
    // -5 makes it negative, while the huge and infinite bonuses would shrink the interval to
    // nothing. The floor of 0.05 s must hold for each.
    for (double bonus : {-1.0, -5.0, 1e9, std::numeric_limits<double>::infinity()}) {
        Attribute::attribute10 = bonus;
        EXPECT_GE(Partner(0).AttackInterval(), 0.05) << bonus;
    }
}

TEST_F(Partners, TheDamageTotalIsASumAndARebirthTakesTheResetPartnersOut) {
    LoadWithJuice(1e7);
    for (int i : {0, 1, 2}) ASSERT_TRUE(driver->PressButton(RowPath(i) + "/unlockButton"));
    ASSERT_TRUE(driver->PressButton("Canvas/partnerPanel/buyMax"));
    ASSERT_TRUE(driver->PressButton(RowPath(1) + "/upfriendButton"));
    // Added in partner order because the comparison below is exact, and adding doubles in another
    // order may change the last digit.
    const double sum = Partner(0).damageValue + Partner(1).damageValue + Partner(2).damageValue;
    EXPECT_EQ(game::Switches::friendDPS, sum);
    EXPECT_GT(Partner(1).friendInfor.lvNum, 0);

    // No frame runs between this signal and the checks, so the reset must be finished, total and
    // label included, by the time Emit returns.
    game::signals().rebirth.Emit();
    EXPECT_EQ(game::Switches::friendDPS, 0);
    EXPECT_EQ(Label("Canvas/dpsPanel/friendDps"), "0");
    for (int i : {0, 1, 2}) {
        EXPECT_FALSE(Partner(i).isBorn);
        EXPECT_TRUE(driver->IsActive(RowPath(i) + "/unlockButton"));
        EXPECT_EQ(Partner(i).node().position().x, -11);
    }
    // The saved record has to go as well as the live state, since a saved record marked as born
    // brings its partner back at the next load.
    EXPECT_FALSE(prefs().HasKey("Bramble"));
}

TEST_F(Partners, APartnerOnAMissionKeepsAttackingAndUnlockedPartnersReturnAfterARestart) {
    MakeDriverOnDisk();
    Load();
    SetJuice(200);
    OpenPanel("partnerTab");
    ASSERT_TRUE(driver->PressButton(RowPath(0) + "/unlockButton"));
    FriendInfor r = Record("Steelman");
    r.inMisson = true;
    // The mission flag is written straight into the store before the restart, so the partner is
    // loaded already on its mission.
    prefs().SetString("Steelman", r.ToJson());
    Restart();
    EXPECT_TRUE(Partner(0).isBorn);
    EXPECT_EQ(game::Switches::friendDPS, 5);
    const double before = gm->damageNum;
    driver->RunSeconds(2.5);
    // Hits at about 1.35 and 2.35 s fall within the 2.5 s, so two hits of 5.
    EXPECT_EQ(gm->damageNum - before, 10);
}

// Damages, effects and their gains below a thousand keep their decimals: a gain of 0.5 is no
// "Attack+0", and a hero factor of 1.1 shows on the damage it multiplies.
TEST_F(Partners, FractionalDamagesAndGainsShowTheirDecimals) {
    MakeDriver();
    prefs().SetString(keys::kAttribute1, "1.1");
    FriendInfor steelman;
    steelman.isBorn = true;
    steelman.friendName = "Steelman";
    steelman.attackNum = 5;
    steelman.attackUpRate = 1.1f;
    steelman.unlockCost = 200;
    steelman.upLevelCostRate = 1.15f;
    prefs().SetString("Steelman", steelman.ToJson());
    prefs().SetString("Warrior Frenzy", SkillRecord(1, "Warrior Frenzy", 2, 1.05f, 15, 120));
    Load();
    // The hero at level 1: damage 2 and a gain of 1, each times 1.1.
    EXPECT_EQ(gm->heroText[1]->text, "2.2");
    EXPECT_EQ(gm->heroText[4]->text, "Attack+1.1");
    EXPECT_EQ(Label("Canvas/dpsPanel/heroDps"), "2.2");
    // The partner's next level adds 5 x 0.1.
    OpenPanel("partnerTab");
    EXPECT_EQ(Label((RowPath(0) + "/dmg").c_str()), "5");
    EXPECT_EQ(Label((RowPath(0) + "/upfriendButton/attackAddText").c_str()), "Attack+0.5");
    // The skill: effect 2 x 1.05 now, 0.1 more at the next level.
    EXPECT_EQ(Label((SkillRowPath(1) + "/DMGText").c_str()), "2.1");
    EXPECT_EQ(Label((SkillRowPath(1) + "/upSkillButton/attackAddText").c_str()), "Effect+0.1");
    EXPECT_EQ(Label((SkillRowPath(1) + "/upSkillButton/skiiUpText").c_str()), "Level+：1");
    // Big values keep their units.
    SetJuice(1e9);
    driver->RunSeconds(0.7);
    ASSERT_TRUE(driver->PressButton("Canvas/partnerPanel/buyMax"));
    driver->RunSeconds(0.7);
    const std::string gain = Label((RowPath(0) + "/upfriendButton/attackAddText").c_str());
    EXPECT_NE(gain.find_first_of("kmbt"), std::string::npos) << gain;
}

// The partner panel shows its own chosen purchase size, as the hero panel does, and choosing one
// in either panel leaves the other's as it was.
TEST_F(Partners, TheChosenSizeIsMarkedInThePartnerPanelOnItsOwn) {
    LoadWithJuice(1e6);
    auto sprite = [&](const std::string& panel, const char* b) {
        return driver->Get("Canvas/" + panel + "/" + b).Get<platform::Image>()->sprite;
    };
    const std::string chosen = "ui/button_orange_small";
    EXPECT_EQ(sprite("partnerPanel", "buy1"), chosen) << "one level at a time to begin with";
    ASSERT_TRUE(driver->PressButton("Canvas/tabBar/partnerTab"));
    driver->RunSeconds(0.6);
    ASSERT_TRUE(driver->PressButton("Canvas/partnerPanel/buy100"));
    EXPECT_EQ(sprite("partnerPanel", "buy100"), chosen);
    EXPECT_NE(sprite("partnerPanel", "buy1"), chosen);
    EXPECT_NE(sprite("partnerPanel", "buyMax"), chosen);
    EXPECT_EQ(sprite("heroPanel", "buy1"), chosen) << "the hero's size is its own";
    EXPECT_NE(sprite("heroPanel", "buy100"), chosen);
    ASSERT_TRUE(driver->PressButton("Canvas/partnerPanel/buyMax"));
    EXPECT_EQ(sprite("partnerPanel", "buyMax"), chosen);
    EXPECT_NE(sprite("partnerPanel", "buy100"), chosen);
}

// Far up the levels a partner's damage overflows to infinity: its panel says so, never "NaN".
TEST_F(Partners, AnInfiniteDamageShowsAsInfinityNotNaN) {
    MakeDriver();
    // At level 9999 the growth factor 1.1^9999 alone is beyond the range of a double, so the
    // damage is infinite. A gain computed as next damage minus current damage would then be
    // infinity minus infinity, which is NaN.
    prefs().SetString("Steelman", R"({"isBorn":true,"friendName":"Steelman","friendIconStr":"","lvNum":9999,)"
                                  R"("attackNum":1e300,"attackUpRate":1.1,"unlockCost":200,"upLevelCostRate":1.15,)"
                                  R"("inMisson":false})");
    Load();
    SetJuice(1e300);
    OpenPanel("partnerTab");
    int shown = 0;
    driver->engine().scenes().ForEachNode([&](platform::Node& n) {
        auto* t = n.Get<platform::Text>();
        if (!t || !n.activeInHierarchy() || !n.IsChildOf(driver->Get("Canvas/partnerPanel"))) return;
        ++shown;
        EXPECT_EQ(t->text.find("NaN"), std::string::npos) << n.Path() << " \"" << t->text << "\"";
    });
    // Keeps the check from passing on an empty panel: without visible texts the search for "NaN"
    // would have nothing to look at.
    EXPECT_GT(shown, 5);
    EXPECT_NE(driver->LabelText("Canvas/partnerPanel/list/content/row0/upfriendButton/attackAddText").find("Infinity"),
              std::string::npos);
}
