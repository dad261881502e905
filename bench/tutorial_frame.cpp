// The tutorial's share of a frame: the main scene with the lessons running and a mask shown,
// its hole laid out and looked at (what a press there reaches) every frame; with the fruit in
// the hole, and with the partner panel open over the fruit (its close lit instead).

#include <benchmark/benchmark.h>

#include <memory>

#include "app/register_all.h"
#include "core/attribute.h"
#include "core/keys.h"
#include "game/switches.h"
#include "platform/engine.h"
#include "platform/headless.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "tutorial/new_hand_teacher.h"

namespace {

// Stage 3, past the title: free play to level 3 with the fruit pointed at (mask 0).
std::unique_ptr<platform::HeadlessDriver> MakeLesson(bool tutorial) {
    Attribute::ResetToStartValues();
    game::Switches::Reset();
    NewHandTeacher::runs = tutorial;
    platform::HeadlessDriver::Options o;
    o.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); };
    auto d = std::make_unique<platform::HeadlessDriver>(std::move(o));
    d->engine().prefs().SetInt(keys::kTeacher, 3);
    d->engine().prefs().SetString(keys::kPlayName, "Ann");
    d->engine().prefs().SetInt(keys::kMaxLevelNum, 3);  // the partner tab unlocked
    d->LoadScene("main");
    d->RunFrames(1);
    if (tutorial) {
        d->engine().scenes().FindBehaviour<NewHandTeacher>()->GameBegin();
        d->RunSeconds(3);
    }
    return d;
}

// range(0): the tutorial runs; range(1): the partner panel is open over the fruit.
void BM_MainSceneFrame(benchmark::State& state) {
    auto d = MakeLesson(state.range(0) != 0);
    if (state.range(1) != 0) {
        d->PressButton("Canvas/tabBar/partnerTab");
        d->RunSeconds(1);
    }
    d->RunFrames(120);
    for (auto _ : state) d->RunFrames(1);
    auto* t = d->engine().scenes().FindBehaviour<NewHandTeacher>();
    state.counters["mask"] = t ? t->shownMask() : -1;
    state.counters["closeLit"] = t && t->MaskTarget(t->shownMask()).find("close") != std::string::npos;
    NewHandTeacher::runs = false;
}
BENCHMARK(BM_MainSceneFrame)
    ->ArgNames({"tutorial", "panelOpen"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
