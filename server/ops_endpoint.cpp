/*
 * Answers the operator's HTTP requests and registers the gauges that are scraped there. A single
 * handler picks the answer by exact path: metrics are rendered anew for each request, which calls
 * the registered readings at that moment, while readiness asks the stop flag and then the
 * service's callback. The two free functions add readings whose lifetime the caller's Readings
 * object controls.
 */
#include "server/ops_endpoint.h"

#include <filesystem>

namespace server {

namespace {

http::ServerOptions Options(std::string address, std::uint16_t port) {
    http::ServerOptions o;
    o.address = std::move(address);
    o.port = port;
    o.threads = 1;
    return o;
}

}  // namespace

OpsEndpoint::OpsEndpoint(std::string address, std::uint16_t port, std::function<std::string()> unready)
    : http_(Options(std::move(address), port)), unready_(std::move(unready)) {
    // Registered before Start, so unready_ is already set when the first request arrives.
    http_.Route("/", [this](const http::Request& r) { return Answer(r); });
}

http::Response OpsEndpoint::Answer(const http::Request& request) {
    // Checked before the path, so a POST to an unknown path gets 405 and not 404.
    if (request.method != "GET" && request.method != "HEAD") {
        auto r = http::Response::Text(405, "method not allowed");
        r.Set("Allow", "GET, HEAD");
        return r;
    }
    http::Response r;
    if (request.path == "/metrics") {
        r.body = Metrics().Render();
        r.Set("Content-Type", "text/plain; version=0.0.4; charset=utf-8");
    } else if (request.path == "/healthz") {
        // Looks at neither the stop flag nor unready_, so it stays 200 while the server drains.
        r = http::Response::Text(200, "ok");
    } else if (request.path == "/readyz") {
        // Once stopping, the callback is not asked. An empty reason means ready, as does having no
        // callback; otherwise the reason becomes the body of the 503.
        std::string why = stopping_ ? "stopping" : unready_ ? unready_() : std::string();
        r = why.empty() ? http::Response::Text(200, "ready") : http::Response::Text(503, why);
    } else {
        return http::Response::Text(404, "not found");
    }
    // A stored answer could show an old readiness or old counts.
    r.Set("Cache-Control", "no-store");
    return r;
}

// The pointer to member picks the field, and each reading calls Stats() itself, so values in one
// scrape may be from slightly different moments. The transport is held by reference and must
// outlive the last scrape.
void AddTransportReadings(Readings& readings, const pomelo::Server& transport) {
    using Read = std::uint64_t pomelo::TransportStats::*;
    auto add = [&](const char* name, const char* help, const char* kind, Labels labels, Read field) {
        readings.Add(name, help, kind, std::move(labels),
                     [&transport, field] { return static_cast<double>(transport.Stats().*field); });
    };
    add("quillast_connections_open", "Player connections now open (TCP and WebSocket).", "gauge", {},
        &pomelo::TransportStats::open);
    add("quillast_connections_accepted_total", "Player connections taken.", "counter", {},
        &pomelo::TransportStats::accepted);
    add("quillast_handshakes_total", "Pomelo handshakes finished.", "counter", {},
        &pomelo::TransportStats::handshakes);
    add("quillast_handshakes_failed_total", "Handshakes refused or never finished.", "counter", {},
        &pomelo::TransportStats::handshakeFailures);
    // Four readings share this name and differ by label, so Render puts them under one header.
    const char* kicks = "quillast_kicks_total";
    const char* kicksHelp = "Clients kicked, by why.";
    add(kicks, kicksHelp, "counter", {{"reason", "too_many_connections"}},
        &pomelo::TransportStats::kickedTooMany);
    add(kicks, kicksHelp, "counter", {{"reason", "not_reading"}}, &pomelo::TransportStats::kickedNotReading);
    add(kicks, kicksHelp, "counter", {{"reason", "stopping"}}, &pomelo::TransportStats::kickedStopping);
    add(kicks, kicksHelp, "counter", {{"reason", "other"}}, &pomelo::TransportStats::kickedOther);
    add("quillast_send_queue_dropped_bytes_total", "Unsent bytes dropped with clients that did not read.",
        "counter", {}, &pomelo::TransportStats::droppedBytes);
}

// SQLite names the log after the database, so "game.db" is measured at "game.db-wal". The
// error_code form does not throw: a file that is missing or cannot be read counts as 0.
void AddWalReading(Readings& readings, const std::string& databasePath) {
    readings.Add("quillast_sqlite_wal_bytes", "Size of the SQLite write-ahead log.", "gauge", {},
                 [wal = databasePath + "-wal"] {
                     std::error_code ec;
                     auto n = std::filesystem::file_size(wal, ec);
                     return ec ? 0.0 : static_cast<double>(n);
                 });
}

}  // namespace server
