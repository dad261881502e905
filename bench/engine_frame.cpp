// Cost of one engine frame: empty, and with 1,000 active nodes (each with a behaviour that
// updates) of which 200 run a routine.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/register_all.h"
#include "platform/behaviour.h"
#include "platform/components.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/layout.h"
#include "platform/log.h"
#include "platform/scene.h"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // malloc/free behind new/delete on purpose

// Counts heap allocations, to show the frame loop makes none at steady state.
static std::atomic<long> g_allocs{0};
// Replaces the global allocator for the whole program, so the engine's allocations count as well
// as the benchmark's. Array new ends up here too by default. Relaxed order is enough because the
// counter orders no other data.
void* operator new(std::size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for zero bytes, which would be taken for lack of memory, so one byte
    // is asked for instead.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Must stay paired with the malloc above. Frees are not counted: the figure is allocations made,
// not memory held.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace platform;

// Divides by the iteration count, so 500 allocations over 1,000 iterations show as 0.5. Read
// `before` after the warm-up frames, right before the timed loop, or setup is charged to the
// frames.
void CountAllocs(benchmark::State& state, long before) {
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(g_allocs.load() - before), benchmark::Counter::kAvgIterations);
}

// The load on one node: a plain update plus two endless routines, one resumed by frame and one by
// time.
struct Ticker : Behaviour {
    int updates = 0;
    int steps = 0;
    void Update() override { ++updates; }
    Routine EveryFrame() {
        while (true) {
            co_await NextFrame();
            ++steps;
        }
    }
    // At the benchmark's step of 1/60 s a 0.1 s wait spans about six frames, so in most frames
    // this routine is still waiting.
    Routine Timed() {
        while (true) {
            co_await Wait(0.1);
            ++steps;
        }
    }
};

void BM_EmptyFrame(benchmark::State& state) {
    HeadlessDriver d;
    // Warm-up frames come before the counter is read, so first-frame setup stays out of
    // allocs/frame.
    d.RunFrames(2);
    long before = g_allocs.load();
    for (auto _ : state) d.engine().Frame(1.0 / 60);
    CountAllocs(state, before);
}
BENCHMARK(BM_EmptyFrame);

void BM_Frame1000Nodes200Routines(benchmark::State& state) {
    HeadlessDriver d;
    SceneManager& scenes = d.engine().scenes();
    Node* canvas = scenes.CreateNode("Canvas");
    canvas->rect();
    std::vector<Ticker*> tickers;
    for (int i = 0; i < 1000; ++i) {
        Node* n = scenes.CreateNode("n" + std::to_string(i), canvas);
        n->rect().sizeDelta = {50, 50};
        n->Add<Image>();
        // Every fourth node also gets a text, 250 of the 1,000.
        if (i % 4 == 0) n->Add<Text>().text = "0";
        tickers.push_back(&n->AddBehaviour<Ticker>());
    }
    for (int i = 0; i < 200; ++i) {
        // A stride of five picks nodes 0, 5, ... 995, so 200 different tickers run one routine
        // each.
        Ticker* t = tickers[static_cast<std::size_t>(i * 5)];
        // Even picks resume each frame and odd ones on the timer, 100 of each.
        if (i % 2 == 0)
            t->StartRoutine("tick", t->EveryFrame());
        else
            t->StartRoutine("timed", t->Timed());
    }
    d.RunFrames(3);
    long before = g_allocs.load();
    for (auto _ : state) d.engine().Frame(1.0 / 60);
    CountAllocs(state, before);
    // Neither routine body returns, so this should read 200; a lower number means the frame
    // measured less than its name says.
    state.counters["routines"] = static_cast<double>(d.engine().routines().CountRunning());
    state.counters["behaviours"] = static_cast<double>(scenes.behaviourCount());
}
BENCHMARK(BM_Frame1000Nodes200Routines);

// Starting a short routine and running it out, as a flash on every tap does.
void BM_StartShortRoutine(benchmark::State& state) {
    HeadlessDriver d;
    Node* n = d.engine().scenes().CreateNode("flash");
    auto& t = n->AddBehaviour<Ticker>();
    // Captures nothing and takes the ticker as a parameter: a coroutine keeps its parameters in
    // its own frame, while captures would stay in the lambda object.
    auto flash = [](Ticker& self) -> Routine {
        co_await NextFrame();
        ++self.steps;
    };
    d.RunFrames(2);
    // One start and one frame outside the count, so what the first routine sets up is not charged
    // to the loop.
    t.StartRoutine(flash(t));
    d.engine().Frame(1.0 / 60);
    long before = g_allocs.load();
    for (auto _ : state) {
        t.StartRoutine(flash(t));
        d.engine().Frame(1.0 / 60);
    }
    CountAllocs(state, before);
}
BENCHMARK(BM_StartShortRoutine);

// The same tree with animators and skeletons ticking, as a busy battle screen has.
void BM_Frame1000NodesAnimated(benchmark::State& state) {
    HeadlessDriver d;
    SceneManager& scenes = d.engine().scenes();
    Node* root = scenes.CreateNode("World");
    for (int i = 0; i < 1000; ++i) {
        Node* n = scenes.CreateNode("n" + std::to_string(i), root);
        n->Add<SpriteRenderer>();
        // Every tenth node gets a skeleton playing a one-second clip, 100 in all.
        if (i % 10 == 0) {
            auto& s = n->Add<Skeleton>();
            Clip c;
            c.name = "idle";
            c.length = 1;
            c.scale = {{0, 1, 1}, {0.5f, 1.1f, 0.9f}, {1, 1, 1}};
            s.clips.push_back(c);
            s.Play("idle", 0);
        }
    }
    d.RunFrames(3);
    long before = g_allocs.load();
    for (auto _ : state) d.engine().Frame(1.0 / 60);
    CountAllocs(state, before);
}
BENCHMARK(BM_Frame1000NodesAnimated);

// Turns a failed scene load into a skipped benchmark, so the others still run. On false the caller
// must return at once, as there is no loaded scene to measure.
bool LoadMain(HeadlessDriver& d, benchmark::State& state) {
    try {
        d.LoadScene("main");
        d.RunFrames(2);
        return true;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return false;
    }
}

// One press's hit test and one draw list over the full main scene.
void BM_MainSceneHitTest(benchmark::State& state) {
    HeadlessDriver::Options o;
    o.registerTypes = [](Registry& r) { app::RegisterAll(r); };
    HeadlessDriver d(o);
    if (!LoadMain(d, state)) return;
    // The hit is not used otherwise; DoNotOptimize keeps the compiler from dropping the work.
    for (auto _ : state) benchmark::DoNotOptimize(d.engine().input().HitTestInterface({360, 700}));
    state.counters["nodes"] = static_cast<double>(d.engine().scenes().liveNodeCount());
}
BENCHMARK(BM_MainSceneHitTest);

void BM_MainSceneDrawList(benchmark::State& state) {
    HeadlessDriver::Options o;
    o.registerTypes = [](Registry& r) { app::RegisterAll(r); };
    HeadlessDriver d(o);
    if (!LoadMain(d, state)) return;
    // Lives outside the loop, so its storage can be reused between iterations and the last list's
    // size can be reported.
    std::vector<DrawItem> items;
    for (auto _ : state) CollectDrawList(d.engine().scenes(), items);
    state.counters["items"] = static_cast<double>(items.size());
}
BENCHMARK(BM_MainSceneDrawList);

}  // namespace

BENCHMARK_MAIN();
