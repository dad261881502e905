// The SDL front end's budgets: a rendered 720x1280 battle frame in drag mode on the software
// renderer, start to the first interactive frame, and resident memory while playing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/register_all.h"
#include "bench/proc_status.h"
#include "platform/camera.h"
#include "platform/components.h"
#include "platform/engine.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "sdl/scene_renderer.h"
#include "sdl/sprites.h"
#include "sdl/video.h"

namespace {

platform::HeadlessDriver::Options DriverOptions() {
    platform::HeadlessDriver::Options o;
    o.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); };
    return o;
}

bool HasScene(const char* name) {
    return std::filesystem::exists(std::filesystem::path(QUILLAST_ASSETS_DIR) / "scenes" /
                                   (std::string(name) + ".json"));
}

// Turns drag mode on through whatever control the battle screen binds to the drag switch.
bool SwitchDragOn(platform::HeadlessDriver& d) {
    std::string path;
    d.engine().scenes().ForEachNode([&](platform::Node& n) {
        if (!path.empty() || !n.activeInHierarchy()) return;
        auto* b = n.Get<platform::Button>();
        auto* t = n.Get<platform::Toggle>();
        if ((b && b->onClick.handler == "GameManager.IsDragChange") ||
            (t && t->onValueChanged.handler == "GameManager.IsDragChange")) {
            path = n.Path();
        }
    });
    return !path.empty() && d.PressButton(path);
}

long ResidentKb() {
    return ProcStatusKb("VmRSS:");
}

// The pointer held on the fruit and swept across it, one step per frame.
void DragStep(platform::HeadlessDriver& d, int frame) {
    float x = 1.2f * std::sin(static_cast<float>(frame) * 0.3f);
    d.engine().input().QueueMouseMove(platform::WorldToScreen(d.engine().screen(), {x, 0.5f}));
}

struct Battle {
    platform::HeadlessDriver d{DriverOptions()};
    sdl::Offscreen target{720, 1280};
    sdl::FontSet fonts;
    std::unique_ptr<sdl::SceneRenderer> renderer;
    bool drag = false;

    Battle() {
        fonts.Open(sdl::FontSet::Paths{});
        d.LoadScene(HasScene("main") ? "main" : "begin");
        d.RunSeconds(1);
        drag = SwitchDragOn(d);
        d.engine().input().QueueMouseDown(platform::WorldToScreen(d.engine().screen(), {0, 0.5f}));
        renderer = std::make_unique<sdl::SceneRenderer>(target.renderer(), d.engine().resources(), fonts,
                                                        target.surface());
        renderer->sprites().SetAsync(true);  // as the game window runs it
    }
};

// First, so what the other benchmarks leave on the heap does not count.
// Two minutes of drag play with every frame drawn; resident memory at the end.
void BM_ResidentMemoryWhilePlaying(benchmark::State& state) {
    long rss = 0;
    long startRss = ResidentKb();  // what the process held before the game started
    for (auto _ : state) {
        Battle b;
        for (int frame = 0; frame < 60 * 120; ++frame) {
            DragStep(b.d, frame);
            b.d.RunFrames(1);
            b.renderer->Draw(b.d.engine(), b.target.viewport());
        }
        rss = ResidentKb();
    }
    state.counters["rss_MB"] = static_cast<double>(rss) / 1024.0;
    state.counters["rss_start_MB"] = static_cast<double>(startRss) / 1024.0;
}
BENCHMARK(BM_ResidentMemoryWhilePlaying)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RenderBattleFrameDrag(benchmark::State& state) {
    Battle b;
    int frame = 0;
    for (int i = 0; i < 30; ++i) {  // warm the caches: steady play, not the first frame
        DragStep(b.d, frame++);
        b.d.RunFrames(1);
        b.renderer->Draw(b.d.engine(), b.target.viewport());
    }
    std::size_t rastersBefore = b.renderer->sprites().rasters();
    std::size_t textsBefore = b.renderer->texts().renders();
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        DragStep(b.d, frame++);
        b.d.RunFrames(1);
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        b.renderer->Draw(b.d.engine(), b.target.viewport());
        SDL_RenderFlush(b.target.renderer());
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    // The mean carries the frames that raster a new fruit; the median is a usual frame.
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["p50_ms"] = ms[ms.size() / 2];
        state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
    }
    if (std::getenv("QUILLAST_RENDER_PROFILE")) {
        // Where one frame's time goes, node by node.
        b.renderer->Profile(true);
        for (int i = 0; i < 20; ++i) b.renderer->Draw(b.d.engine(), b.target.viewport());
        b.renderer->Profile(false);
        auto prof = b.renderer->TakeProfile();
        for (std::size_t i = 0; i < prof.size() && i < 25; ++i)
            std::fprintf(stderr, "%8.0f us  %s\n", prof[i].first / 20, prof[i].second.c_str());
    }
    // Rasters and strings made per frame in steady play: each is a cache miss.
    state.counters["rasters_per_frame"] =
        benchmark::Counter(static_cast<double>(b.renderer->sprites().rasters() - rastersBefore),
                           benchmark::Counter::kAvgIterations);
    state.counters["texts_per_frame"] = benchmark::Counter(
        static_cast<double>(b.renderer->texts().renders() - textsBefore), benchmark::Counter::kAvgIterations);
    state.counters["drag_mode"] = b.drag ? 1 : 0;
    state.counters["labels"] = b.renderer->stats().labels;
    state.counters["sprites"] = b.renderer->stats().sprites;
    state.SetLabel(HasScene("main") ? "main" : "begin (no battle scene)");
}
BENCHMARK(BM_RenderBattleFrameDrag)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// From nothing to the first drawn frame of the loading scene: engine, registry, scene file,
// fonts, the first rasters.
void BM_StartToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        platform::HeadlessDriver d(DriverOptions());
        d.LoadScene("begin");
        d.RunFrames(1);
        sdl::Offscreen target(720, 1280);
        sdl::FontSet fonts;
        fonts.Open(sdl::FontSet::Paths{});
        sdl::SceneRenderer r(target.renderer(), d.engine().resources(), fonts, target.surface());
        r.Draw(d.engine(), target.viewport());
        SDL_RenderFlush(target.renderer());
        benchmark::DoNotOptimize(r.stats().items);
    }
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    sdl::TuneMemoryForRasters();  // as the game's main does
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
