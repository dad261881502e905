// The shop: every item bought with the shop's own buttons and the store's confirmation, its
// limit, the packs' amounts and the "need more" notice.

#include <cmath>
#include <functional>

#include "game/drag_attack.h"
#include "core/double2unit.h"
#include "game/signals.h"
#include "shop_scene.h"

// Presses the shop's buttons in the real main scene and checks the balances, saved keys, live
// attributes and labels that result. A table of item cases does most of the buying: for each item
// the store is emptied, the scene started, the purchases pressed and their notices counted, and
// then the item's own check runs. The other tests write records before the scene loads, cancel a
// purchase, or call the shop and the wallet directly. Start has to come before any use of the
// shop, because it replaces the driver and the shop pointer and resets the static attributes.
class Shop : public ShopScene {};

struct ItemCase {
    int id;
    int buys;  // purchases pressed (the last ones may be refused)
    int granted;  // how many of them grant
    // Runs once, after the last press and with the scene still up, so it sees the sum of all
    // granted purchases.
    std::function<void(ShopScene&, ShopControl&)> check;
};

TEST_F(Shop, EveryItemGrantsWhatItSaysAndNoMoreThanItsLimit) {
    const std::vector<ItemCase> cases = {
        {1, 2, 1, [](ShopScene& t, ShopControl&) {
             EXPECT_FLOAT_EQ(t.prefs().GetFloat(keys::kAttribute21), 0.1f);
             EXPECT_TRUE(t.Active("Canvas/shop/equipments/equip0"));
         }},
        {2, 1, 1, [](ShopScene& t, ShopControl&) { EXPECT_FLOAT_EQ(t.prefs().GetFloat(keys::kAttribute21), 0.04f); }},
        {3, 1, 1, [](ShopScene& t, ShopControl&) { EXPECT_FLOAT_EQ(t.prefs().GetFloat(keys::kAttribute21), 0.01f); }},
        {4, 2, 1, [](ShopScene& t, ShopControl&) {
             EXPECT_EQ(t.prefs().GetInt(keys::kAttribute26), 1);
             EXPECT_TRUE(game::DragAttack::SourceOn(game::DragAttack::kBought));
             // Equipment nodes count from 0, so item 4 lights equip3; equip4 staying dark catches
             // an index that is off by one.
             EXPECT_TRUE(t.Active("Canvas/shop/equipments/equip3"));
             EXPECT_FALSE(t.Active("Canvas/shop/equipments/equip4"));
         }},
        // Doubled each time, on a factor of the shop's own, up to the limit of five.
        {5, 6, 5, [](ShopScene& t, ShopControl&) {
             // Five doublings from 1 make 32; a sixth grant would show as 64.
             EXPECT_DOUBLE_EQ(t.NumberKey(keys::kShopHeroDamage), 32);
             EXPECT_DOUBLE_EQ(Attribute::attribute1, 32);
             EXPECT_FALSE(t.prefs().HasKey(keys::kAttribute1));
         }},
        {6, 3, 3, [](ShopScene&, ShopControl&) { EXPECT_DOUBLE_EQ(Attribute::attribute7, 8); }},
        {7, 3, 3, [](ShopScene& t, ShopControl&) {
             // Three grants end at 4 where item 6 ends at 8, so this gain fits a step of 1 from 1,
             // not a doubling.
             EXPECT_DOUBLE_EQ(t.NumberKey(keys::kShopJuiceGain), 4);
             EXPECT_DOUBLE_EQ(Attribute::attribute12, 4);
         }},
        {8, 1, 1, [](ShopScene&, ShopControl&) { EXPECT_DOUBLE_EQ(Attribute::attribute13, 2); }},
        {9, 2, 2, [](ShopScene& t, ShopControl&) { EXPECT_DOUBLE_EQ(t.NumberKey(keys::kAttribute22), 3); }},
        {10, 2, 2, [](ShopScene& t, ShopControl&) { EXPECT_DOUBLE_EQ(t.Juice(), 2000000); }},
        {11, 1, 1, [](ShopScene& t, ShopControl&) { EXPECT_DOUBLE_EQ(t.Gold(), 10); }},
        {12, 2, 1, [](ShopScene& t, ShopControl& s) {
             EXPECT_DOUBLE_EQ(t.Juice(), 1000000);
             // The time is in minutes: 1440 is one day. The refused second press must add neither
             // time nor juice.
             EXPECT_FLOAT_EQ(t.prefs().GetFloat(keys::ShopTimeKey(s.ItemName(12))), 1440);
             EXPECT_FLOAT_EQ(t.prefs().GetFloat(keys::ShopTotalTimeKey(s.ItemName(12))), 1440);
             EXPECT_DOUBLE_EQ(Attribute::attribute12, 2);
         }},
        {13, 2, 2, [](ShopScene& t, ShopControl& s) {
             // Both purchases count here, 2 x 2880 minutes, while the factor below stays at 2:
             // buying again lengthens the buff but does not strengthen it.
             EXPECT_FLOAT_EQ(t.prefs().GetFloat(keys::ShopTimeKey(s.ItemName(13))), 5760);
             EXPECT_FLOAT_EQ(t.prefs().GetFloat(keys::ShopTotalTimeKey(s.ItemName(13))), 5760);
             // 5760 / 60 = 96 hours. The literal is split after the full-width colon because a hex
             // escape would otherwise take the following zeros as more of its digits.
             EXPECT_EQ(t.Label("Canvas/shop/buffs/buff1/timeText"), "96\xEF\xBC\x9A" "00");
             EXPECT_DOUBLE_EQ(Attribute::attribute13, 2);
         }},
        {14, 1, 1, [](ShopScene&, ShopControl&) { EXPECT_DOUBLE_EQ(Attribute::attribute22, 2); }},
        {15, 1, 1, [](ShopScene& t, ShopControl&) {
             // A new player has no records, so the pack gives its minimum amounts.
             EXPECT_DOUBLE_EQ(t.Juice(), 1000000);
             EXPECT_DOUBLE_EQ(t.Gold(), 10);
             EXPECT_DOUBLE_EQ(t.Ore(), 100);
             EXPECT_FLOAT_EQ(Attribute::attribute19, 0.5f);
         }},
        // The card: refused while it runs; its running part is capped with the chance.
        {16, 2, 1, [](ShopScene& t, ShopControl& s) {
             // 30 days x 1440 minutes; a second grant would have changed it.
             EXPECT_FLOAT_EQ(t.prefs().GetFloat(keys::ShopTimeKey(s.ItemName(16))), 43200);
             EXPECT_FLOAT_EQ(t.prefs().GetFloat(keys::kAttribute21), 0.05f);
             // The live value is 0.04 above the saved one: the running card's part is not written
             // under that key.
             EXPECT_NEAR(Attribute::attribute21, 0.09, 1e-6);
             EXPECT_EQ(t.Label("Canvas/shop/panels/shopPanel/box/view/content/16/shopbg/limitText"), "haveTime");
         }},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE("item " + std::to_string(c.id));
        // Purchase counts are kept in the store, so without this a limit reached in one case would
        // carry over to the next.
        Fresh();
        Start();
        int notices = 0;
        for (int i = 0; i < c.buys; ++i) {
            if (BuyInShop(c.id)) {
                // Has to be closed here: OpenSlot closes a leftover notice too, but without
                // counting it.
                if (CloseNotice()) ++notices;  // shown only for what was granted
            } else {
                // Sold out: the slot's mask takes the press, and the grant itself refuses too.
                EXPECT_GE(i, c.granted);
                EXPECT_FALSE(ADAndMoney::Instance()->BuySuccess(c.id));
                EXPECT_FALSE(CloseNotice());
            }
        }
        EXPECT_EQ(notices, c.granted);
        c.check(*this, *shop);
    }
}

TEST_F(Shop, APurchaseCancelledAtTheConfirmationGrantsNothing) {
    Start();
    // Item 10 grants only juice, and SetUp left the store empty, so a balance of 0 at the end
    // shows that nothing was granted.
    std::string slot = OpenSlot(10);
    ASSERT_TRUE(driver->PressButton(slot + "/shopbg/buy"));
    EXPECT_EQ(Label(std::string(kPanels) + "purchaseConfirm/panel/box/title"), "Juice Barrel");
    EXPECT_NE(Label(std::string(kPanels) + "purchaseConfirm/panel/box/notice").find("no money is taken"),
              std::string::npos);
    ASSERT_TRUE(driver->PressButton(std::string(kPanels) + "purchaseConfirm/panel/box/cancel"));
    EXPECT_FALSE(Active(std::string(kPanels) + "purchaseConfirm/panel"));
    EXPECT_FALSE(Active(std::string(kPanels) + "buySuccess"));
    EXPECT_DOUBLE_EQ(Juice(), 0);
    EXPECT_FALSE(Store().Open());
}

TEST_F(Shop, ALimitedItemAtItsLimitShowsItsMaskCountAndFullBar) {
    // The count is saved under the item's name with "count" joined on. It is written before the
    // scene loads, so the slot is at 5 of 5 without a purchase.
    Start("2026-01-05 09:00:00", [](platform::Prefs& p) { p.SetInt("Juice Wellcount", 5); });
    std::string slot = OpenSlot(7);
    EXPECT_TRUE(Active(slot + "/shopbg/mask"));
    EXPECT_EQ(Label(slot + "/shopbg/limitText"), "5/5");
    EXPECT_FLOAT_EQ(driver->Get(slot + "/shopbg/limite").Get<platform::Image>()->fillAmount, 1.0f);
    // Labels are read from the scene tree, so these slots need not be scrolled into view.
    EXPECT_EQ(Label(std::string(kPanels) + "shopPanel/box/view/content/16/shopbg/limitText"), "One Mouth Buy One");
    EXPECT_EQ(Label(std::string(kPanels) + "shopPanel/box/view/content/10/shopbg/limitText"), "Unlimite");
    // Sixteen records for sixteen slots: none is left without one.
    for (platform::Node* s : shop->shopArray) EXPECT_TRUE(s->activeSelf()) << s->name();
}

TEST_F(Shop, PacksFollowTheRecordsButNeverFallBelowTheirMinimums) {
    struct Case {
        // Null leaves the key unwritten, as for a player without that record.
        const char* maxfruit;
        const char* maxGold;
        int tavernLevel;  // -1: the smithy never opened
        double juice, gold, ore;
    };
    // Juice is ten times the record but at least 1000000: 50000 gives 500000 and is raised, 250000
    // gives 2500000. Gold is the record itself but at least 10, so 3 becomes 10 and 40 stays. An
    // ore of -1 means the expected amount is read from the task table.
    const Case cases[] = {
        {nullptr, nullptr, -1, 1000000, 10, 100},
        {"50000", "3", -1, 1000000, 10, 100},
        {"250000", "40", 0, 2500000, 40, 100},
        {"250000", "40", 999, 2500000, 40, -1},  // beyond the table: its last record
    };
    for (const Case& c : cases) {
        Fresh();
        Start("2026-01-05 09:00:00", [&](platform::Prefs& p) {
            if (c.maxfruit) p.SetString(keys::kMaxFruit, c.maxfruit);
            if (c.maxGold) p.SetString(keys::kMaxResourNumm, c.maxGold);
            if (c.tavernLevel >= 0) {
                // A level of 1 marks the smithy as opened; the level under test goes into the
                // other key.
                p.SetInt(keys::kSmithyLevelNum, 1);
                p.SetInt(keys::kBarLevelNum, c.tavernLevel);
            }
        });
        shop->NumGet();
        EXPECT_DOUBLE_EQ(shop->addgoldnum, c.juice);
        EXPECT_DOUBLE_EQ(shop->addresourcenum, c.gold);
        if (c.ore > 0) {
            EXPECT_DOUBLE_EQ(shop->addstonenum, c.ore);
        } else {
            auto tasks = OrvaneData::LoadTable<OrvaneData::TaskManager>("Task");
            // The minimum of 100 holds for the table's reward too, so the test stays right if the
            // last record is small.
            EXPECT_DOUBLE_EQ(shop->addstonenum, std::max(100.0, double(tasks->taskArray.back().taskRewardNum)));
        }
    }
    // The juice pack's amount is in its description.
    OpenSlot(10);
    // Reads the scene left by the last case, whose juice amount is 2500000.
    EXPECT_EQ(Label(std::string(kPanels) + "shopPanel/box/view/content/10/shopbg/instruct"),
              Tools::Double2Unit::D2U("2500000") + " juice");
}

TEST_F(Shop, NeedMoreNamesTheMissingCurrencyForAMomentAfterTheTutorial) {
    Start();
    std::string notice = std::string(kPanels) + "needMore";
    game::Wallet::ReportShort(game::Currency::Gold);
    EXPECT_FALSE(Active(notice));  // not during the hero lesson
    // Keeps the same store and only adds the finished-tutorial keys, so those alone make the
    // notice appear.
    StartVeteran();
    // The ore text ends in a full-width exclamation mark, the other two in a plain one.
    const std::pair<game::Currency, const char*> texts[] = {{game::Currency::Juice, "Need More Juice!"},
                                                            {game::Currency::Gold, "Need More Gold!"},
                                                            {game::Currency::Ore, "Need More Ore\xEF\xBC\x81"}};
    for (auto [currency, text] : texts) {
        game::Wallet::ReportShort(currency);
        EXPECT_TRUE(Active(notice));
        EXPECT_EQ(Label(notice + "/needText"), text);
        // The notice must be gone by then, so each round starts with it hidden and proves that its
        // own report showed it.
        driver->RunSeconds(0.4);
        EXPECT_FALSE(Active(notice));
    }
}
