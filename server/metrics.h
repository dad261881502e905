#pragma once

// What an operator watches, in the Prometheus text format: counters and histograms kept by the
// code that sees the events (cheap atomics, no lock on the way), and gauges read when scraped.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

class Counter {
  public:
    void Add(std::uint64_t n = 1) { value_.fetch_add(n, std::memory_order_relaxed); }
    std::uint64_t Value() const { return value_.load(std::memory_order_relaxed); }

  private:
    std::atomic<std::uint64_t> value_{0};
};

// Cumulative buckets with fixed upper bounds; the sum is kept in millionths.
class Histogram {
  public:
    explicit Histogram(std::vector<double> bounds);
    void Observe(double v);
    struct Snapshot {
        std::vector<std::uint64_t> cumulative;  // one per bound, then +Inf
        double sum = 0;
        std::uint64_t count = 0;
    };
    Snapshot Read() const;
    const std::vector<double>& Bounds() const { return bounds_; }

  private:
    std::vector<double> bounds_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> counts_;  // per bucket, not cumulative
    std::atomic<std::uint64_t> sumMicros_{0};
};

using Labels = std::vector<std::pair<std::string, std::string>>;

// The requests of one route: how many by answer code, and how long they took.
struct RouteMetrics {
    explicit RouteMetrics(std::string r);
    std::string route;
    Counter ok, failed;  // answered 200, answered anything else
    Histogram seconds;
};

// Every series the server keeps, one per process (the counters are process-wide, like the
// process they count); gauges are added by whoever owns what they read, and removed with it.
class ServerMetrics {
  public:
    ServerMetrics();

    // The game's routes each have their own; anything else counts as "other".
    RouteMetrics& ForRoute(std::string_view route);

    Counter insertsRefused;     // past the insert limits
    Counter levelRisesRefused;  // past the level-rise bound
    Histogram commitSeconds;    // one group of writes, from its start to its last answer
    Histogram groupSize;        // writes in one group
    Counter commitFailures;     // groups answered "server error"
    Counter postgresErrors, postgresReconnects;
    Counter redisErrors, redisReconnects;

    // A value read at each scrape. `kind` is "gauge" or "counter". The returned id removes it.
    std::uint64_t AddReading(std::string name, std::string help, std::string kind, Labels labels,
                             std::function<double()> read);
    void RemoveReading(std::uint64_t id);

    std::string Render() const;

  private:
    std::vector<std::unique_ptr<RouteMetrics>> routes_;  // fixed after construction
    struct Reading {
        std::uint64_t id;
        std::string name, help, kind;
        Labels labels;
        std::function<double()> read;
    };
    mutable std::mutex mutex_;
    std::vector<Reading> readings_;
    std::uint64_t nextId_ = 1;
};

ServerMetrics& Metrics();

// A writer's group of writes: how long it took and how many it held.
void ObserveCommit(std::chrono::steady_clock::duration took, std::size_t writes);

// Removes its readings when it goes: for readings of an object that does not live as long as
// the process.
class Readings {
  public:
    Readings() = default;
    ~Readings();
    Readings(const Readings&) = delete;
    Readings& operator=(const Readings&) = delete;
    void Add(std::string name, std::string help, std::string kind, Labels labels,
             std::function<double()> read);

  private:
    std::vector<std::uint64_t> ids_;
};

// A sample's value as the text format writes it.
std::string MetricValue(double v);

}  // namespace server
