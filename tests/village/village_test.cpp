// The village on the real scene: the buildings' first levels and their stored bonuses, the
// altar, prices, shortages and the cap, the counters and the sound listener.

#include <cmath>
#include <string>
#include <vector>

#include "core/double2unit.h"
#include "core/keys.h"
#include "core/number_text.h"
#include "game/currency.h"
#include "game/signals.h"
#include "game/wallet.h"
#include "platform/notice.h"
#include "village/village_buildings.h"
#include "village_scene.h"

namespace {

// The altar and the buildings share this one panel, so these paths serve whichever was opened
// last.
const char* kPrice = "Canvas/upLevelPanel/dialog/upButton/price";
const char* kNow = "Canvas/upLevelPanel/dialog/nowBox/text";
const char* kNext = "Canvas/upLevelPanel/dialog/nextBox/text";
const char* kUp = "Canvas/upLevelPanel/dialog/upButton";

// Expected amounts pass through the number formatting helpers, so a test names a value and not its
// shortened spelling.
std::string Big(double v) {
    return Tools::Double2Unit::D2U(Tools::NumberText(v));
}

struct Building {
    const char* key;
    const char* bonusKey;  // "" for the plant, whose bonus is the int restart stage
    int cost;
    const char* description;
};

// The key serves three uses: the node name under the village list, the stored level's key and the
// trace label. Its spelling must therefore match the scene exactly, odd or not.
const Building kBuildings[] = {
    {"villagehead", "Attribute1", 5, "Warrior Attack*"},
    {"bank", "Attribute13_2", 10, "Gain gold*"},
    {"belltower", "Attribute15", 20, "Off-line juice reward*"},
    {"farm", "Attribute7", 5, "Partner Attack*"},
    {"reaearch", "Attribute20", 10, "Juice reward of elf boxX"},
    {"warhourse", "Attribute12", 10, "Gain juice*"},
    {"plante", "", 20, "restart Jump "},
};

class Village : public VillageScene {
  protected:
    void OpenBuilding(const char* key) {
        // The tab toggles the screen, so pressing it while the village is open would close it and
        // the building's button could not be reached.
        if (!Shown("Canvas/villageScreen")) Press("Canvas/tabBar/villageTab");
        Press(std::string("Canvas/villageScreen/scroll/content/") + key);
    }
    // Listens to the shop's two calls for a shortage.
    void CountShortages() {
        game::signals().purchaseShort.Connect([this](game::Currency c) {
            if (c == game::Currency::Gold) ++shortages;
        });
        game::signals().offerRequested.Connect([this](int id) { offers.push_back(id); });
    }
    int shortages = 0;
    std::vector<int> offers;
};

TEST_F(Village, EachBuildingOpensAtLevelZeroAndItsFirstThreeLevelsStoreTwoToTheLevel) {
    for (const Building& b : kBuildings) {
        SCOPED_TRACE(b.key);
        // SetUp runs once for the whole test, not once per building, so the loop itself drops the
        // old engine and resets the static attributes before building the next one.
        driver.reset();
        Attribute::ResetToStartValues();
        MakeDriver();
        // Exactly the first three prices: cost, 4 x cost, 16 x cost.
        prefs().SetString(keys::kResourceNum, Tools::NumberText(21.0 * b.cost));
        // The gold is in the store before the scene loads, so the scene starts with it. For a cost
        // of 5 that is 105, spent as 5 + 20 + 80.
        Load();
        OpenBuilding(b.key);
        ASSERT_TRUE(Shown("Canvas/upLevelPanel"));
        // The default of -1 tells a stored level 0 from a key that was never written.
        EXPECT_EQ(prefs().GetInt(b.key, -1), 0);
        EXPECT_EQ(Label(kPrice), Big(b.cost));
        EXPECT_EQ(Label(kNow).substr(0, 5), "LV.0\n");
        EXPECT_NE(Label(kNow).find(b.description), std::string::npos);
        EXPECT_EQ(Label(kNext).substr(0, 5), "LV.1\n");

        // An empty bonus key marks the plant, whose bonus is checked as an int under its own key.
        const bool plant = std::string(b.bonusKey).empty();
        for (int level = 1; level <= 3; ++level) {
            Press(kUp);
            EXPECT_EQ(prefs().GetInt(b.key), level);
            if (plant) {
                EXPECT_EQ(prefs().GetInt(keys::kAttribute16), level * 10);
            } else {
                EXPECT_EQ(prefs().GetString(b.bonusKey), Tools::NumberText(std::pow(2.0, level)));
            }
            // The label now asks for the next level. With a cost of 5 it reads 20 after the first
            // press, then 80, then 320.
            EXPECT_EQ(Label(kPrice), Big(std::pow(4.0, level) * b.cost));
        }
        // Ending at exactly zero shows that the three presses together took the sum of the three
        // prices, neither more nor less.
        EXPECT_EQ(game::Wallet::Balance(game::Currency::Gold), 0);
        // The panel promises what the level stores.
        if (plant) {
            EXPECT_EQ(Label(kNow), "LV.3\nrestart Jump 30stage");
        } else {
            EXPECT_EQ(Label(kNow), std::string("LV.3\n") + b.description + Tools::DDDD::D2U("8") + "！");
        }
        EXPECT_EQ(Label(std::string("Canvas/villageScreen/scroll/content/") + b.key + "/plate/level"), "LV.3");
    }
}

TEST_F(Village, TheVillageHeadRaisesTheHeroDamageMultiplier) {
    MakeDriver();
    // Two levels at 5 and 20 use up the 25 gold, and the multiplier ends at 2 squared, which is 4.
    // The live static is read here, not the stored text.
    prefs().SetString(keys::kResourceNum, "25");
    Load();
    OpenBuilding("villagehead");
    Press(kUp);
    Press(kUp);
    EXPECT_EQ(Attribute::attribute1, 4);
    EXPECT_EQ(Label("Canvas/topBar/goldPill/value"), "0");
}

TEST_F(Village, TheAltarGoesFromZeroToTenWithItsFirstLevelFree) {
    // Both tables are indexed by the current level: effects[c] is the cooldown percentage at level
    // c, and costs[c] is the price of going from c to c + 1.
    const float effects[] = {100, 90, 80, 70, 60, 50, 40, 30, 20, 15, 10};
    const double costs[] = {0, 10, 40, 164, 665, 2693, 10898, 44088, 178364, 721583, 2919206};
    double total = 0;  // levels 2 to 10 (the last cost would buy an eleventh level, which is none)
    // The sum starts at index 1 because the first level is free. It comes to 958505.
    for (int c = 1; c < 10; ++c) total += costs[c];
    MakeDriver();
    prefs().SetString(keys::kResourceNum, "0");
    Load();
    Press("Canvas/tabBar/villageTab");
    Press("Canvas/villageScreen/scroll/content/altar");
    EXPECT_EQ(prefs().GetInt(keys::kAltar, -1), 0);
    EXPECT_EQ(Label(kNow), "LV.0\nSkill CD 100%");
    EXPECT_EQ(Label(kPrice), Big(0));
    Press(kUp);  // free, with no gold at all
    EXPECT_EQ(prefs().GetInt(keys::kAltar), 1);
    EXPECT_FLOAT_EQ(prefs().GetFloat(keys::kAttribute6), 0.9f);
    EXPECT_FLOAT_EQ(Attribute::attribute6, 0.9f);
    // Too little for level 2: nothing changes, nothing is shown.
    Press(kUp);
    EXPECT_EQ(prefs().GetInt(keys::kAltar), 1);

    // Gold arrives after the free level and the refused press, so both of those were tried with an
    // empty wallet.
    game::Wallet::Set(game::Currency::Gold, total);
    for (int c = 1; c < 10; ++c) {
        SCOPED_TRACE(c);
        // On entering a round the altar stands at level c. With c = 1 the price is 10, the press
        // leads to level 2 and the stored effect becomes 80 x 0.01 = 0.8.
        EXPECT_EQ(Label(kPrice), Big(costs[c]));
        Press(kUp);
        EXPECT_EQ(prefs().GetInt(keys::kAltar), c + 1);
        EXPECT_FLOAT_EQ(prefs().GetFloat(keys::kAttribute6), effects[c + 1] * 0.01f);
    }
    EXPECT_EQ(Label(kNow), "LV.10\nSkill CD 10%！");
    EXPECT_EQ(Label(kPrice), "MAX!");
    EXPECT_EQ(game::Wallet::Balance(game::Currency::Gold), 0);  // every level but the free one paid
    Press(kUp);
    EXPECT_EQ(prefs().GetInt(keys::kAltar), 10);
    EXPECT_FLOAT_EQ(Attribute::attribute6, 0.1f);
}

// A level the village never wrote (an altar at 99, a village head at 5000) is not taken as the
// highest level: it is named to the player and counts as none until the next raise replaces it.
TEST_F(Village, LevelsBeyondTheirRangeAreNamedAndNotTakenAsMaxed) {
    platform::TakeNotices();
    MakeDriver();
    prefs().SetString(keys::kResourceNum, "0");
    prefs().SetInt(keys::kAltar, 99);
    prefs().SetInt(keys::kVillageHead, 5000);
    Load();
    EXPECT_EQ(Label("Canvas/villageScreen/scroll/content/villagehead/plate/level"), "LV.0");
    OpenBuilding("altar");
    EXPECT_EQ(Label(kNow), "LV.0\nSkill CD 100%");
    EXPECT_NE(Label(kPrice), "MAX!");
    EXPECT_EQ(prefs().GetInt(keys::kAltar), 99) << "left as it is until the player's next change";
    std::string told;
    for (const auto& n : platform::TakeNotices()) told += n + "\n";
    EXPECT_NE(told.find("\"altar\""), std::string::npos) << told;
    EXPECT_NE(told.find("\"villagehead\""), std::string::npos) << told;
    Press(kUp);  // the free first level
    EXPECT_EQ(prefs().GetInt(keys::kAltar), 1);
}

TEST_F(Village, TooLittleGoldAsksForTheOfferAndChangesNothing) {
    MakeDriver();
    // One less than the bank's first price of 10, so the test sits right at the edge of a
    // shortage.
    prefs().SetString(keys::kResourceNum, "9");
    Load();
    CountShortages();
    OpenBuilding("bank");
    // Taken after the panel is open, so anything loading and opening the panel write to the store
    // stays out of the comparison.
    auto before = prefs().Snapshot();
    Press(kUp);
    EXPECT_EQ(prefs().Snapshot(), before);
    EXPECT_EQ(shortages, 1);
    // Comparing the whole list also catches a second request, not just a wrong id.
    EXPECT_EQ(offers, std::vector<int>{18});
}

// Short of gold, the raise button looks as the hero panel's does then: grey, its price red; the
// gold that covers the price brings its own look back, and the level it buys flashes a ring over
// the building.
TEST_F(Village, TheRaiseButtonLooksUnaffordableUntilTheGoldCoversIt) {
    MakeDriver();
    prefs().SetString(keys::kResourceNum, "9");
    Load();
    auto* up = driver->Get(kUp).Get<platform::Image>();
    auto* price = driver->Get(kPrice).Get<platform::Text>();
    const platform::Color own = price->color;
    OpenBuilding("bank");  // 10 gold
    EXPECT_EQ(up->sprite, "ui/button_grey");
    EXPECT_LT(up->color.r, 1.0f);
    EXPECT_GT(price->color.r, 0.9f);
    EXPECT_LT(price->color.g, 0.5f) << "the price in red";
    game::Wallet::Add(game::Currency::Gold, 1);
    EXPECT_EQ(up->sprite, "ui/button_green");
    EXPECT_EQ(up->color, platform::Color::White());
    EXPECT_EQ(price->color, own);
    auto* ring = driver->Get("Canvas/upLevelPanel/dialog/levelUpFx").Get<platform::Animator>();
    EXPECT_FALSE(ring->IsInState("ring"));
    Press(kUp);
    driver->RunFrames(2);
    EXPECT_TRUE(ring->IsInState("ring"));
    // Level 1 costs 40: short again.
    EXPECT_EQ(up->sprite, "ui/button_grey");
    // The altar's first level is free: never grey.
    Press("Canvas/upLevelPanel/dialog/closeButton");
    Press("Canvas/villageScreen/scroll/content/altar");
    EXPECT_EQ(up->sprite, "ui/button_green");
}

TEST_F(Village, AMaxedBuildingWithTooLittleGoldAsksNothing) {
    MakeDriver();
    prefs().SetString(keys::kResourceNum, "3");
    // Level 100 is the farm's cap. The 3 gold is below even its first price of 5, so a balance
    // check made ahead of the cap check would report a shortage here.
    prefs().SetInt(keys::kFarm, 100);
    prefs().SetString(keys::kAttribute7, "1E+30");
    Load();
    CountShortages();
    OpenBuilding("farm");
    EXPECT_EQ(Label(kPrice), "MAX!");
    EXPECT_EQ(Label(kNow), Label(kNext));
    auto before = prefs().Snapshot();
    Press(kUp);
    EXPECT_EQ(prefs().Snapshot(), before);
    EXPECT_EQ(shortages, 0);
    EXPECT_TRUE(offers.empty());
}

TEST_F(Village, PricesFarUpTheLevelsStayExact) {
    // 4^16 x 20 does not fit an int.
    MakeDriver();
    prefs().SetInt(keys::kBellTower, 16);
    // The price is 85899345920, which a double holds exactly, so a zero balance afterwards rules
    // out rounding in both the price and the payment.
    const double price = std::pow(4.0, 16) * 20;
    prefs().SetString(keys::kResourceNum, Tools::NumberText(price));
    Load();
    OpenBuilding("belltower");
    EXPECT_EQ(Label(kPrice), Big(price));
    Press(kUp);
    EXPECT_EQ(prefs().GetInt(keys::kBellTower), 17);
    EXPECT_EQ(game::Wallet::Balance(game::Currency::Gold), 0);
}

TEST_F(Village, TheScreenMovesTheListenerAndTheTabPicture) {
    Load();
    auto& village = Behaviour<VillageBuildings>();
    const char* icon = "Canvas/tabBar/villageTab/icon";
    Press("Canvas/tabBar/villageTab");
    EXPECT_TRUE(Shown("Canvas/villageScreen"));
    EXPECT_EQ(village.musciListen, VillageBuildings::kListenerAway);
    EXPECT_EQ(Sprite(icon), "ui/village_open");
    Press("Canvas/tabBar/villageTab");
    EXPECT_FALSE(Shown("Canvas/villageScreen"));
    EXPECT_EQ(village.musciListen, VillageBuildings::kListenerHome);
    EXPECT_EQ(Sprite(icon), "ui/village_closed");

    // The tab has closed the screen above. This loop covers two other ways out, the close button
    // and a direct call, which must put back the same listener position and icon.
    for (int way = 0; way < 2; ++way) {
        Press("Canvas/tabBar/villageTab");
        EXPECT_EQ(village.musciListen, VillageBuildings::kListenerAway);
        if (way == 0) {
            Press("Canvas/villageScreen/closeButton");
        } else {
            village.VillageClose();  // as the rebirth closes it
        }
        EXPECT_FALSE(Shown("Canvas/villageScreen"));
        EXPECT_EQ(village.musciListen, VillageBuildings::kListenerHome);
        EXPECT_EQ(Sprite(icon), "ui/village_closed");
    }
}

// The leaderboard's trophy belongs to the battle screen: the open village covers it.
TEST_F(Village, TheOpenScreenCoversTheBattleScreensTrophy) {
    Load();
    const char* trophy = "Canvas/GameRange/rangeButton";
    const char* board = "Canvas/GameRange/gameRangePanel";
    // The trophy must work before the village opens, otherwise the refused press at the end would
    // prove nothing.
    ASSERT_TRUE(driver->PressButton(trophy));
    ASSERT_TRUE(Shown(board));
    Press("Canvas/GameRange/gameRangePanel/bg/close");
    ASSERT_FALSE(Shown(board));
    Press("Canvas/tabBar/villageTab");
    // The driver is called directly because a refused press is the expected result, and the Press
    // helper would count it as a failure.
    EXPECT_FALSE(driver->PressButton(trophy));
    EXPECT_FALSE(Shown(board));
}

TEST_F(Village, TheCountersFollowEveryChangeOfGoldAndOre) {
    Load();
    EXPECT_EQ(Label("Canvas/topBar/goldPill/value"), "0");
    // The labels are read straight after the wallet changes, with no RunFrames call in between.
    game::Wallet::Add(game::Currency::Gold, 1234567);
    game::Wallet::Add(game::Currency::Ore, 42);
    EXPECT_EQ(Label("Canvas/topBar/goldPill/value"), Big(1234567));
    EXPECT_EQ(Label("Canvas/topBar/orePill/value"), "42");
}

TEST_F(Village, ItsSoundsFollowTheSoundSwitch) {
    Load();
    // Casting to a reference throws std::bad_cast if the engine runs with another audio backend,
    // so the test cannot go on with a null recorder.
    auto& audio = dynamic_cast<platform::SilentAudio&>(driver->engine().audio());
    // Drops whatever was recorded while loading, so the count of one below belongs to the tab
    // press.
    audio.ClearRecord();
    Press("Canvas/tabBar/villageTab");
    ASSERT_EQ(audio.Clips().size(), 1u);
    EXPECT_EQ(audio.Clips()[0].path, "village_open");
    game::Switches::soundEffctPlay = false;
    Press("Canvas/villageScreen/scroll/content/bank");
    // The count stays at one: with the switch off, the press on the bank recorded no clip.
    EXPECT_EQ(audio.Clips().size(), 1u);
}

}  // namespace
