// What running the server for players costs: counting a request, one scrape of /metrics, the
// leaderboard's top list as JSON, and the slow hash of a restore code.
#include <benchmark/benchmark.h>

#include "server/cloud_saves.h"
#include "server/leaderboard_web.h"
#include "server/metrics.h"

namespace {

// What the transport adds to every request: two clock reads, a histogram and a counter.
void BM_CountOneRequest(benchmark::State& state) {
    auto& m = server::Metrics().ForRoute("user.userHandler.getTop");
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(start);
        m.seconds.Observe(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        m.ok.Add();
    }
}
BENCHMARK(BM_CountOneRequest);

void BM_RenderMetrics(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(server::Metrics().Render());
}
BENCHMARK(BM_RenderMetrics)->Unit(benchmark::kMicrosecond);

void BM_LeaderboardTopJson(benchmark::State& state) {
    std::vector<server::PublicRow> rows;
    for (int i = 0; i < server::kLeaderboardRows; ++i)
        rows.push_back({"Player" + std::to_string(i), 1000 - i, i % 20, i + 1});
    for (auto _ : state) benchmark::DoNotOptimize(server::LeaderboardJson(rows));
}
BENCHMARK(BM_LeaderboardTopJson)->Unit(benchmark::kMicrosecond);

// Each restore attempt pays it twice (the check and the key).
void BM_RestoreCodeCheck(benchmark::State& state) {
    auto code = server::restore::NewCode(12345);
    for (auto _ : state) benchmark::DoNotOptimize(server::restore::Check(code));
}
BENCHMARK(BM_RestoreCodeCheck)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
