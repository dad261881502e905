// Costs of the engine's standalone services: a durable preference write, a read, a physics step,
// and the save's text: exported, then imported with every value checked.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/dispatcher.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "settings/save_transfer.h"

namespace fs = std::filesystem;

namespace {

// mkdtemp overwrites the six X's in place, so the template must be a writable string. The
// directory exists on return, and the caller has to remove it.
fs::path TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "quillast-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

// Each set is committed and synced before it returns.
void BM_PrefsSetDurable(benchmark::State& state) {
    fs::path dir = TempDir();
    {
        // The inner scope destroys prefs before the directory holding its data is removed.
        platform::Prefs prefs(dir);
        int i = 0;
        // The counter makes each write store a new value: 1, then 2, then 3.
        for (auto _ : state) prefs.SetString("goldNum", std::to_string(++i));
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_PrefsSetDurable);

// Opening a store of 300 keys: the check of the file, every row read, and the trial write that
// finds a table refusing the game's writes.
void BM_PrefsOpen(benchmark::State& state) {
    fs::path dir = TempDir();
    {
        platform::Prefs prefs(dir);
        platform::Prefs::Transaction tx(prefs);
        for (int i = 0; i < 300; ++i) prefs.SetString("key" + std::to_string(i), std::string(40, 'x'));
        tx.Commit();
    }
    for (auto _ : state) benchmark::DoNotOptimize(platform::Prefs(dir).Snapshot().size());
    fs::remove_all(dir);
}
BENCHMARK(BM_PrefsOpen)->Unit(benchmark::kMicrosecond);

// The lookup runs among 301 keys held in memory. DoNotOptimize keeps the compiler from dropping
// the unused result.
void BM_PrefsGet(benchmark::State& state) {
    platform::Prefs prefs = platform::Prefs::InMemory();
    for (int i = 0; i < 300; ++i) prefs.SetInt("key" + std::to_string(i), i);
    prefs.SetString("goldNum", "1.5E+15");
    for (auto _ : state) benchmark::DoNotOptimize(prefs.GetString("goldNum"));
}
BENCHMARK(BM_PrefsGet);

// A set of a long record (text is checked to be UTF-8 on the way in), memory only.
void BM_PrefsSetLongText(benchmark::State& state) {
    platform::Prefs prefs = platform::Prefs::InMemory();
    std::string record = "{\"missionControlArray\":[";
    while (record.size() < static_cast<std::size_t>(state.range(0)))
        record += "{\"friendName\":\"苹果 Steelman\"},";
    record += "{}]}";
    bool flip = false;
    for (auto _ : state) {
        record.back() = (flip = !flip) ? '}' : ' ';  // a new value each time: nothing skipped as unchanged
        prefs.SetString("MissionConrolArray", record);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_PrefsSetLongText)->Arg(256)->Arg(16384);

// Export and import of a profile of 300 keys, as the settings panel does it; the import checks
// every value by its key's rule before it replaces the store.
void BM_SaveExportImport(benchmark::State& state) {
    platform::Prefs from = platform::Prefs::InMemory();
    for (int i = 0; i < 100; ++i) from.SetInt("key" + std::to_string(i), i);
    for (int i = 0; i < 100; ++i) from.SetString("text" + std::to_string(i), std::string(40, 'x'));
    from.SetString("goldNum", "1.5E+15");
    from.SetInt("levelNum", 120);
    from.SetInt("altar", 4);
    from.SetFloat("Attribute6", 0.6f);
    from.SetInt("Reaper Bladecount", 2);
    from.SetString("Steelman", "{\"isBorn\":true,\"lvNum\":12}");
    const std::string text = save_transfer::Export(from);
    platform::Prefs into = platform::Prefs::InMemory();
    for (auto _ : state) {
        if (!save_transfer::Import(into, text, {}).empty()) state.SkipWithError("refused");
        benchmark::DoNotOptimize(save_transfer::Export(into));
    }
}
BENCHMARK(BM_SaveExportImport)->Unit(benchmark::kMicrosecond);

// A step with the given number of coins launched over a trigger floor; as in the game, a coin
// that touches the floor stops there. Coins that have landed are launched again.
void BM_PhysicsStep(benchmark::State& state) {
    platform::PhysicsWorld world;
    platform::BodyDef floorDef;
    floorDef.type = platform::BodyType::Static;
    floorDef.position = {0, -5};
    auto floor = world.CreateBody(floorDef);
    platform::ColliderDef floorCol;
    floorCol.shape = platform::ColliderShape::Box;
    floorCol.size = {7.2f, 0.5f};
    floorCol.isTrigger = true;
    floorCol.tag = "ground";
    world.AddCollider(floor, floorCol);
    std::vector<platform::BodyId> coins;
    for (int i = 0; i < state.range(0); ++i) {
        platform::BodyDef d;
        // Spreads the coins evenly from x = -3.5. With 10 coins the last one, i = 9, starts at
        // -3.5 + 6.3 = 2.8.
        d.position = {-3.5f + 7.0f * static_cast<float>(i) / static_cast<float>(state.range(0)), 0};
        d.gravityScale = 0.7f;
        auto b = world.CreateBody(d);
        platform::ColliderDef c;
        c.radius = 0.1f;
        c.isTrigger = true;
        c.tag = "fallgold";
        // Contacts between coins are ignored. Gravity goes to zero along with the velocity, or the
        // next step would pull the coin down again.
        c.onTriggerEnter = [&world, b](const platform::ColliderInfo& other) {
            if (other.tag != "ground") return;
            world.SetVelocity(b, {0, 0});
            world.SetGravityScale(b, 0);
        };
        world.AddCollider(b, c);
        coins.push_back(b);
    }
    int frame = 0;
    for (auto _ : state) {
        // The relaunch is part of the timed loop, spread over 200 steps. Gravity must be restored
        // because landing set it to zero.
        if (++frame % 200 == 0)
            for (auto b : coins) {
                world.SetPosition(b, {world.Position(b).x, 0});
                world.SetGravityScale(b, 0.7f);
                world.AddForce(b, {0, 100});
            }
        world.Step();
    }
}
BENCHMARK(BM_PhysicsStep)->Arg(10)->Arg(100);

// One iteration is 16 enqueues and one drain on the same thread, so the reported time is for the
// batch, not for one task.
void BM_DispatcherEnqueueDrain(benchmark::State& state) {
    platform::MainThreadDispatcher d;
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) d.Enqueue([&n] { ++n; });
        d.Drain();
    }
    benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_DispatcherEnqueueDrain);

}  // namespace

BENCHMARK_MAIN();
