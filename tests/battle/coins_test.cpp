// Juice coins: five per kill, each credited once, the balance kept as number text.

#include "battle/fall_gold.h"
#include "game/wallet.h"
#include "battle_scene.h"
#include "core/double2unit.h"
#include "core/keys.h"
#include "core/number_text.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/layout.h"

namespace {

std::vector<FallGold*> CoinsInPlay(platform::HeadlessDriver& d) {
    return d.engine().scenes().FindBehaviours<FallGold>(false);
}

}  // namespace

class Coins : public BattleScene {
  protected:
    void LoadStrong() {
        MakeDriver();
        prefs().SetString(keys::kAttribute1, "100");
        Load();
    }
    bool AllCollected(double maxSeconds = 8) {
        return driver->RunUntil([&] { return CoinsInPlay(*driver).empty(); }, maxSeconds);
    }
};

TEST_F(Coins, AKillDropsFiveCoinsThatLandAndFlyToTheCounterOnTheirOwn) {
    LoadStrong();
    KillWithTaps();
    auto coins = CoinsInPlay(*driver);
    ASSERT_EQ(coins.size(), 5u);
    for (auto* c : coins) EXPECT_EQ(c->value, 3);
    // They land on the ground and wait: none is collected in the first two seconds.
    driver->RunSeconds(1.5);
    EXPECT_EQ(game::Wallet::Balance(game::Currency::Juice), 0);
    for (auto* c : CoinsInPlay(*driver)) EXPECT_NEAR(c->node().position().y, -2.2, 0.6);
    ASSERT_TRUE(AllCollected());
    EXPECT_EQ(game::Wallet::Balance(game::Currency::Juice), 15);
    EXPECT_EQ(prefs().GetString(keys::kGoldNum), "15");
    EXPECT_EQ(Label("Canvas/topBar/juicePill/value"), "15");
    EXPECT_EQ(gm->fallGoldPool.size(), 5u);
}

TEST_F(Coins, EveryCoinIsCreditedExactlyOnceWhateverTapsItGets) {
    LoadStrong();
    int kills = 0;
    // Kill fruits and keep tapping wherever coins lie, also on coins already flying; the fruit
    // in the meantime is too tough for those taps.
    for (int round = 0; round < 9; ++round) {
        KillWithTaps();
        ++kills;
        gm->fruitHp = 1e12;
        for (int f = 0; f < 90; ++f) {
            auto coins = CoinsInPlay(*driver);
            if (coins.empty()) break;
            platform::Vec2 at = coins[static_cast<std::size_t>(f) % coins.size()]->node().position();
            if (!OnBattleArea(at)) {
                driver->RunFrames(1);
                continue;
            }
            driver->PointerDownWorld(at);
            driver->PointerUpWorld(at);
        }
        gm->damageNum = gm->fruitHp - 1;
    }
    ASSERT_TRUE(AllCollected());
    ASSERT_EQ(gm->levelNums, 1);
    const double expected = kills * 5 * 3;
    EXPECT_EQ(game::Wallet::Balance(game::Currency::Juice), expected);
    EXPECT_EQ(prefs().GetString(keys::kGoldNum), Tools::NumberText(expected));
    // Pooled coins are reused: never more than a handful exist.
    EXPECT_LE(gm->fallGoldPool.size(), 15u);
}

TEST_F(Coins, TheCollectionMultiplierAppliesOnArrivalNotToTheFloatingText) {
    MakeDriver();
    prefs().SetString(keys::kAttribute1, "100");
    Load();
    ASSERT_EQ(Attribute::attribute12, 1);  // the coins' own value is 3 ...
    KillWithTaps();
    Attribute::attribute12 = 2;  // ... and doubles when it arrives
    ASSERT_TRUE(AllCollected());
    EXPECT_EQ(game::Wallet::Balance(game::Currency::Juice), 30);
    bool sawThree = false;
    gm->goldGetTextFather->parent()->manager().ForEachNode([&](platform::Node& n) {
        if (n.name() == "goldGetText" && n.Get<platform::Text>()->text == "3") sawThree = true;
    });
    EXPECT_TRUE(sawThree);
}

TEST_F(Coins, ABigBalanceIsKeptAsNumberTextAndShownWithAUnit) {
    MakeDriver();
    prefs().SetString(keys::kGoldNum, "1.5E+15");
    prefs().SetString(keys::kAttribute1, "100");
    Load();
    EXPECT_EQ(game::Wallet::Balance(game::Currency::Juice), 1.5e15);
    EXPECT_EQ(Label("Canvas/topBar/juicePill/value"), Tools::Double2Unit::D2U("1.5E+15"));
    KillWithTaps();
    ASSERT_TRUE(AllCollected());
    EXPECT_EQ(prefs().GetString(keys::kGoldNum), Tools::NumberText(1.5e15 + 15));
}

TEST_F(Coins, ATappedCoinBetweenItsBouncesStaysPut) {
    LoadStrong();
    KillWithTaps();
    // Find a coin in its bounce and tap it: it is not sent flying.
    FallGold* bouncing = nullptr;
    for (int f = 0; f < 120 && !bouncing; ++f) {
        for (auto* c : CoinsInPlay(*driver))
            if (c->isColl) bouncing = c;
        if (!bouncing) driver->RunFrames(1);
    }
    ASSERT_NE(bouncing, nullptr);
    platform::Vec2 at = bouncing->node().position();
    ASSERT_TRUE(OnBattleArea(at));
    driver->PointerDownWorld(at);
    EXPECT_FALSE(bouncing->isClickFly);
    driver->PointerUpWorld(at);
    // Once landed the same tap sends it flying, well before its own two seconds are up.
    ASSERT_TRUE(driver->RunUntil([&] { return !bouncing->isColl; }, 2));
    EXPECT_EQ(bouncing->gold_rigidbody->gravityScale, 0);
    at = bouncing->node().position();
    ASSERT_TRUE(OnBattleArea(at));
    driver->PointerDownWorld(at);
    EXPECT_TRUE(bouncing->isClickFly);
    driver->PointerUpWorld(at);
    ASSERT_TRUE(driver->RunUntil([&] { return !bouncing->node().activeSelf(); }, 1));
    EXPECT_GE(game::Wallet::Balance(game::Currency::Juice), 3);  // with any neighbours the same tap caught
}

// The values of coins collected together stand apart, each in its own place, and while the level
// banner shows none rises through it.
TEST_F(Coins, ValuesCollectedTogetherStandApartAndClearOfTheBanner) {
    LoadStrong();
    for (bool banner : {false, true}) {
        SCOPED_TRACE(banner ? "under the banner" : "on their own");
        driver->RunSeconds(1);  // the last ones gone
        if (banner) {
            gm->nextLevelAnim->SetTrigger("change");
            driver->RunFrames(2);
            ASSERT_TRUE(gm->nextLevelAnim->IsInState("show"));
        }
        const platform::Vec2 at = gm->TargetPosition() + platform::Vec2{0, 1.5f};
        std::vector<platform::Node*> shown;
        for (int k = 0; k < 8; ++k) {
            gm->GoldTextUp(at, 3);
            // The one just taken from the pool or made: the one placed last.
            platform::Node* last = nullptr;
            driver->engine().scenes().ForEachNode([&](platform::Node& n) {
                if (n.name().rfind("goldGetTextFather", 0) == 0 && n.activeSelf() &&
                    std::find(shown.begin(), shown.end(), &n) == shown.end())
                    last = &n;
            });
            ASSERT_NE(last, nullptr);
            shown.push_back(last);
        }
        const platform::CanvasRect box = platform::ComputeCanvasRect(gm->nextLevelAnim->node());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            platform::Vec2 a = shown[i]->rect().anchoredPosition;
            for (std::size_t j = 0; j < i; ++j) {
                platform::Vec2 b = shown[j]->rect().anchoredPosition;
                EXPECT_TRUE(std::abs(a.x - b.x) >= 150 || std::abs(a.y - b.y) >= 50) << i << " on " << j;
            }
            if (!banner) continue;
            // From where it shows to the top of its rise, beside or below the banner.
            float bottom = platform::kCanvasHeight - (a.y - 30), top = platform::kCanvasHeight - (a.y + 150);
            bool apart = bottom <= box.y || top >= box.y + box.h || std::abs(a.x - box.center().x) >= box.w / 2 + 90;
            EXPECT_TRUE(apart) << i << " rises through the banner";
        }
        for (int k = 0; k < 60; ++k) driver->RunFrames(3);
    }
}

// A kill's coins rise behind the fruit and come to the front on the ground: over ten kills,
// hardly a coin is ever drawn over the middle of the fruit's face.
TEST_F(Coins, AKillsCoinsLeaveTheFruitsFaceInSight) {
    LoadStrong();
    int frames = 0, overFace = 0;
    for (int kill = 0; kill < 10; ++kill) {
        KillWithTaps();
        const platform::Vec2 face = gm->TargetPosition();
        for (int f = 0; f < 90; ++f) {
            driver->RunFrames(1);
            for (auto* c : CoinsInPlay(*driver)) {
                ++frames;
                platform::Vec2 d = c->node().position() - face;
                bool front = c->node().Get<platform::SpriteRenderer>()->order > 0;
                if (front && std::abs(d.x) < 0.8f && std::abs(d.y) < 0.8f) ++overFace;
            }
        }
        ASSERT_TRUE(AllCollected());
    }
    ASSERT_GT(frames, 1000);
    EXPECT_LT(overFace, frames / 50) << overFace << " of " << frames << " coin frames drawn over the face";
}
