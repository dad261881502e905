// The battle scene's frame cost: one steady-state frame in drag mode with a hit every frame and
// full pools, and one simulated hour of drag play.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "app/register_all.h"
#include "game/wallet.h"
#include "game/drag_attack.h"
#include "battle/game_manager.h"
#include "battle/simulated_player.h"
#include "core/attribute.h"
#include "core/keys.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/scene.h"

namespace {

std::unique_ptr<platform::HeadlessDriver> MakeBattle(double step = 1.0 / 60) {
    Attribute::ResetToStartValues();
    platform::HeadlessDriver::Options o;
    o.step = step;
    o.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); };
    auto d = std::make_unique<platform::HeadlessDriver>(std::move(o));
    d->LoadScene("main");
    d->RunFrames(1);
    return d;
}

void BM_BattleFrameDragHitEveryFrame(benchmark::State& state) {
    auto d = MakeBattle();
    auto& e = d->engine();
    auto* gm = e.scenes().FindBehaviour<GameManager>();
    game::DragAttack::SetSource(game::DragAttack::kBought, true);
    auto screen = [&](float x) { return platform::WorldToScreen(e.screen(), {x, -0.6f}); };
    e.input().QueueMouseDown(screen(0));
    d->RunFrames(1);
    float x = 0;
    auto frame = [&] {
        // A fruit that stands, so the frame is the fight itself; every frame's move hits.
        gm->fruitHp = 1e300;
        gm->dragTime = 1;
        x = x > 0.5f ? -0.5f : x + 0.05f;
        e.input().QueueMouseMove(screen(x));
        d->RunFrames(1);
    };
    // Fill the pools: damage texts live 2.3 s before reuse.
    for (int i = 0; i < 300; ++i) frame();
    for (auto _ : state) frame();
    state.counters["damageTexts"] = static_cast<double>(gm->damageTextPool.size());
}
BENCHMARK(BM_BattleFrameDragHitEveryFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_OneHourOfDragPlay(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto d = MakeBattle();
        auto script = SimulatedPlayer();
        state.ResumeTiming();
        const double step = d->step();
        const auto frames = static_cast<long>(3600 / step);
        for (long i = 0; i < frames; ++i) {
            script(*d, static_cast<double>(i) * step);
            d->RunFrames(1);
        }
        state.PauseTiming();
        auto* gm = d->engine().scenes().FindBehaviour<GameManager>();
        state.counters["level"] = gm->levelNums;
        state.counters["juice"] = game::Wallet::Balance(game::Currency::Juice);
        // Every digit, so a faster hour can be checked to play out exactly the same.
        char exact[64];
        std::snprintf(exact, sizeof exact, "juice %.17g", game::Wallet::Balance(game::Currency::Juice));
        state.SetLabel(exact);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OneHourOfDragPlay)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
