// Timed buffs: countdowns that run together, end with two minutes left, and survive a restart
// without applying twice.

#include "shop_scene.h"

class Buffs : public ShopScene {};

TEST_F(Buffs, TwoBuffsCountDownTogetherAndEndAtTwoMinutes) {
    Start();
    ASSERT_TRUE(BuyInShop(13));
    ASSERT_TRUE(BuyInShop(14));
    // Shorten both to a few minutes, as if most of their time had passed.
    prefs().SetFloat(keys::ShopTimeKey(Item(13)), 4);
    prefs().SetFloat(keys::ShopTimeKey(Item(14)), 5);
    shop->RemainTimeTest();
    EXPECT_DOUBLE_EQ(Attribute::attribute13, 2);
    EXPECT_DOUBLE_EQ(Attribute::attribute22, 2);
    EXPECT_EQ(Label("Canvas/shop/buffs/buff1/timeText"), "00\xEF\xBC\x9A" "04");

    RunMinutes(1);
    EXPECT_FLOAT_EQ(prefs().GetFloat(keys::ShopTimeKey(Item(13))), 3);
    EXPECT_FLOAT_EQ(prefs().GetFloat(keys::ShopTimeKey(Item(14))), 4);
    EXPECT_NEAR(driver->Get("Canvas/shop/buffs/buff1/mask").Get<platform::Image>()->fillAmount, 3.0 / 2880, 1e-6);

    RunMinutes(1);  // item 13 reaches 2 and ends; item 14 goes on
    EXPECT_FLOAT_EQ(prefs().GetFloat(keys::ShopTimeKey(Item(13))), 2);
    EXPECT_EQ(prefs().GetString(keys::kAttribute13_3), "1");
    EXPECT_DOUBLE_EQ(Attribute::attribute13, 1);
    EXPECT_FALSE(Active("Canvas/shop/buffs/buff1"));
    EXPECT_FLOAT_EQ(prefs().GetFloat(keys::ShopTotalTimeKey(Item(13))), 0);
    EXPECT_TRUE(Active("Canvas/shop/buffs/buff2"));
    EXPECT_DOUBLE_EQ(Attribute::attribute22, 2);

    RunMinutes(1);
    EXPECT_FALSE(Active("Canvas/shop/buffs/buff2"));
    EXPECT_EQ(prefs().GetString(keys::kAttribute22_2), "1");
    EXPECT_DOUBLE_EQ(Attribute::attribute22, 1);
    // The rest stays in the key: the next purchase adds to it.
    ASSERT_TRUE(BuyInShop(13));
    EXPECT_FLOAT_EQ(prefs().GetFloat(keys::ShopTimeKey(Item(13))), 2882);
}

TEST_F(Buffs, ARestartDuringBuffsNeitherDoublesNorLosesThem) {
    Start();
    ASSERT_TRUE(BuyInShop(12));  // juice x2 for a day
    ASSERT_TRUE(BuyInShop(16));  // the card: +4 % instant kill while it runs
    CloseNotice();
    const float kill = Attribute::attribute21;
    RunMinutes(2);
    EXPECT_DOUBLE_EQ(Attribute::attribute12, 2);
    Restart(30);
    EXPECT_DOUBLE_EQ(Attribute::attribute12, 2);
    EXPECT_FLOAT_EQ(Attribute::attribute21, kill);
    // Minutes of play count: the half hour away took nothing off.
    EXPECT_FLOAT_EQ(prefs().GetFloat(keys::ShopTimeKey(Item(12))), 1438);
    EXPECT_EQ(Label("Canvas/shop/buffs/buff0/timeText"), "23\xEF\xBC\x9A" "58");
    EXPECT_TRUE(Active("Canvas/shop/buffs/buff4"));
    Restart(1);
    EXPECT_DOUBLE_EQ(Attribute::attribute12, 2);
    EXPECT_FLOAT_EQ(Attribute::attribute21, kill);
}

// The running buffs stand side by side from the first place: one that ends leaves no gap.
TEST_F(Buffs, RunningBuffsCloseRanks) {
    Start();
    auto x = [&](int k) { return driver->Get("Canvas/shop/buffs/buff" + std::to_string(k)).rect().anchoredPosition.x; };
    const float first = x(0), second = x(1), third = x(2);
    ASSERT_TRUE(BuyInShop(13));  // buff1
    ASSERT_TRUE(BuyInShop(14));  // buff2
    ASSERT_TRUE(BuyInShop(15));  // buff3
    driver->RunFrames(1);
    EXPECT_EQ(x(1), first);
    EXPECT_EQ(x(2), second);
    EXPECT_EQ(x(3), third);
    prefs().SetFloat(keys::ShopTimeKey(Item(14)), 3);
    shop->RemainTimeTest();
    RunMinutes(1);  // item 14 ends
    ASSERT_FALSE(Active("Canvas/shop/buffs/buff2"));
    EXPECT_EQ(x(1), first);
    EXPECT_EQ(x(3), second) << "the third buff moves up into the gap";
}
