#pragma once

// The operator's HTTP address, apart from the players' ports: /metrics in the Prometheus text
// format, /healthz (the process answers) and /readyz (its database and Redis answer, and it is not
// stopping), for a load balancer and a scraper.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "pomelo/server.h"
#include "server/http_server.h"
#include "server/metrics.h"

namespace server {

class OpsEndpoint {
  public:
    // `unready` tells why the service cannot serve now, or nothing when it can.
    OpsEndpoint(std::string address, std::uint16_t port, std::function<std::string()> unready);
    void Start() { http_.Start(); }
    void Stop() { http_.Stop(); }
    std::uint16_t Port() const { return http_.Port(); }
    // From now on /readyz answers 503, so a load balancer sends nobody new.
    void SetStopping() { stopping_ = true; }

  private:
    http::Response Answer(const http::Request& request);
    http::Server http_;
    std::function<std::string()> unready_;
    std::atomic<bool> stopping_{false};
};

// The transport's connections, handshakes and kicks as readings.
void AddTransportReadings(Readings& readings, const pomelo::Server& transport);
// The size of a SQLite database's write-ahead log.
void AddWalReading(Readings& readings, const std::string& databasePath);

}  // namespace server
