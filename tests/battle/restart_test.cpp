// A restart keeps the level, the juice and the hero record, and starts a fresh fruit.

#include <filesystem>

#include "battle/hero_and_friend.h"
#include "game/wallet.h"
#include "battle_scene.h"
#include "core/double2unit.h"
#include "core/keys.h"
#include "core/number_text.h"

// The store lives in a folder on disk, so destroying the driver and calling Start again runs a
// second game on what the first one saved.
class Restart : public BattleScene {
  protected:
    void SetUp() override {
        BattleScene::SetUp();
        // The test name in the path keeps the tests of this fixture out of each other's saves.
        dir =
            std::filesystem::temp_directory_path() /
            ("quillast-battle-restart-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that stopped before TearDown leaves its folder behind, and the first Start would
        // then load that old save.
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void Start(const char* at = "2026-01-05 09:00:00") {
        platform::HeadlessDriver::Options o;
        o.dataDir = dir;
        o.startTime = at;
        o.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); };
        driver = std::make_unique<platform::HeadlessDriver>(std::move(o));
        Load();
    }
    std::filesystem::path dir;
};

TEST_F(Restart, KeepsLevelJuiceAndHeroAndStartsAFreshFruit) {
    Start();
    // Start has already loaded the scene, so the new value has to be read in by hand.
    prefs().SetString(keys::kAttribute1, "100");
    Attribute::AttributeRead();
    // Ten fruits and the boss make 11 kills and reach level 2; the twelfth kill leaves the counter
    // at 1.
    for (int kill = 0; kill < 12; ++kill) KillWithTaps();  // a level, its boss and a fruit
    ASSERT_EQ(gm->levelNums, 2);
    ASSERT_TRUE(driver->RunUntil([&] { return gm->fallGoldPool.size() >= 10; }, 10));
    ASSERT_TRUE(driver->PressButton("Canvas/tabBar/heroTab"));
    driver->RunSeconds(0.5);
    ASSERT_TRUE(driver->PressButton("Canvas/heroPanel/row/upButton"));
    // Read after the purchase, so this is the balance the second run must find. It has to be above
    // zero, or a wiped wallet would pass too.
    const double juice = game::Wallet::Balance(game::Currency::Juice);
    ASSERT_GT(juice, 0);
    const int killed = gm->killFruitNum;
    ASSERT_EQ(killed, 1);
    driver.reset();

    // These values outlive the driver within one process. Without the reset, the second run could
    // pass on leftovers instead of on the save.
    Attribute::ResetToStartValues();
    Start();
    EXPECT_EQ(gm->levelNums, 2);
    EXPECT_EQ(game::Wallet::Balance(game::Currency::Juice), juice);
    EXPECT_EQ(Label("Canvas/topBar/juicePill/value"), Tools::Double2Unit::D2U(Tools::NumberText(juice)));
    EXPECT_EQ(Label("Canvas/heroPanel/row/level"), "2");
    EXPECT_EQ(gm->damageValue, 3);
    // The fight itself is not saved.
    EXPECT_EQ(gm->killFruitNum, 0);
    EXPECT_EQ(gm->bossState, 0);
    EXPECT_EQ(gm->damageNum, 0);
    EXPECT_EQ(Label("Canvas/namePlate/fruitName"), "Mango");
    EXPECT_EQ(Label("Canvas/fruitCounter/count"), "0/10");
    // A level-2 fruit: 35.44 hit points spread by 0.7 to 1.3, and the label says so.
    EXPECT_GE(gm->fruitHp, 25);
    // 35.44 * 0.7 = 24.8 and 35.44 * 1.3 = 46.07; the bounds are these ends rounded up.
    EXPECT_LE(gm->fruitHp, 47);
    EXPECT_EQ(Label("Canvas/hpFrame/hpText"),
              Tools::Double2Unit::D2U(Tools::NumberText(gm->fruitHp)) + " HP");
}

TEST_F(Restart, RecordsTheFirstStartAndTheTimeSinceIt) {
    Start();
    EXPECT_EQ(prefs().GetString(keys::kGameBeginTime), "2026-01-05 09:00:00");
    EXPECT_EQ(prefs().GetString(keys::kTotalGameTime), "0");
    driver.reset();
    Start("2026-01-05 10:01:30");
    EXPECT_EQ(prefs().GetString(keys::kGameBeginTime), "2026-01-05 09:00:00");
    auto total = Tools::TryParseDouble(prefs().GetString(keys::kTotalGameTime));
    ASSERT_TRUE(total.has_value());
    // From 09:00:00 to 10:01:30 is 3600 + 90 = 3690 seconds; the upper bound leaves a tenth of a
    // second for loading.
    EXPECT_GE(*total, 3690);
    EXPECT_LT(*total, 3690.1);
}
