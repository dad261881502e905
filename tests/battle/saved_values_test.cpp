// Saved levels and hero records that are not what the game wrote: read when they convert exactly,
// else played from the start values in memory with the key left as it is (never 0, never a hang).

#include "battle/hero_and_friend.h"
#include "battle_scene.h"
#include "core/keys.h"
#include "core/saved_value.h"

namespace {

class SavedValues : public BattleScene {};

TEST_F(SavedValues, ALevelOfAnotherKindIsReadWhenItConvertsAndLeftAloneWhenNot) {
    struct Case {
        const char* stored;  // written as text
        int level;           // what the battle starts at
    } cases[] = {{"23", 23}, {"level 23", 1}, {"", 1}, {"0", 1}, {"2147483647", 1}, {"1e10", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        driver.reset();
        MakeDriver();
        prefs().SetString(keys::kLevelNum, c.stored);
        Load();
        driver->RunSeconds(0.5);
        EXPECT_EQ(gm->levelNums, c.level);
        EXPECT_EQ(prefs().GetString(keys::kLevelNum), c.stored) << "reading a level never rewrites it";
    }
}

TEST_F(SavedValues, AHeroLevelNoFormulaReachesIsNeitherAHangNorAnOverflow) {
    for (const char* lv : {"10000000000", "2147483647", "-4", "1.5"}) {
        SCOPED_TRACE(lv);
        driver.reset();
        MakeDriver();
        const std::string record = std::string(R"({"lvNum":)") + lv + R"(,"damageNum":1,"nextAddNum":1,"needGold":1})";
        prefs().SetString(keys::kHeroInfor, record);
        prefs().SetString(keys::kGoldNum, "1000");
        Load();
        driver->RunSeconds(0.5);
        EXPECT_EQ(Label("Canvas/heroPanel/row/level"), "1") << "played from level 1 in memory";
        EXPECT_EQ(prefs().GetString(keys::kHeroInfor), record) << "left as it is until a purchase";
        // The player's next real change does write: a purchase from level 1.
        gm->UpLevelNumControl(1);
        gm->HeroUp();
        auto now = HeroAndFriend::FromJson(prefs().GetString(keys::kHeroInfor));
        ASSERT_TRUE(now);
        EXPECT_EQ(now->lvNum, 2);
    }
}

TEST_F(SavedValues, ALevelRecordKeptAsTextIsNotLoweredByAnAdvance) {
    MakeDriver();
    prefs().SetString(keys::kMaxLevelNum, "50");
    Load();
    gm->LevelAdvance();
    EXPECT_EQ(prefs().GetInt(keys::kLevelNum), 2);
    EXPECT_EQ(prefs().GetString(keys::kMaxLevelNum), "50");
}

TEST_F(SavedValues, NoLevelBeyondTheHighestCanBeBoughtOrBeaten) {
    Load();
    EXPECT_TRUE(std::isinf(gm->CountNumGet(1, saved::kHighestLevel - 1))) << "the hero price";
    EXPECT_TRUE(std::isinf(gm->CountNumGet(3, saved::kHighestLevel - 1))) << "the boss's hit points";
    EXPECT_TRUE(std::isfinite(gm->CountNumGet(0, saved::kHighestLevel))) << "the damage stays a number";
}

}  // namespace
