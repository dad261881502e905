/*
 * Answers plain file requests and WebSocket upgrades on one HTTP port. AnswerUpgrade decides
 * whether a request may become a WebSocket, OriginAllowed being its last test. After a 101 the
 * socket is handed to the game transport, which the upgrade callback holds by reference, so the
 * transport must outlive the WebFront.
 */
#include "server/web_front.h"

#include "pomelo/websocket.h"
#include "server/static_files.h"

namespace server {

namespace {

http::ServerOptions HttpOptions(const WebOptions& o) {
    http::ServerOptions h;
    h.address = o.address;
    h.port = o.port;
    h.maxConnectionsPerAddress = o.maxConnectionsPerAddress;
    h.requestTimeout = o.requestTimeout;
    h.writeTimeout = o.writeTimeout;
    return h;
}

// Lowers ASCII letters only, so the result does not depend on the locale as tolower would.
std::string Lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// "host:port" without the scheme's default port, lower case.
std::string HostPort(std::string_view hostPort, std::string_view scheme) {
    // With https, "Example.org:443" becomes "example.org", but with http it keeps its port. The
    // size test leaves a bare ":443" as it is instead of making it empty.
    std::string h = Lowered(hostPort);
    std::string_view def = scheme == "https" ? ":443" : ":80";
    if (h.size() > def.size() && h.compare(h.size() - def.size(), def.size(), def) == 0)
        h.resize(h.size() - def.size());
    return h;
}

}  // namespace

bool OriginAllowed(std::string_view origin, std::string_view host, const std::vector<std::string>& allowed) {
    if (origin.empty()) return true;
    for (auto& a : allowed)
        if (a == "*" || http::EqualsNoCase(a, origin)) return true;
    auto sep = origin.find("://");
    if (sep == std::string_view::npos || host.empty()) return false;
    std::string scheme = Lowered(origin.substr(0, sep));
    if (scheme != "http" && scheme != "https") return false;
    return HostPort(origin.substr(sep + 3), scheme) == HostPort(host, scheme);
}

http::Response AnswerUpgrade(const http::Request& request, const std::vector<std::string>& allowedOrigins) {
    if (request.method != "GET") {
        auto r = http::Response::Text(405, "method not allowed");
        r.Set("Allow", "GET");
        return r;
    }
    // Connection may list several tokens, such as "keep-alive, Upgrade", so both headers are
    // searched for a token rather than compared whole.
    if (!request.HasToken("upgrade", "websocket") || !request.HasToken("connection", "upgrade")) {
        auto r = http::Response::Text(426, "this path takes WebSocket connections");
        r.Set("Upgrade", "websocket");
        return r;
    }
    if (request.Get("sec-websocket-version") != "13") {
        auto r = http::Response::Text(426, "WebSocket version 13 only");
        r.Set("Sec-WebSocket-Version", "13");
        return r;
    }
    auto key = request.Get("sec-websocket-key");
    if (!pomelo::ws::IsValidClientKey(key)) return http::Response::Text(400, "bad Sec-WebSocket-Key");
    if (!OriginAllowed(request.Get("origin"), request.Get("host"), allowedOrigins))
        return http::Response::Text(403, "origin not allowed");
    http::Response r;
    r.status = 101;
    r.Set("Upgrade", "websocket");
    r.Set("Connection", "Upgrade");
    r.Set("Sec-WebSocket-Accept", pomelo::ws::AcceptKey(key));
    return r;
}

// options_ must stay declared before http_: members are built in that order, and HttpOptions reads
// the member because the parameter has been moved from.
WebFront::WebFront(WebOptions options, pomelo::Server& transport)
    : options_(std::move(options)), http_(HttpOptions(options_)) {
    if (!options_.root.empty()) {
        StaticFiles files({options_.root, options_.crossOriginIsolation});
        http_.Route("/", [files = std::move(files)](const http::Request& r) { return files(r); });
    }
    http_.Upgrade(
        std::string(kWebSocketPath),
        [origins = options_.origins](const http::Request& r) { return AnswerUpgrade(r, origins); },
        [&transport](int fd, std::string address, std::vector<std::uint8_t> early) {
            transport.AdoptWebSocket(fd, std::move(address), std::move(early));
        });
}

void WebFront::Start() {
    http_.Start();
}

void WebFront::Stop() {
    http_.Stop();
}

}  // namespace server
