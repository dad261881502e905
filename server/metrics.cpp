/*
 * Counts what happens in the process and turns the counts into Prometheus text. Code that sees an
 * event adds to a counter or histogram through relaxed atomics, without a lock; Render then reads
 * them family by family. Gauges work the other way round: their owners register a callback through
 * Readings, and Render calls it at each scrape. Metrics() hands out the one shared instance, whose
 * mutex guards the list of callbacks and not the counters.
 */
#include "server/metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "wire/wire.h"

namespace server {

namespace {

// Request times: from a tenth of a millisecond to ten seconds.
const std::vector<double> kLatencyBounds = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                            0.05,   0.1,     0.25,   0.5,   1,      2.5,   5,    10};
// A group of 3 writes falls in the bucket bounded by 4; one of 5000 is past the last bound and
// shows up under +Inf alone.
const std::vector<double> kGroupBounds = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 4096};

// A backslash, quote or newline left as it is would end the label value or the sample line early,
// so a"b goes out as a\"b.
std::string Escaped(std::string_view v) {
    std::string out;
    for (char c : v) {
        if (c == '\\' || c == '"') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Without labels the result is empty rather than "{}", so the sample is a bare name. The extra
// pair goes last and is not escaped: callers pass "le" with a formatted bound, giving for example
// {route="other",le="0.005"}.
std::string LabelText(const Labels& labels, std::string_view extraName = {},
                      std::string_view extraValue = {}) {
    if (labels.empty() && extraName.empty()) return {};
    std::string out = "{";
    bool first = true;
    for (auto& [k, v] : labels) {
        if (!first) out.push_back(',');
        first = false;
        out += k + "=\"" + Escaped(v) + "\"";
    }
    if (!extraName.empty()) {
        if (!first) out.push_back(',');
        out += std::string(extraName) + "=\"" + std::string(extraValue) + "\"";
    }
    out.push_back('}');
    return out;
}

// The header of a family must come once, before its samples. The help text is written unescaped,
// so it has to be a single line.
void Family(std::string& out, const std::string& name, const std::string& help, const char* kind) {
    out += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + kind + "\n";
}

void Sample(std::string& out, const std::string& name, const std::string& labels, double v) {
    out += name + labels + " " + MetricValue(v) + "\n";
}

// One snapshot serves all the lines, so the buckets and the count agree with each other. It holds
// one entry more than Bounds(), and that last one is the +Inf bucket.
void HistogramSamples(std::string& out, const std::string& name, const Labels& labels, const Histogram& h) {
    auto s = h.Read();
    for (std::size_t i = 0; i < h.Bounds().size(); ++i)
        Sample(out, name + "_bucket", LabelText(labels, "le", MetricValue(h.Bounds()[i])),
               static_cast<double>(s.cumulative[i]));
    Sample(out, name + "_bucket", LabelText(labels, "le", "+Inf"), static_cast<double>(s.cumulative.back()));
    Sample(out, name + "_sum", LabelText(labels), s.sum);
    Sample(out, name + "_count", LabelText(labels), static_cast<double>(s.count));
}

}  // namespace

// NaN and the infinities are handled first because printf spells them differently from the text
// format. Whole numbers below 1e15 are printed in full, so 1024 gives "1024"; the rest gets nine
// significant digits, so 0.00025 stays "0.00025" and 2.5e15 becomes "2.5e+15".
std::string MetricValue(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    char buf[64];
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// The bounds must be in ascending order, since Observe searches them by halves. The extra slot
// takes values above the last bound.
Histogram::Histogram(std::vector<double> bounds)
    : bounds_(std::move(bounds)), counts_(new std::atomic<std::uint64_t>[bounds_.size() + 1]) {
    for (std::size_t i = 0; i <= bounds_.size(); ++i) counts_[i] = 0;
}

// lower_bound finds the first bound not below v, which makes bounds inclusive as "le" requires:
// with the latency bounds, 0.005 counts under 0.005, 0.006 under 0.01, and 12 in the extra slot.
void Histogram::Observe(double v) {
    auto at = std::lower_bound(bounds_.begin(), bounds_.end(), v) - bounds_.begin();
    counts_[static_cast<std::size_t>(at)].fetch_add(1, std::memory_order_relaxed);
    // Adding 0.5 rounds to the nearest millionth, so 0.0025 adds 2500. Zero and negative values
    // are counted in a bucket but leave the sum alone, as a negative double cannot be converted to
    // an unsigned integer.
    if (v > 0) sumMicros_.fetch_add(static_cast<std::uint64_t>(v * 1e6 + 0.5), std::memory_order_relaxed);
}

// Slots holding 3, 0 and 2 come out as 3, 3 and 5. The count is that last total and not a counter
// of its own, so it matches the +Inf bucket even while other threads observe.
Histogram::Snapshot Histogram::Read() const {
    Snapshot s;
    std::uint64_t running = 0;
    for (std::size_t i = 0; i <= bounds_.size(); ++i) {
        running += counts_[i].load(std::memory_order_relaxed);
        s.cumulative.push_back(running);
    }
    s.count = running;
    s.sum = static_cast<double>(sumMicros_.load(std::memory_order_relaxed)) / 1e6;
    return s;
}

RouteMetrics::RouteMetrics(std::string r) : route(std::move(r)), seconds(kLatencyBounds) {}

ServerMetrics::ServerMetrics() : commitSeconds(kLatencyBounds), groupSize(kGroupBounds) {
    for (const char* r : wire::kRequestRoutes) routes_.push_back(std::make_unique<RouteMetrics>(r));
    // Must stay last: ForRoute falls back to the final entry.
    routes_.push_back(std::make_unique<RouteMetrics>("other"));
}

// Scans without a lock, which holds because the list does not change after construction. Unknown
// names share one entry, so they cannot add new series.
RouteMetrics& ServerMetrics::ForRoute(std::string_view route) {
    for (auto& r : routes_)
        if (r->route == route) return *r;
    return *routes_.back();
}

std::uint64_t ServerMetrics::AddReading(std::string name, std::string help, std::string kind, Labels labels,
                                        std::function<double()> read) {
    std::lock_guard lock(mutex_);
    auto id = nextId_++;
    readings_.push_back(
        {id, std::move(name), std::move(help), std::move(kind), std::move(labels), std::move(read)});
    return id;
}

// Render holds the same mutex while it runs the callbacks, so once this returns the removed
// callback is not running and will not be called again. An id that is not in the list removes
// nothing.
void ServerMetrics::RemoveReading(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(readings_, [id](const Reading& r) { return r.id == id; });
}

std::string ServerMetrics::Render() const {
    std::string out;
    const std::string requests = "quillast_requests_total";
    Family(out, requests, "Requests answered, by route and answer code.", "counter");
    for (auto& r : routes_) {
        Sample(out, requests, LabelText({{"route", r->route}, {"code", "200"}}),
               static_cast<double>(r->ok.Value()));
        Sample(out, requests, LabelText({{"route", r->route}, {"code", "500"}}),
               static_cast<double>(r->failed.Value()));
    }
    const std::string latency = "quillast_request_duration_seconds";
    Family(out, latency, "Time from a request's arrival to its answer, by route.", "histogram");
    for (auto& r : routes_) HistogramSamples(out, latency, {{"route", r->route}}, r->seconds);

    struct Plain {
        const char* name;
        const char* help;
        const Counter& c;
    };
    // Each row becomes a family with one unlabelled sample; the row refers to the live counter,
    // which is read when its line is written.
    for (const Plain& p : {
             Plain{"quillast_inserts_refused_total", "New records refused by the insert limits.",
                   insertsRefused},
             Plain{"quillast_level_rises_refused_total", "Updates refused for a level rising too fast.",
                   levelRisesRefused},
             Plain{"quillast_commit_failures_total", "Groups of writes that could not be committed.",
                   commitFailures},
             Plain{"quillast_postgres_errors_total", "PostgreSQL statements or connections that failed.",
                   postgresErrors},
             Plain{"quillast_postgres_reconnects_total", "PostgreSQL connections made again after a failure.",
                   postgresReconnects},
             Plain{"quillast_redis_errors_total", "Redis commands or connections that failed.", redisErrors},
             Plain{"quillast_redis_reconnects_total", "Redis connections made again after a failure.",
                   redisReconnects},
         }) {
        Family(out, p.name, p.help, "counter");
        Sample(out, p.name, "", static_cast<double>(p.c.Value()));
    }
    Family(out, "quillast_commit_duration_seconds",
           "One group of writes, from its start until each is answered.", "histogram");
    HistogramSamples(out, "quillast_commit_duration_seconds", {}, commitSeconds);
    Family(out, "quillast_commit_group_size", "Writes committed together in one group.", "histogram");
    HistogramSamples(out, "quillast_commit_group_size", {}, groupSize);

    // Readings of one name form one family, whatever order they were added in.
    std::lock_guard lock(mutex_);
    // The pointers into readings_ stay valid because the lock keeps it from changing until the
    // text is done.
    std::map<std::string, std::vector<const Reading*>> byName;
    for (auto& r : readings_) byName[r.name].push_back(&r);
    for (auto& [name, list] : byName) {
        // Help and kind are taken from the reading added first, so readings that share a name
        // should agree on both.
        Family(out, name, list.front()->help, list.front()->kind.c_str());
        // Runs under the mutex, so a callback must not add or remove readings: it would wait for
        // the lock its own thread holds.
        for (auto* r : list) Sample(out, name, LabelText(r->labels), r->read());
    }
    return out;
}

// Built on first use, which C++ makes thread-safe. The constructor copies the bounds tables above,
// so the first call must come after this file's globals are initialized, as any call from main
// does.
ServerMetrics& Metrics() {
    static ServerMetrics metrics;
    return metrics;
}

void ObserveCommit(std::chrono::steady_clock::duration took, std::size_t writes) {
    auto& m = Metrics();
    m.commitSeconds.Observe(std::chrono::duration<double>(took).count());
    m.groupSize.Observe(static_cast<double>(writes));
}

// What the callbacks read must live until this has run, unless scraping has ended before.
Readings::~Readings() {
    for (auto id : ids_) Metrics().RemoveReading(id);
}

void Readings::Add(std::string name, std::string help, std::string kind, Labels labels,
                   std::function<double()> read) {
    ids_.push_back(Metrics().AddReading(std::move(name), std::move(help), std::move(kind), std::move(labels),
                                        std::move(read)));
}

}  // namespace server
