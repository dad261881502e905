/*
 * Parses the server address setting and applies it to the shared host and port list that
 * PomeloManager reads at each Init.
 */
#include "online/server_host.h"

#include <charconv>

std::optional<ServerAddress> ParseServerAddress(std::string_view text) {
    ServerAddress out;
    std::string_view host = text, port;
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = text.substr(1, close - 1);
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
            if (port.empty()) return std::nullopt;
        }
    } else if (auto colon = text.find(':'); colon != std::string_view::npos && text.rfind(':') == colon) {
        // Exactly one colon: "myhost:4050" splits into "myhost" and 4050. In "::1" the first and
        // last colon differ, so the whole text stays the host.
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (port.empty()) return std::nullopt;
    }
    // Catches both "[]" and ":4050".
    if (host.empty()) return std::nullopt;
    out.host = std::string(host);
    if (!port.empty()) {
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), out.port);
        // Parsing stops at the first non-digit, so "4050x" is refused by the end check; 0 and
        // 65536 fail the range.
        if (ec != std::errc() || end != port.data() + port.size() || out.port < 1 || out.port > 65535)
            return std::nullopt;
    }
    return out;
}

bool ServerHost::Use(std::string_view address) {
    auto parsed = ParseServerAddress(address);
    if (!parsed) return false;
    ip = parsed->host;
    // Without a port the current list stays.
    if (parsed->port != 0) ports = {parsed->port};
    return true;
}
