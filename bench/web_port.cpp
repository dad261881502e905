// The web port: a request's round trip over WebSocket beside the same over TCP, static files
// served (plain and gzip), and the two parsers on their own. The network ones are timed by the
// clock on the wall, since their time is mostly waiting.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "server/http_request.h"
#include "server/web_peer.h"

namespace {

namespace fs = std::filesystem;

// One request answered at a time, on either kind of connection.
template <typename Peer>
void RoundTrips(benchmark::State& state, Peer& c) {
    if (!c.Handshake()) return state.SkipWithError("no handshake");
    std::uint32_t id = 1;
    for (auto _ : state) {
        c.SendRequest(id++, "user.userHandler.getServerTime", nlohmann::json::object());
        if (!c.ReadReply()) return state.SkipWithError("no reply");
    }
}

void BM_RoundTripTcp(benchmark::State& state) {
    webpeer::WebFixture f;
    auto c = rawpeer::RawConnection::Dial(f.game.Port());
    RoundTrips(state, c);
}
BENCHMARK(BM_RoundTripTcp)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RoundTripWebSocket(benchmark::State& state) {
    webpeer::WebFixture f;
    auto c = webpeer::WsPeer::Open(f.Port());
    RoundTrips(state, c);
}
BENCHMARK(BM_RoundTripWebSocket)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A 5 MB file of JavaScript-like text over one kept-alive connection; range(0) asks for gzip.
void BM_StaticFile(benchmark::State& state) {
    auto root = fs::temp_directory_path() / ("quillast-bench-web-" + std::to_string(::getpid()));
    fs::create_directories(root);
    {
        std::ofstream out(root / "game.js");
        for (int i = 0; out.tellp() < 5 * 1024 * 1024; ++i)
            out << "function f" << i << "(a, b) { return a * " << i % 977 << " + b; }\n";
    }
    server::WebOptions w;
    w.root = root.string();
    {
        webpeer::WebFixture f(GameServerFixture::Defaults(), w);
        auto c = rawpeer::RawConnection::Dial(f.Port());
        std::string req = "GET /game.js HTTP/1.1\r\nHost: x\r\n";
        if (state.range(0)) req += "Accept-Encoding: gzip\r\n";
        req += "\r\n";
        std::string buf;
        std::size_t bytes = 0;
        for (auto _ : state) {
            c.Send(req.data(), req.size());
            auto r = webpeer::ReadReply(c.fd(), buf);
            if (!r || r->status != 200) return state.SkipWithError("no file");
            bytes += r->body.size();
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
        state.counters["sent_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
    }
    fs::remove_all(root);
}
BENCHMARK(BM_StaticFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseRequest(benchmark::State& state) {
    const std::string text =
        "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:8000\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
        "Origin: http://127.0.0.1:8000\r\nUser-Agent: Mozilla/5.0 (Linux; Android 14) Chrome/120\r\n"
        "Accept-Encoding: gzip, deflate, br\r\nAccept-Language: en-GB,en;q=0.9\r\n\r\n";
    for (auto _ : state) {
        server::http::Request r;
        benchmark::DoNotOptimize(server::http::ParseRequest(text, {}, r));
    }
}
BENCHMARK(BM_ParseRequest);

void BM_DecodeFrame(benchmark::State& state) {
    pomelo::Bytes payload(static_cast<std::size_t>(state.range(0)), 0x5a);
    auto frame = pomelo::ws::EncodeClientFrame(pomelo::ws::Opcode::Binary, payload, 0x12345678);
    for (auto _ : state) benchmark::DoNotOptimize(pomelo::ws::DecodeClientFrame(frame, 1 << 20));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecodeFrame)->Arg(64)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
