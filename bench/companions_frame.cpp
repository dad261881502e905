// The battle frame with every partner unlocked (the far ones shooting) and all five skills active:
// partners' swings and bullets, the rapid hits with their damage numbers, the frenzies and the
// fruit-fly coins on top of the fight.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/register_all.h"
#include "battle/game_manager.h"
#include "companions/friend.h"
#include "companions/records.h"
#include "companions/skill_control.h"
#include "core/attribute.h"
#include "core/data_tables.h"
#include "game/switches.h"
#include "game/wallet.h"
#include "platform/engine.h"
#include "platform/headless.h"
#include "platform/prefs.h"
#include "platform/scene.h"

namespace {


// With fruitFlyCoins false the fruit-fly skill runs without its coins, which shows what the
// partners and the other skills cost on their own (the coins' physics is the rest).
void BattleFrame(benchmark::State& state, bool fruitFlyCoins) {
    Attribute::ResetToStartValues();
    game::Switches::Reset();
    platform::HeadlessDriver::Options o;
    o.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); };
    platform::HeadlessDriver d(std::move(o));
    WriteEverySkillUnlocked(d.engine().prefs(), 1, 1e6f);
    d.LoadScene("main");
    d.RunFrames(1);
    auto& scenes = d.engine().scenes();
    auto* gm = scenes.FindBehaviour<GameManager>();
    game::Wallet::Set(game::Currency::Juice, 1e30);
    for (Friend* f : scenes.FindBehaviours<Friend>(false)) f->FriendUnlock();
    for (SkillControl* s : scenes.FindBehaviours<SkillControl>(false)) s->SkillClick();
    if (!fruitFlyCoins) game::Switches::fruitIsFly = false;
    auto frame = [&] {
        gm->fruitHp = 1e300;  // a target that stands, so the frame is the fight itself
        d.RunFrames(1);
    };
    // Bullets in flight, damage texts and fruit-fly coins reach their steady numbers.
    for (int i = 0; i < 600; ++i) frame();
    for (auto _ : state) frame();
    int bullets = 0, coins = 0;
    scenes.ForEachNode([&](platform::Node& n) {
        if (!n.activeInHierarchy()) return;
        if (n.name() == "bullet(Clone)") ++bullets;
        if (n.name() == "fallGold(Clone)") ++coins;
    });
    state.counters["bullets"] = bullets;
    state.counters["coins"] = coins;
    state.counters["partners"] = static_cast<double>(scenes.FindBehaviours<Friend>(false).size());
    state.counters["friendDPS"] = game::Switches::friendDPS;
}
void BM_BattleFrameAllPartnersAndSkills(benchmark::State& state) {
    BattleFrame(state, true);
}
void BM_BattleFrameAllPartnersAndSkillsNoFruitFlyCoins(benchmark::State& state) {
    BattleFrame(state, false);
}
BENCHMARK(BM_BattleFrameAllPartnersAndSkills)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BattleFrameAllPartnersAndSkillsNoFruitFlyCoins)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
