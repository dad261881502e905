// The camera shake, the fruit-fly coin, the sound switch and the coins' flights.

#include "battle/fall_gold.h"
#include "game/wallet.h"
#include "game/switches.h"
#include "battle/hero_attack.h"
#include "battle/screen_shake.h"
#include "battle_scene.h"
#include "core/keys.h"
#include "platform/audio.h"

class Effects : public BattleScene {
  protected:
    void TearDown() override {
        game::Switches::fruitIsFly = false;
        game::Switches::soundEffctPlay = true;
    }
    std::vector<FallGold*> Coins() { return driver->engine().scenes().FindBehaviours<FallGold>(false); }
};

TEST_F(Effects, AShakeLastsOneSecondWithinItsDeltaThenResets) {
    Load();
    auto* shake = driver->engine().scenes().FindBehaviour<ScreenShake>();
    ASSERT_NE(shake, nullptr);
    shake->isshakeCamera = true;
    bool moved = false;
    for (int f = 0; f < 55; ++f) {
        driver->RunFrames(1);
        const auto& v = shake->viewport();
        EXPECT_LE(std::abs(v.x), 0.008f);
        EXPECT_LE(std::abs(v.y), 0.008f);
        moved = moved || !(v == ScreenShake::Rect{});
    }
    EXPECT_TRUE(moved);
    EXPECT_TRUE(shake->isshakeCamera);
    driver->RunFrames(10);
    EXPECT_FALSE(shake->isshakeCamera);
    EXPECT_TRUE(shake->viewport() == ScreenShake::Rect{});
    EXPECT_EQ(shake->shakeTime, 1);
    EXPECT_EQ(shake->cam->node().position(), (platform::Vec2{0, 0}));
}

TEST_F(Effects, TheFruitFlySkillSpillsACoinOnEveryHeroHit) {
    MakeDriver();
    prefs().SetString(keys::kAttribute14, "100000");
    Load();
    game::Switches::fruitIsFly = true;
    gm->fruitFlyRote = 0.5;
    Tap();
    Tap();
    auto coins = Coins();
    ASSERT_EQ(coins.size(), 2u);
    for (auto* c : coins) EXPECT_EQ(c->value, 5.5);  // formula 6 at level 1 (11) x 0.5
    // An amount without its text spills none.
    gm->GameInforControl(3, false);
    EXPECT_EQ(Coins().size(), 2u);
}

TEST_F(Effects, WithSoundEffectsOffAttacksAnimateSilently) {
    MakeDriver();
    prefs().SetString(keys::kAttribute14, "100000");
    Load();
    auto& audio = static_cast<platform::SilentAudio&>(driver->engine().audio());
    Tap();
    const auto withSound = audio.Clips().size();
    EXPECT_GE(withSound, 1u);
    game::Switches::soundEffctPlay = false;
    driver->RunSeconds(0.2);
    Tap();
    EXPECT_EQ(audio.Clips().size(), withSound);
    EXPECT_EQ(gm->heroAttack->attackNum, 2);
    EXPECT_TRUE(gm->heroAttack->heroanimator->GetBool("attack"));
    driver->RunSeconds(0.25);
    EXPECT_FALSE(gm->heroAttack->heroanimator->GetBool("attack"));
}

TEST_F(Effects, QuickAttacksSpeedTheHeroUpToFiveTimes) {
    Load();
    auto* hero = gm->heroAttack;
    EXPECT_EQ(hero->heroanimator->speed, 10);  // set when the scene starts
    for (int i = 0; i < 40; ++i) hero->AttackControl();
    EXPECT_EQ(hero->heroanimator->speed, 5);
    driver->RunSeconds(0.4);
    EXPECT_EQ(hero->speed, 1);
    hero->AttackControl();
    EXPECT_FLOAT_EQ(hero->heroanimator->speed, 1.2f);
}

TEST_F(Effects, ALandedCoinWaitsTwoSecondsAndATapDuringItsFlightCreditsItOnce) {
    MakeDriver();
    prefs().SetString(keys::kAttribute1, "100");
    Load();
    gm->FireGold(1);
    ASSERT_EQ(Coins().size(), 5u);
    FallGold* coin = Coins()[0];
    // Run until it has landed: both ground touches done, at rest.
    ASSERT_TRUE(driver->RunUntil([&] { return coin->gold_rigidbody->gravityScale == 0; }, 3));
    EXPECT_FALSE(coin->isColl);
    platform::Vec2 landed = coin->node().position();
    driver->RunSeconds(1.9);
    EXPECT_EQ(coin->node().position(), landed);
    EXPECT_TRUE(coin->node().activeSelf());
    driver->RunSeconds(0.12);
    // Flying on its own now; a tap on it still sends it through the tapped flight.
    platform::Vec2 at = coin->node().position();
    EXPECT_NE(at, landed);
    const double before = game::Wallet::Balance(game::Currency::Juice);
    ASSERT_TRUE(OnBattleArea(at));
    driver->PointerDownWorld(at);
    EXPECT_TRUE(coin->isClickFly);
    driver->PointerUpWorld(at);
    ASSERT_TRUE(driver->RunUntil([&] { return !coin->node().activeSelf(); }, 3));
    driver->RunSeconds(3);
    EXPECT_EQ(game::Wallet::Balance(game::Currency::Juice), 15);
    EXPECT_GT(game::Wallet::Balance(game::Currency::Juice), before);
}

TEST_F(Effects, ACoinTouchingGround2FliesAtOnce) {
    Load();
    gm->FireGold(1);
    FallGold* coin = Coins()[0];
    driver->RunFrames(1);
    // Dropped below the ground line, it meets the lower catch-all collider.
    coin->node().SetPosition({0, -3.0f});
    ASSERT_TRUE(driver->RunUntil([&] { return coin->isClickFly; }, 2));
    EXPECT_TRUE(coin->isColl);
    EXPECT_EQ(coin->gold_rigidbody->gravityScale, 0);
    coin->FlyToImage();  // a tap now does nothing more
    ASSERT_TRUE(driver->RunUntil([&] { return !coin->node().activeSelf(); }, 3));
    driver->RunSeconds(3);
    EXPECT_EQ(game::Wallet::Balance(game::Currency::Juice), 15);
}

// A burst of coins comes to rest on the ground line in front of the fruit, below its face.
TEST_F(Effects, CoinsComeToRestBelowTheFruitsFace) {
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        driver.reset();
        MakeDriver(seed);
        Load();
        for (int burst = 0; burst < 3; ++burst) gm->FireGold(1);
        auto coins = Coins();
        ASSERT_EQ(coins.size(), 15u);
        ASSERT_TRUE(driver->RunUntil(
            [&] {
                return std::all_of(coins.begin(), coins.end(), [](FallGold* c) {
                    return c->gold_rigidbody->gravityScale == 0 || !c->node().activeSelf();
                });
            },
            3));
        const float face = gm->TargetPosition().y - 1.0f;  // the fruit's face ends about here
        for (FallGold* c : coins) {
            if (!c->node().activeSelf()) continue;  // one that went out at a side
            EXPECT_LT(c->node().position().y, face) << "seed " << seed;
        }
    }
}
