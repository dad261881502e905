// Server load: loopback connections doing getTop and updateAll against quillast-server (the real
// program), one process on SQLite and one, two and four processes on PostgreSQL and Redis, at
// 1,000 and 10,000 connections, beside the stock Pomelo peer (when node and its packages are
// there); and the rank query's cost at one million records.
//
// Phase "paced": an open-loop schedule of 50,000 requests/s spread over the connections; latency is
// measured from each request's scheduled time, so a stalled server cannot hide its queue. Each
// phase also prints the split: how late the load side itself sent, and send to reply, so a stall
// of the load threads is not taken for the server's.
// Phase "saturated": every connection keeps one request in flight; the highest rate it sustains.
// The load side keeps the stock client's heartbeat rule: it answers each server heartbeat one
// interval later and never sends one first.
// On SQLite the write-ahead log's largest size during the phases is printed too.
// Phase "leavers" (PostgreSQL and Redis, one process): 10,000 connections log in, then all close at
// once while one more client asks the server's time every millisecond; its latency shows whether
// the network threads wait on the leaving.
// Everything runs on 127.0.0.x and stops by itself. QUILLAST_BENCH_UPDATES=1 sends updateAll
// only, no getTop (the write path at the full rate). QUILLAST_BENCH_QUICK=1 runs only 1,000
// connections; QUILLAST_BENCH_NO_PEER=1 leaves out the stock peer; QUILLAST_BENCH_ONLY=sqlite,
// =shared (PostgreSQL and Redis) or =leavers runs only that part. QUILLAST_BENCH_LOAD_CPUS=LIST
// (as taskset reads it, "11-14") runs the load threads on those CPUs and everything else (the
// servers, PostgreSQL, Redis, the stock peer) on the others, so the load side neither is the limit
// nor takes the servers' time. QUILLAST_BENCH_SERVER_CPUS=LIST (with QUILLAST_BENCH_CPUS_PER_SERVER=N,
// else a quarter of the list) gives each server process N CPUs of its own and --threads N, so one,
// two and four processes each have the same budget, and PostgreSQL, Redis and the stock peer run
// on the CPUs neither list holds: then the processes scale as far as the shared parts let them,
// not as far as the machine's cores do. After each saturated phase the CPU per request is printed
// for the servers, PostgreSQL, Redis and the load side (and how busy its threads were).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <asio.hpp>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "../tests/pomelo-peer/peer_process.h"
#include "../tests/pomelo/raw_peer.h"
#include "../tests/server/processes.h"
#include "pomelo/codec.h"
#include "pomelo/handshake.h"
#include "server/record_cache.h"
#include "server/redis.h"

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr int kPerAddress = 50;  // connections per source address, under the server's cap of 64
// Load threads: QUILLAST_BENCH_LOAD_THREADS, else one for each CPU the load has (at least 4).
int loadThreads = 4;
// The total over all connections, not a rate for each: with 1,000 connections each sends every 20
// ms, with 10,000 every 200 ms.
constexpr double kPacedRate = 50000;
constexpr auto kPacedTime = 5s;
constexpr auto kSaturatedTime = 3s;

// One per load thread, filled by that thread's handlers, so counting needs no lock. The three
// vectors grow together, one entry per answered request, and the latency is the lateness plus the
// turn time, up to rounding.
struct Stats {
    std::vector<std::uint32_t> micros;      // latency of each answered request
    std::vector<std::uint32_t> lateMicros;  // how late the load side sent it
    std::vector<std::uint32_t> turnMicros;  // send to reply
    std::uint64_t sent = 0, answered = 0, failed = 0;
};

// Decides what a reply sets off: in Saturated it sends the next request, in Paced the timer does
// the sending, and in Idle nothing follows.
enum class Mode { Idle, Paced, Saturated };

// The CPUs of QUILLAST_BENCH_LOAD_CPUS, when it is set and leaves some for the rest.
std::optional<cpu_set_t> loadCpus;

// "0-3,8" into a set; nothing when it cannot be read.
std::optional<cpu_set_t> ParseCpus(const std::string& text) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = text.find(',', at);
        auto part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        auto dash = part.find('-');
        try {
            int from = std::stoi(part.substr(0, dash));
            int to = dash == std::string::npos ? from : std::stoi(part.substr(dash + 1));
            if (from < 0 || to < from || to >= CPU_SETSIZE) return std::nullopt;
            for (int c = from; c <= to; ++c) CPU_SET(c, &set);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (CPU_COUNT(&set) == 0) return std::nullopt;
    return set;
}

// Each server process's own CPUs (QUILLAST_BENCH_SERVER_CPUS), one slice per process; empty when
// the servers share what the load leaves.
std::vector<cpu_set_t> serverSlices;
int cpusPerServer = 0;
// Where PostgreSQL, Redis, the stock peer and this thread run.
cpu_set_t restCpus;

// Takes `part` out of `from`.
void Remove(cpu_set_t& from, const cpu_set_t& part) {
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &part)) CPU_CLR(c, &from);
}

// Splits the CPUs: the load threads take QUILLAST_BENCH_LOAD_CPUS, each server process a slice of
// QUILLAST_BENCH_SERVER_CPUS, this thread (and so PostgreSQL, Redis and the stock peer, started
// from it) the others.
void SplitCpus() {
    cpu_set_t allowed;
    sched_getaffinity(0, sizeof allowed, &allowed);
    cpu_set_t rest = allowed;
    std::optional<cpu_set_t> load;
    if (const char* text = std::getenv("QUILLAST_BENCH_LOAD_CPUS")) {
        load = ParseCpus(text);
        if (load) CPU_AND(&*load, &*load, &allowed);
        if (!load || CPU_COUNT(&*load) == 0) {
            std::printf("QUILLAST_BENCH_LOAD_CPUS=%s: no such CPUs here, not split\n", text);
            load.reset();
        } else {
            Remove(rest, *load);
        }
    }
    std::vector<cpu_set_t> slices;
    int perServer = 0;
    if (const char* text = std::getenv("QUILLAST_BENCH_SERVER_CPUS")) {
        auto servers = ParseCpus(text);
        if (servers) {
            CPU_AND(&*servers, &*servers, &rest);
            const char* per = std::getenv("QUILLAST_BENCH_CPUS_PER_SERVER");
            perServer = per ? std::max(1, std::atoi(per)) : std::max(1, CPU_COUNT(&*servers) / 4);
            cpu_set_t slice;
            CPU_ZERO(&slice);
            for (int c = 0; c < CPU_SETSIZE; ++c) {
                if (!CPU_ISSET(c, &*servers)) continue;
                CPU_SET(c, &slice);
                if (CPU_COUNT(&slice) == perServer) {
                    slices.push_back(slice);
                    CPU_ZERO(&slice);
                }
            }
        }
        // Four processes run at most, each on CPUs no other uses.
        if (slices.size() < 4) {
            std::printf("QUILLAST_BENCH_SERVER_CPUS=%s: not four slices of %d free CPUs, servers not pinned\n", text,
                        perServer);
            slices.clear();
        } else {
            slices.resize(4);
            for (auto& s : slices) Remove(rest, s);
        }
    }
    if (CPU_COUNT(&rest) == 0) {
        std::printf("the CPUs asked for leave none for the databases, not split\n");
        return;
    }
    sched_setaffinity(0, sizeof rest, &rest);
    restCpus = rest;
    if (load) {
        loadCpus = load;
        loadThreads = std::max(4, CPU_COUNT(&*load));
        std::printf("load threads on %d CPUs (%s)\n", CPU_COUNT(&*load), std::getenv("QUILLAST_BENCH_LOAD_CPUS"));
    }
    if (!slices.empty()) {
        serverSlices = slices;
        cpusPerServer = perServer;
        std::printf("each server process on %d CPUs of its own (--threads %d) from %s\n", perServer, perServer,
                    std::getenv("QUILLAST_BENCH_SERVER_CPUS"));
    }
    std::printf("%s on the other %d CPUs\n", serverSlices.empty() ? "servers and databases" : "databases",
                CPU_COUNT(&rest));
}

// While it lives, what this thread starts runs on server process `index`'s CPUs (when they are set).
class ServerCpus {
  public:
    explicit ServerCpus(std::size_t index) : pinned_(index < serverSlices.size()) {
        if (pinned_) sched_setaffinity(0, sizeof(cpu_set_t), &serverSlices[index]);
    }
    ~ServerCpus() {
        if (pinned_) sched_setaffinity(0, sizeof restCpus, &restCpus);
    }
    ServerCpus(const ServerCpus&) = delete;
    ServerCpus& operator=(const ServerCpus&) = delete;

  private:
    bool pinned_;
};

// Starts a server process on server process `index`'s CPUs (when they are set).
bool StartPinned(processes::GameServerProcess& server, std::size_t index, const std::vector<std::string>& options,
                 const std::string& log) {
    ServerCpus pin(index);
    return server.Start(options, log);
}

// CPU seconds this process (the load side, nearly all of it) has used.
double OwnCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// The machine's load average, as uptime shows it.
std::string LoadAverage() {
    char text[128] = {};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(text, sizeof text, f)) text[0] = 0;
        std::fclose(f);
    }
    std::string s = text;
    // The three averages only.
    std::size_t cut = 0;
    for (int spaces = 0; cut < s.size() && spaces < 3; ++cut)
        if (s[cut] == ' ') ++spaces;
    return s.substr(0, cut ? cut - 1 : 0);
}

struct Conn : std::enable_shared_from_this<Conn> {
    Conn(asio::io_context& io, Stats& s) : socket(io), timer(io), heartbeatTimer(io), stats(s) {}

    tcp::socket socket;
    asio::steady_timer timer;
    asio::steady_timer heartbeatTimer;
    Clock::duration heartbeatEvery{};
    bool heartbeatPending = false;
    Stats& stats;
    pomelo::Bytes inbuf;
    std::array<std::uint8_t, 16384> readbuf{};
    std::deque<pomelo::Bytes> outq;
    bool writing = false;
    bool ready = false;      // handshake done and record made (or logged in)
    bool enterOnly = false;  // logs in instead of making a record
    bool broken = false;
    std::uint32_t nextId = 1;
    std::unordered_map<std::uint32_t, std::pair<Clock::time_point, Clock::time_point>> inflight;
    std::string id, token;
    bool flip = false;
    Mode mode = Mode::Idle;
    Clock::time_point nextAt;
    Clock::duration period{};
    Clock::time_point until;

    // The socket is bound before connecting to fix its source address, which spreads the
    // connections over many addresses; port 0 lets the system choose the port.
    void Start(const tcp::endpoint& server, const asio::ip::address& source) {
        std::error_code ec;
        socket.open(tcp::v4(), ec);
        socket.bind(tcp::endpoint(source, 0), ec);
        socket.async_connect(server, [self = shared_from_this()](std::error_code e) {
            if (e) return self->Fail();
            // Without this, Nagle's algorithm could hold small requests back until earlier data is
            // acknowledged, and that wait would be measured as latency.
            self->socket.set_option(tcp::no_delay(true));
            self->Send(*pomelo::EncodePackage(pomelo::PackageType::Handshake,
                                              pomelo::MakeHandshakeRequest("bench", "1")));
            self->Read();
        });
    }

    // Leaves the socket as it is and just takes the connection out: Tick stops, and the ready and
    // in-flight counts pass over it.
    void Fail() { broken = true; }

    // While a write runs the package is just queued; the Flush chain reaches it in order.
    void Send(pomelo::Bytes b) {
        outq.push_back(std::move(b));
        if (!writing) Flush();
    }
    // Writes the front package and calls itself on completion until the queue is empty. Clearing
    // `writing` there is what lets the next Send start a new chain.
    void Flush() {
        if (outq.empty()) {
            writing = false;
            return;
        }
        writing = true;
        asio::async_write(socket, asio::buffer(outq.front()),
                          [self = shared_from_this()](std::error_code e, std::size_t) {
                              if (e) return self->Fail();
                              // Popped only once the write is complete, since the buffer given to
                              // asio points into this element.
                              self->outq.pop_front();
                              self->Flush();
                          });
    }
    // Keeps one read pending at all times until an error. TCP does not keep package borders, so a
    // read may bring several packages or part of one: with two and a half in the buffer, two are
    // handled and the half waits for more bytes.
    void Read() {
        socket.async_read_some(asio::buffer(readbuf), [self = shared_from_this()](std::error_code e,
                                                                                  std::size_t n) {
            if (e) return self->Fail();
            self->inbuf.insert(self->inbuf.end(), self->readbuf.begin(), self->readbuf.begin() + n);
            std::size_t pos = 0;
            while (true) {
                auto d = pomelo::DecodePackage(pomelo::ByteView(self->inbuf).subspan(pos));
                if (d.error != pomelo::DecodeError::None) break;
                pos += d.consumed;
                self->OnPackage(d.package);
            }
            // Erased once after the loop, so the remaining bytes move once and the views given to
            // the decoder stay valid while packages are handled.
            self->inbuf.erase(self->inbuf.begin(), self->inbuf.begin() + static_cast<std::ptrdiff_t>(pos));
            self->Read();
        });
    }

    void Request(const char* route, const Json& body, Clock::time_point scheduled) {
        RequestText(route, body.dump(), scheduled);
    }
    // Registers the request before sending it, so its reply can be matched. The send time is taken
    // as the package is queued, so waiting behind earlier writes counts as turn time, not as
    // lateness.
    void RequestText(const char* route, std::string body, Clock::time_point scheduled) {
        std::uint32_t rid = nextId++;
        auto m = pomelo::EncodeMessage({pomelo::MessageType::Request, rid, route, std::move(body)});
        inflight[rid] = {scheduled, Clock::now()};
        ++stats.sent;
        Send(*pomelo::EncodePackage(pomelo::PackageType::Data, *m));
    }

    void NextLoad(Clock::time_point scheduled) {
        static const bool updatesOnly = std::getenv("QUILLAST_BENCH_UPDATES") != nullptr;
        flip = !flip && !updatesOnly;
        // Bodies as text, so the load side spends its time on the wire rather than on JSON trees.
        if (flip) {
            RequestText("user.userHandler.getTop", R"({"limit":10})", scheduled);
        } else {
            char body[256];
            // The level climbs by one every hundred requests and falls back now and then, as
            // slowly as play allows, so the updates keep within the level-rise budget.
            std::snprintf(body, sizeof body,
                          R"({"id":"%s","token":"%s","resourceANum":"12345","resourceBNum":"678",)"
                          R"("damage":"1.5E+15","grade":%u,"histroyLevel":%u,"histroyLevelTime":"100.5"})",
                          id.c_str(), token.c_str(), nextId % 500, nextId / 100 % 150);
            RequestText("user.userHandler.updateAll", body, scheduled);
        }
    }

    void OnPackage(const pomelo::Package& p) {
        if (p.type == pomelo::PackageType::Handshake) {
            Send(*pomelo::EncodePackage(pomelo::PackageType::HandshakeAck, pomelo::ByteView()));
            auto reply = pomelo::ParseHandshakeReply(
                std::string_view(reinterpret_cast<const char*>(p.body.data()), p.body.size()));
            if (reply && reply->heartbeatSeconds > 0)
                heartbeatEvery = std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(reply->heartbeatSeconds));
            if (enterOnly) {
                auto name = "quillast" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
                Request("connector.entryHandler.enter", {{"username", name}, {"rid", name}}, Clock::now());
            } else {
                Request("user.userHandler.insert", {{"braveId", "bench"}, {"histroyLevel", 1}}, Clock::now());
            }
            return;
        }
        if (p.type == pomelo::PackageType::Heartbeat) return AnswerHeartbeat();
        if (p.type != pomelo::PackageType::Data) return;
        auto d = pomelo::DecodeMessage(p.body);
        if (d.error != pomelo::DecodeError::None || d.message.type != pomelo::MessageType::Response) return;
        auto it = inflight.find(d.message.id);
        if (it == inflight.end()) return;
        auto [scheduled, sentAt] = it->second;
        inflight.erase(it);
        if (!ready) {
            auto j = Json::parse(d.message.body, nullptr, false);
            if (j.is_discarded() || j.value("code", 0) != 200) return Fail();
            if (!enterOnly) {
                id = j["result"]["id"].get<std::string>();
                token = j["result"]["token"].get<std::string>();
            }
            ready = true;
            --stats.sent;
            return;
        }
        auto now = Clock::now();
        // Replies are counted whatever their code; a refused update would show as failed.
        if (d.message.body.find("\"code\":200") == std::string::npos) ++stats.failed;
        ++stats.answered;
        auto us = [](Clock::duration span) {
            return static_cast<std::uint32_t>(
                std::chrono::duration_cast<std::chrono::microseconds>(span).count());
        };
        stats.micros.push_back(us(now - scheduled));
        stats.lateMicros.push_back(us(sentAt - scheduled));
        stats.turnMicros.push_back(us(now - sentAt));
        if (mode == Mode::Saturated && now < until) NextLoad(now);
    }

    // The stock client's rule: a heartbeat one interval after the server's, one at a time. An
    // immediate echo would start a ping-pong with a server that answers at once.
    void AnswerHeartbeat() {
        if (heartbeatPending || heartbeatEvery == Clock::duration{}) return;
        heartbeatPending = true;
        heartbeatTimer.expires_after(heartbeatEvery);
        heartbeatTimer.async_wait([self = shared_from_this()](std::error_code e) {
            // Cleared before the error check, so a cancelled wait does not block later heartbeats.
            self->heartbeatPending = false;
            if (e || self->broken) return;
            self->Send(*pomelo::EncodePackage(pomelo::PackageType::Heartbeat, pomelo::ByteView()));
        });
    }

    void StartPaced(Clock::time_point first, Clock::duration every, Clock::time_point end) {
        mode = Mode::Paced;
        nextAt = first;
        period = every;
        until = end;
        Tick();
    }
    // Waits for an absolute time rather than for a span from now, so a late wake-up does not shift
    // the rest of the schedule.
    void Tick() {
        if (broken || Clock::now() >= until) return;
        timer.expires_at(nextAt);
        timer.async_wait([self = shared_from_this()](std::error_code e) {
            if (e || self->broken) return;
            // Sends all that came due during a delay, each with its own due time. With a 20 ms
            // period, waking at 150 ms for a request due at 100 ms sends those of 100, 120 and 140
            // ms, then waits for 160.
            while (self->nextAt <= Clock::now() && self->nextAt < self->until) {
                self->NextLoad(self->nextAt);
                self->nextAt += self->period;
            }
            self->Tick();
        });
    }
    // Sends a single request; from there OnPackage sends the next one on each reply until the end
    // time.
    void StartSaturated(Clock::time_point end) {
        mode = Mode::Saturated;
        until = end;
        NextLoad(Clock::now());
    }
};

// The figures of one phase over all load threads, with times in milliseconds.
struct Result {
    double rate = 0;
    double p50 = 0, p99 = 0, max = 0;
    // The latency split: how late the load side sent (its own stalls) and send to reply.
    double lateP99 = 0, lateMax = 0, turnP99 = 0, turnMax = 0;
    std::uint64_t answered = 0, sent = 0, failed = 0;
    // Connections that were ready and unbroken when the phase was summed up.
    int connections = 0;
};

class Load {
  public:
    // `connections` spread over the ports in turn; each makes a record, or only logs in.
    Load(const std::vector<std::uint16_t>& ports, int connections, bool enterOnly = false)
        : connections_(connections) {
        for (auto p : ports) servers_.emplace_back(asio::ip::make_address("127.0.0.1"), p);
        for (int t = 0; t < loadThreads; ++t) {
            io_.push_back(std::make_unique<asio::io_context>(1));
            stats_.push_back(std::make_unique<Stats>());
        }
        const int sources = (connections + kPerAddress - 1) / kPerAddress;
        for (int i = 0; i < connections; ++i) {
            int t = i % loadThreads;
            auto c = std::make_shared<Conn>(*io_[t], *stats_[t]);
            c->enterOnly = enterOnly;
            conns_.push_back(c);
            auto source = asio::ip::make_address_v4(0x7f000001u + static_cast<unsigned>(i % sources));
            auto server = servers_[static_cast<std::size_t>(i) % servers_.size()];
            asio::post(*io_[t], [c, server, source] { c->Start(server, source); });
        }
        for (auto& io : io_) {
            guards_.push_back(asio::make_work_guard(*io));
            threads_.emplace_back([ctx = io.get()] {
                if (loadCpus) sched_setaffinity(0, sizeof *loadCpus, &*loadCpus);
                ctx->run();
            });
        }
    }
    ~Load() {
        for (auto& io : io_) io->stop();
        for (auto& t : threads_) t.join();
    }

    // Waits until every connection has shaken hands and made its record.
    int WaitReady(std::chrono::seconds timeout) {
        auto deadline = Clock::now() + timeout;
        int ready = 0;
        while (Clock::now() < deadline) {
            ready = 0;
            for (int t = 0; t < loadThreads; ++t) {
                std::atomic<int> n{0};
                std::promise<void> done;
                asio::post(*io_[t], [&, t] {
                    for (std::size_t i = static_cast<std::size_t>(t); i < conns_.size(); i += loadThreads)
                        n += conns_[i]->ready && !conns_[i]->broken;
                    done.set_value();
                });
                done.get_future().wait();
                ready += n;
            }
            if (ready == connections_) break;
            std::this_thread::sleep_for(50ms);
        }
        return ready;
    }

    Result Run(Mode mode, Clock::duration length, double pacedRate = kPacedRate) {
        OnAll([](Stats& s) { s = Stats(); });
        auto start = Clock::now() + 50ms;
        auto end = start + length;
        auto every = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(connections_ / pacedRate));
        for (std::size_t i = 0; i < conns_.size(); ++i) {
            auto c = conns_[i];
            // Spread the connections' first sends over one period, so the schedule is even.
            auto offset = every * static_cast<long long>(i) / static_cast<long long>(conns_.size());
            asio::post(*io_[i % loadThreads], [c, mode, start, end, every, offset] {
                if (mode == Mode::Paced)
                    c->StartPaced(start + offset, every, end);
                else
                    c->StartSaturated(end);
            });
        }
        std::this_thread::sleep_until(end + 300ms);  // the last replies
        // A server that fell behind still owes replies; they count, up to a limit.
        for (int i = 0; i < 100 && InFlight() > 0; ++i) std::this_thread::sleep_for(100ms);
        Result r;
        std::vector<std::uint32_t> all, late, turn;
        OnAll([&](Stats& s) {
            all.insert(all.end(), s.micros.begin(), s.micros.end());
            late.insert(late.end(), s.lateMicros.begin(), s.lateMicros.end());
            turn.insert(turn.end(), s.turnMicros.begin(), s.turnMicros.end());
            r.answered += s.answered;
            r.sent += s.sent;
            r.failed += s.failed;
        });
        OnAll([](Stats&) {});
        for (auto& c : conns_) r.connections += c->ready && !c->broken;
        auto pick = [](std::vector<std::uint32_t>& v, double q) {
            std::sort(v.begin(), v.end());
            return v.empty() ? 0.0
                             : v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))] / 1000.0;
        };
        r.p50 = pick(all, 0.5);
        r.p99 = pick(all, 0.99);
        r.max = pick(all, 1.0);
        r.lateP99 = pick(late, 0.99);
        r.lateMax = pick(late, 1.0);
        r.turnP99 = pick(turn, 0.99);
        r.turnMax = pick(turn, 1.0);
        r.rate = static_cast<double>(r.answered) / std::chrono::duration<double>(length).count();
        // Leave the connections quiet for the next phase.
        for (std::size_t i = 0; i < conns_.size(); ++i) {
            auto c = conns_[i];
            asio::post(*io_[i % loadThreads], [c] {
                c->mode = Mode::Idle;
                c->timer.cancel();
                c->inflight.clear();
            });
        }
        std::this_thread::sleep_for(200ms);
        return r;
    }

    // Closes every connection at once.
    void CloseAll() {
        for (std::size_t i = 0; i < conns_.size(); ++i) {
            auto c = conns_[i];
            asio::post(*io_[i % loadThreads], [c] {
                c->broken = true;
                std::error_code ignored;
                c->socket.close(ignored);
            });
        }
    }

  private:
    std::size_t InFlight() {
        std::atomic<std::size_t> n{0};
        for (int t = 0; t < loadThreads; ++t) {
            std::promise<void> done;
            asio::post(*io_[t], [&, t] {
                for (std::size_t i = static_cast<std::size_t>(t); i < conns_.size(); i += loadThreads)
                    n += conns_[i]->broken ? 0 : conns_[i]->inflight.size();
                done.set_value();
            });
            done.get_future().wait();
        }
        return n;
    }

    template <typename F>
    void OnAll(F f) {
        for (int t = 0; t < loadThreads; ++t) {
            std::promise<void> done;
            asio::post(*io_[t], [&, t] {
                f(*stats_[t]);
                done.set_value();
            });
            done.get_future().wait();
        }
    }

    int connections_;
    std::vector<tcp::endpoint> servers_;
    // Declared before the connections, so it is destroyed after that vector; sockets and timers
    // must not outlive their context.
    std::vector<std::unique_ptr<asio::io_context>> io_;
    std::vector<std::unique_ptr<Stats>> stats_;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards_;
    std::vector<std::thread> threads_;
    std::vector<std::shared_ptr<Conn>> conns_;
};

void Print(const char* who, const char* phase, const Result& r) {
    std::printf(
        "%-8s %-10s conns %4d  rate %9.0f req/s  p50 %6.3f ms  p99 %7.3f ms  max %8.3f ms  answered "
        "%llu/%llu  non-200 %llu  (load %s)\n",
        who, phase, r.connections, r.rate, r.p50, r.p99, r.max, static_cast<unsigned long long>(r.answered),
        static_cast<unsigned long long>(r.sent), static_cast<unsigned long long>(r.failed), LoadAverage().c_str());
    std::printf(
        "%-8s %-10s   load side sent late: p99 %7.3f ms  max %8.3f ms;  send to reply: p99 %7.3f ms  max "
        "%8.3f ms\n",
        who, phase, r.lateP99, r.lateMax, r.turnP99, r.turnMax);
}

// CPU time spent by the deployment's parts, read from /proc: the server processes, PostgreSQL
// (its postmaster and every backend) and Redis. Under a busy machine the rates say more about the
// neighbours than about the server; the CPU each request costs says what it needs.
class CpuWatch {
  public:
    // `mark`: what the servers' command lines carry (the Redis address, or the SQLite file);
    // `postgresPort`: 0 when there is none.
    CpuWatch(std::string mark, int postgresPort) : redis_(std::move(mark)), postgresPort_(postgresPort) {}
    struct Use {
        double servers = 0, postgres = 0, redis = 0;  // seconds
    };
    Use Now() const {
        struct Proc {
            int ppid = 0;
            double seconds = 0;
            std::string cmdline;
        };
        std::unordered_map<int, Proc> procs;
        const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
        std::error_code ec;
        for (auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            auto name = entry.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            Proc p;
            if (FILE* f = std::fopen((entry.path() / "stat").c_str(), "r")) {
                char buf[1024] = {};
                std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
                std::fclose(f);
                std::string stat(buf, n);
                auto close = stat.rfind(')');
                if (close == std::string::npos) continue;
                // After the name: state, ppid, then utime and stime as the 12th and 13th fields.
                std::vector<std::string> fields;
                std::size_t at = close + 2;
                while (at < stat.size() && fields.size() < 15) {
                    auto end = stat.find(' ', at);
                    fields.push_back(stat.substr(at, end - at));
                    if (end == std::string::npos) break;
                    at = end + 1;
                }
                if (fields.size() < 13) continue;
                p.ppid = std::atoi(fields[1].c_str());
                p.seconds = (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / tick;
            }
            if (FILE* f = std::fopen((entry.path() / "cmdline").c_str(), "r")) {
                char buf[1024] = {};
                std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
                std::fclose(f);
                for (std::size_t i = 0; i < n; ++i)
                    if (buf[i] == 0) buf[i] = ' ';
                p.cmdline.assign(buf, n);
            }
            procs[std::atoi(name.c_str())] = std::move(p);
        }
        Use use;
        int postmaster = -1;
        const std::string pgMark = "-p " + std::to_string(postgresPort_) + " ";
        for (auto& [pid, p] : procs) {
            bool server = p.cmdline.find("quillast-server") != std::string::npos;
            if (server && p.cmdline.find(redis_) != std::string::npos)
                use.servers += p.seconds;
            else if (!server && p.cmdline.find("redis-server") != std::string::npos &&
                     p.cmdline.find(redis_) != std::string::npos)
                use.redis += p.seconds;
            else if (postgresPort_ && p.cmdline.find("postgres") != std::string::npos &&
                     p.cmdline.find(pgMark) != std::string::npos)
                postmaster = pid;
        }
        for (auto& [pid, p] : procs)
            if (pid == postmaster || p.ppid == postmaster) use.postgres += p.seconds;
        return use;
    }

  private:
    std::string redis_;
    int postgresPort_;
};

}  // namespace

namespace {

// Stays all zero when no connection became ready, so check a rate before dividing by it.
struct Phases {
    Result paced, saturated;
};

// Runs one deployment's phases and prints them. A server that cannot keep the paced rate is
// still working off its queue when the next phase would start, so that one runs saturated first.
Phases Measure(const std::string& who, const std::vector<std::uint16_t>& ports, int connections,
               bool saturatedFirst = false, const CpuWatch* cpu = nullptr) {
    Load load(ports, connections);
    int ready = load.WaitReady(std::chrono::seconds(60));
    std::printf("%-22s connections ready: %d of %d\n", who.c_str(), ready, connections);
    if (ready == 0) return {};
    Phases p;
    if (saturatedFirst) {
        p.saturated = load.Run(Mode::Saturated, kSaturatedTime);
        Print(who.c_str(), "saturated", p.saturated);
    }
    p.paced = load.Run(Mode::Paced, kPacedTime);
    Print(who.c_str(), "paced", p.paced);
    if (!saturatedFirst) {
        auto before = cpu ? cpu->Now() : CpuWatch::Use{};
        const double loadBefore = OwnCpuSeconds();
        p.saturated = load.Run(Mode::Saturated, kSaturatedTime);
        // The phase's own time and its tail (the last replies, the quiet after), as Run spends it.
        const double loadSeconds = OwnCpuSeconds() - loadBefore;
        Print(who.c_str(), "saturated", p.saturated);
        if (cpu && p.saturated.answered > 0) {
            auto after = cpu->Now();
            auto per = [&](double a, double b) { return (a - b) * 1e6 / static_cast<double>(p.saturated.answered); };
            std::printf("%s saturated  CPU per request: servers %.1f us, PostgreSQL %.1f us, Redis %.1f us, load side "
                        "%.1f us (its %d threads %.0f%% busy)\n",
                        who.c_str(), per(after.servers, before.servers), per(after.postgres, before.postgres),
                        per(after.redis, before.redis), per(loadSeconds, 0), loadThreads,
                        100 * loadSeconds / (std::chrono::duration<double>(kSaturatedTime).count() * loadThreads));
        }
    }
    return p;
}

// Four network threads, or as many as each process has CPUs of its own.
std::vector<std::string> BenchOptions() {
    return {"--inserts-per-connection", "1000",     "--inserts-per-address", "1000000",
            "--threads",                std::to_string(cpusPerServer > 0 ? cpusPerServer : 4)};
}

// Prints the lines of a log that carry `mark`, and empties the log.
void PrintLines(const std::string& log, const char* mark) {
    if (FILE* f = std::fopen(log.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, f))
            if (std::strstr(line, mark)) std::printf("  %s", line);
        std::fclose(f);
    }
    std::filesystem::remove(log);
}

// The port in a URL's "host:port/".
int PortOf(const std::string& url) {
    auto slash = url.rfind('/');
    auto colon = url.rfind(':', slash);
    return colon == std::string::npos ? 0 : std::atoi(url.c_str() + colon + 1);
}

// The figures are for durable answers only: each group's commit waits for the disk.
void PrintDurability(const std::string& url) {
    PGconn* db = PQconnectdb(url.c_str());
    std::string settings;
    for (const char* name : {"fsync", "synchronous_commit"}) {
        PGresult* r = PQstatus(db) == CONNECTION_OK ? PQexec(db, (std::string("SHOW ") + name).c_str()) : nullptr;
        settings += std::string(settings.empty() ? "" : ", ") + name + " " +
                    (PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : "unknown");
        PQclear(r);
    }
    PQfinish(db);
    std::printf("PostgreSQL: %s (an answer waits for its commit to reach the disk)\n", settings.c_str());
}

// One million records: what a player's rank and the top ten cost, in memory (one process) and in
// Redis (many).
void RankCost(const std::string& redisAddress) {
    constexpr int kRecords = 1'000'000;
    std::vector<server::StoredRecord> all(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        all[i].record.id = i + 1;
        all[i].record.braveId = "player" + std::to_string(i);
        // 7919 and 5000 share no factor, so each level from 0 to 4999 occurs 200 times, in
        // scattered order: record 1 gets 2919, record 2 gets 838. The product exceeds 32 bits,
        // hence the cast.
        all[i].record.histroyLevel = (static_cast<std::int64_t>(i) * 7919) % 5000;
        all[i].reachedSeq = i + 1;
    }
    // Times the whole loop and divides by n, so the result is a mean and includes the call through
    // std::function.
    auto timeIt = [](const char* what, int n, const std::function<void(int)>& f) {
        auto t0 = Clock::now();
        for (int i = 0; i < n; ++i) f(i);
        double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / n;
        std::printf("rank cost at 1,000,000 records: %-34s %8.2f us per query\n", what, us);
    };
    {
        server::RecordCache cache(all);
        std::vector<server::PublicRow> rows;
        // The stride shares no factor with the record count, so the 100,000 queries ask for
        // different ids, far apart: i = 10 asks for 47,291. The +1 is there because ids begin at
        // 1.
        timeIt("one process, own rank", 100000,
               [&](int i) { cache.Ranked((static_cast<std::int64_t>(i) * 104729) % kRecords + 1); });
        timeIt("one process, top ten", 100000, [&](int) { cache.CopyTop(10, rows); });
    }
    if (redisAddress.empty()) return;
    server::Redis redis(*server::ParseRedisAddress(redisAddress));
    // Empties the whole Redis server, including the ranks the load runs left there. Pass only the
    // address of a server started for this benchmark.
    redis.Command({"FLUSHALL"});
    std::vector<std::vector<std::string>> commands;
    for (auto& s : all) {
        server::RankEntry e{s.record.id, s.record.braveId, s.record.histroyLevel, 0, s.reachedSeq, 1};
        commands.push_back(server::ranking::SetCommand(e));
        // One million records make exactly 100 batches, so none is left after the loop. With a
        // kRecords that is not a multiple of 10,000, the last part batch would need sending as
        // well.
        if (commands.size() == 10000) {
            redis.Pipeline(commands);
            commands.clear();
        }
    }
    // Fewer runs than in memory, because each query waits for a network round trip.
    timeIt("Redis, own rank (one round trip)", 20000,
           [&](int i) { server::ranking::Ranked(redis, (static_cast<std::int64_t>(i) * 104729) % kRecords + 1); });
    timeIt("Redis, top ten (one round trip)", 20000, [&](int) { server::ranking::Top(redis, 10); });
}

// The largest size a file reaches while it is watched.
class FileWatch {
  public:
    explicit FileWatch(std::string path) : path_(std::move(path)) {
        thread_ = std::thread([this] {
            while (!stop_) {
                std::error_code ec;
                auto size = std::filesystem::file_size(path_, ec);
                if (!ec && size > peak_) peak_ = size;
                std::this_thread::sleep_for(20ms);
            }
        });
    }
    ~FileWatch() {
        stop_ = true;
        thread_.join();
    }
    std::uintmax_t Peak() const { return peak_; }
    std::uintmax_t Now() const {
        std::error_code ec;
        auto size = std::filesystem::file_size(path_, ec);
        return ec ? 0 : size;
    }

  private:
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uintmax_t> peak_{0};
    std::thread thread_;
};

// 10,000 logged-in players leave at once; one more client asks the server's time all along.
void Leavers(const char* who, const std::vector<std::string>& options, const std::string& log) {
    constexpr int kLeavers = 10000;
    processes::GameServerProcess server;
    if (!StartPinned(server, 0, options, log)) {
        std::printf("leavers: quillast-server did not start (see %s)\n", log.c_str());
        return;
    }
    Load load({server.Port()}, kLeavers, /*enterOnly=*/true);
    int ready = load.WaitReady(std::chrono::seconds(60));
    std::printf("leavers, %-14s logged in: %d of %d\n", who, ready, kLeavers);
    auto probe = rawpeer::RawConnection::Dial(server.Port());
    if (!probe.Ok() || !probe.Handshake()) {
        std::printf("leavers: the probe could not connect\n");
        return;
    }
    std::vector<double> before, after;
    std::atomic<bool> closed{false};
    std::thread asker([&] {
        std::uint32_t id = 1;
        auto end = Clock::now() + 4s;
        while (Clock::now() < end) {
            auto t0 = Clock::now();
            if (!probe.SendRequest(id++, "user.userHandler.getServerTime", Json::object()) ||
                !probe.ReadReply(5000ms))
                break;
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            (closed ? after : before).push_back(ms);
            std::this_thread::sleep_until(t0 + 1ms);
        }
    });
    std::this_thread::sleep_for(1s);
    closed = true;
    load.CloseAll();
    asker.join();
    auto show = [who](const char* when, std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        if (v.empty()) return std::printf("leavers, %-14s %s: no replies\n", who, when), void();
        std::printf("leavers, %-14s %s: %zu requests  p50 %7.3f ms  p99 %8.3f ms  max %8.3f ms\n", who,
                    when, v.size(), v[v.size() / 2],
                    v[static_cast<std::size_t>(0.99 * static_cast<double>(v.size() - 1))], v.back());
    };
    show("before they leave", before);
    show("as they leave", after);
    server.Kill(SIGTERM);
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Ten thousand connections need ten thousand descriptors here and in each server.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 65536);
    setrlimit(RLIMIT_NOFILE, &files);
    const bool quick = std::getenv("QUILLAST_BENCH_QUICK") != nullptr;
    std::vector<int> sizes = {1000};
    if (!quick && files.rlim_cur >= 11000) sizes.push_back(10000);
    if (!quick && files.rlim_cur < 11000) std::printf("10,000 connections: skipped (descriptor limit %llu)\n",
                                                      static_cast<unsigned long long>(files.rlim_cur));
    processes::TempFolder dir("quillast-bench");
    const std::string only = std::getenv("QUILLAST_BENCH_ONLY") ? std::getenv("QUILLAST_BENCH_ONLY") : "";
    std::printf("load average at the start: %s\n", LoadAverage().c_str());
    SplitCpus();
    if (const char* threads = std::getenv("QUILLAST_BENCH_LOAD_THREADS")) loadThreads = std::max(1, std::atoi(threads));
    std::printf("%d load threads\n", loadThreads);

    if (only == "leavers") {
        processes::Postgres pg;
        processes::RedisServer redis;
        std::string why;
        if (files.rlim_cur < 11000) {
            std::printf("leavers: skipped (descriptor limit %llu)\n",
                        static_cast<unsigned long long>(files.rlim_cur));
        } else if (!pg.Start(why) || !redis.Start(why)) {
            std::printf("leavers: skipped (%s)\n", why.c_str());
        } else {
            auto options = BenchOptions();
            options.insert(options.end(), {"--db", pg.Url(), "--redis", redis.Address()});
            Leavers("pg+redis x1", options, dir.File("leavers.log"));
        }
        // The same on SQLite, where the names are the process's own: what closing costs by itself.
        auto options = BenchOptions();
        options.insert(options.end(), {"--db", dir.File("leavers.db")});
        if (files.rlim_cur >= 11000) Leavers("sqlite x1", options, dir.File("leavers.log"));
        return 0;
    }

    Phases budget;
    for (int conns : only == "shared" ? std::vector<int>() : sizes) {
        processes::GameServerProcess server;
        auto options = BenchOptions();
        auto db = dir.File("server-" + std::to_string(conns) + ".db");
        options.insert(options.end(), {"--db", db});
        if (!StartPinned(server, 0, options, dir.File("sqlite.log"))) {
            std::printf("quillast-server did not start\n");
            return 1;
        }
        Phases r;
        {
            FileWatch wal(db + "-wal");
            CpuWatch cpu(db, 0);
            r = Measure("sqlite x1, " + std::to_string(conns), {server.Port()}, conns, false, &cpu);
            std::printf("sqlite x1, %d: write-ahead log at most %.1f MB during the phases, %.1f MB after\n",
                        conns, static_cast<double>(wal.Peak()) / 1e6, static_cast<double>(wal.Now()) / 1e6);
        }
        if (conns == 1000) budget = r;
        server.Kill(SIGTERM);
    }
    const auto& b = budget.paced;
    bool budgetOk = b.rate >= 0.98 * kPacedRate && b.p99 <= 2.0 && b.failed == 0 && b.connections == 1000;
    if (only != "shared")
        std::printf("budget, one process on SQLite (>= 50000 req/s at p99 <= 2 ms, 1,000 connections): %s%s\n",
                    budgetOk ? "met" : "NOT met",
                    cpusPerServer > 0 ? (" on " + std::to_string(cpusPerServer) + " CPU(s) of its own").c_str() : "");
    if (only == "sqlite") return 0;
    // Saturated rates on PostgreSQL and Redis by processes and connections, for the ratios.
    std::map<std::pair<int, int>, double> shared;

    std::string redisAddress;
    {
        processes::Postgres pg;
        processes::RedisServer redis;
        std::string why;
        if (!pg.Start(why) || !redis.Start(why)) {
            std::printf("PostgreSQL and Redis: skipped (%s)\n", why.c_str());
        } else {
            PrintDurability(pg.Url());
            for (int procs : {1, 2, 4}) {
                for (int conns : sizes) {
                    std::vector<std::unique_ptr<processes::GameServerProcess>> servers;
                    std::vector<std::uint16_t> ports;
                    auto options = BenchOptions();
                    options.insert(options.end(), {"--db", pg.Url(), "--redis", redis.Address()});
                    for (int i = 0; i < procs; ++i) {
                        servers.push_back(std::make_unique<processes::GameServerProcess>());
                        if (!StartPinned(*servers.back(), static_cast<std::size_t>(i), options,
                                         dir.File("shared.log"))) {
                            std::printf("quillast-server on PostgreSQL did not start (see %s)\n",
                                        dir.File("shared.log").c_str());
                            return 1;
                        }
                        ports.push_back(servers.back()->Port());
                    }
                    CpuWatch cpu(redis.Address(), PortOf(pg.Url()));
                    auto p = Measure("pg+redis x" + std::to_string(procs) + ", " + std::to_string(conns), ports,
                                     conns, false, &cpu);
                    shared[{procs, conns}] = p.saturated.rate;
                    // One signal each: a second one ends a server at once, before it prints its
                    // writer's totals.
                    for (auto& s : servers) s->StopWithin(SIGTERM, 10s);
                    PrintLines(dir.File("shared.log"), " groups ");
                }
            }
            for (int conns : sizes)
                if (shared[{1, conns}] > 0)
                    std::printf("saturated rate at %d, PostgreSQL and Redis: two processes %.2fx one, four %.2fx\n",
                                conns, shared[{2, conns}] / shared[{1, conns}], shared[{4, conns}] / shared[{1, conns}]);
            if (sizes.size() > 1 && only != "shared") {
                auto options = BenchOptions();
                options.insert(options.end(), {"--db", pg.Url(), "--redis", redis.Address()});
                Leavers("pg+redis x1", options, dir.File("leavers.log"));
            }
            if (only != "shared") RankCost(redis.Address());
            redisAddress = redis.Address();
        }
        if (redisAddress.empty() && only != "shared") RankCost("");
    }
    if (only == "shared") return 0;

    if (std::getenv("QUILLAST_BENCH_NO_PEER")) {
        std::printf("stock Pomelo: skipped (QUILLAST_BENCH_NO_PEER is set)\n");
        return 0;
    }
    if (auto why = peer::Install()) {
        std::printf("stock Pomelo: skipped (%s)\n", why->c_str());
        return 0;
    }
    peer::PeerProcess peerServer;
    std::string reason;
    if (!peerServer.Start(reason)) {
        std::printf("stock Pomelo: skipped (%s)\n", reason.c_str());
        return 0;
    }
    std::this_thread::sleep_for(3s);  // its backend comes up after the connector
    auto pomelo = Measure("stock pomelo, 1000", {peerServer.Port()}, 1000, /*saturatedFirst=*/true);
    if (pomelo.saturated.rate > 0) {
        std::printf("saturated rate at 1,000, one process on SQLite / stock Pomelo: %.1fx\n",
                    budget.saturated.rate / pomelo.saturated.rate);
        for (int procs : {1, 2, 4})
            if (shared[{procs, 1000}] > 0)
                std::printf("saturated rate at 1,000, %d on PostgreSQL and Redis / stock Pomelo: %.1fx\n", procs,
                            shared[{procs, 1000}] / pomelo.saturated.rate);
    }
    std::printf("load average at the end: %s\n", LoadAverage().c_str());
    return 0;
}
