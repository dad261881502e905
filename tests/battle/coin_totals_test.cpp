// Scripted runs whose coin totals are pinned: how the physics rests landed coins, or how fast a
// frame runs, must never change what a run collects. The figures were recorded before the coins
// learned to rest; a change here means some coin was lost, credited twice or landed elsewhere.

#include <cstdio>
#include <set>
#include <string>

#include "battle/fall_gold.h"
#include "battle/simulated_player.h"
#include "battle_scene.h"
#include "companions/friend.h"
#include "companions/records.h"
#include "companions/skill_control.h"
#include "core/data_tables.h"
#include "game/switches.h"
#include "game/wallet.h"

namespace {

// Every digit of a double, so the comparison is exact.
std::string Exact(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}


}  // namespace

class CoinTotals : public BattleScene {
  protected:
    // No coin is left lying about once the launches stop: each is hidden and pooled exactly once.
    void ExpectEveryCoinPooledOnce() {
        ASSERT_TRUE(driver->RunUntil(
            [&] { return driver->engine().scenes().FindBehaviours<FallGold>(false).empty(); }, 15));
        std::set<platform::Node*> pooled;
        for (auto& h : gm->fallGoldPool) {
            ASSERT_NE(h.Get(), nullptr);
            EXPECT_TRUE(pooled.insert(h.Get()).second) << "a coin is in the pool twice";
        }
    }
};

TEST_F(CoinTotals, TenMinutesOfDragPlayCollectExactlyWhatTheyAlwaysDid) {
    Load();
    auto script = SimulatedPlayer();
    const double step = driver->step();
    const long frames = static_cast<long>(600 / step);
    for (long i = 0; i < frames; ++i) {
        script(*driver, static_cast<double>(i) * step);
        driver->RunFrames(1);
    }
    EXPECT_EQ(Exact(game::Wallet::Balance(game::Currency::Juice)), "2079");
    EXPECT_EQ(gm->levelNums, 18);
    EXPECT_EQ(gm->fallGoldPool.size(), 5u);
}

// All partners and skills with the fruit-fly coins: a storm of some seventy coins in play.
TEST_F(CoinTotals, ACoinStormCreditsEveryCoinExactlyOnce) {
    game::Switches::Reset();
    MakeDriver();
    WriteEverySkillUnlocked(prefs(), 1, 1e6f);
    Load();
    auto& scenes = driver->engine().scenes();
    for (Friend* f : scenes.FindBehaviours<Friend>(false)) f->FriendUnlock();
    for (SkillControl* s : scenes.FindBehaviours<SkillControl>(false)) s->SkillClick();
    for (int i = 0; i < 30 * 60; ++i) {
        gm->fruitHp = 1e300;  // one standing target, so every coin is a fruit-fly coin
        driver->RunFrames(1);
    }
    game::Switches::fruitIsFly = false;
    ExpectEveryCoinPooledOnce();
    EXPECT_EQ(Exact(game::Wallet::Balance(game::Currency::Juice)), "726.00001573562156");
    EXPECT_EQ(gm->fallGoldPool.size(), 74u);
    game::Switches::Reset();
}
