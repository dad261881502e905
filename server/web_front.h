#pragma once

// The web listener: one HTTP port that serves the web build's files and upgrades /ws to a
// WebSocket carrying the Pomelo protocol, so a page from that port reaches the same game server.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pomelo/server.h"
#include "server/http_server.h"

namespace server {

inline constexpr std::string_view kWebSocketPath = "/ws";

struct WebOptions {
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;
    std::string root;  // empty: no files, the WebSocket only
    // Pages from these origins ("https://example.org", or "*" for any) may open the WebSocket,
    // besides pages served from the port itself.
    std::vector<std::string> origins;
    bool crossOriginIsolation = false;
    int maxConnectionsPerAddress = 64;
    std::chrono::milliseconds requestTimeout{10000};
    std::chrono::milliseconds writeTimeout{30000};
};

// Whether a page from `origin` may open the WebSocket of a request sent to `host`. A request
// without an Origin comes from no browser page and is let through: the Pomelo handshake and the
// limits behind it are the same for everyone.
bool OriginAllowed(std::string_view origin, std::string_view host, const std::vector<std::string>& allowed);

// The answer to a request at the WebSocket path: 101 with the accept key, or the refusal.
http::Response AnswerUpgrade(const http::Request& request, const std::vector<std::string>& allowedOrigins);

class WebFront {
  public:
    // Throws when the root is not a folder.
    WebFront(WebOptions options, pomelo::Server& transport);
    void Start();
    void Stop();
    std::uint16_t Port() const { return http_.Port(); }
    http::Server& Http() { return http_; }

  private:
    WebOptions options_;
    http::Server http_;
};

}  // namespace server
