/*
 * Builds and reads the JSON texts that the two ends swap when a connection opens. The functions
 * share no state and add no package framing, which is left to the caller. The parser judges the
 * numeric fields and dictionary entries one by one, so an unusable one keeps its default or is
 * skipped while the rest of the reply still counts.
 */
#include "pomelo/handshake.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace pomelo {

std::string MakeHandshakeRequest(std::string_view type, std::string_view version,
                                 const nlohmann::json& user) {
    nlohmann::json j = {{"sys", {{"type", std::string(type)}, {"version", std::string(version)}}},
                        {"user", user.is_object() ? user : nlohmann::json::object()}};
    return j.dump();
}

std::optional<HandshakeReply> ParseHandshakeReply(std::string_view text) {
    // With exceptions turned off, malformed text comes back as a discarded value, so it must be
    // tested before use.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    HandshakeReply reply;
    reply.raw = j;
    // A code beyond an int is no code: cut down to an int, 2^32 + 200 would read as a success.
    if (auto it = j.find("code"); it != j.end() && it->is_number_integer()) {
        // The library stores parsed non-negative integers as unsigned and negative ones as signed,
        // so each kind is range-checked in its own type before the cast.
        if (it->is_number_unsigned()) {
            if (auto c = it->get<std::uint64_t>(); c <= static_cast<std::uint64_t>(INT_MAX))
                reply.code = static_cast<int>(c);
        } else if (auto c = it->get<std::int64_t>(); c >= INT_MIN && c <= INT_MAX) {
            reply.code = static_cast<int>(c);
        }
    }
    if (auto u = j.find("user"); u != j.end()) reply.user = *u;
    auto sys = j.find("sys");
    if (sys != j.end() && sys->is_object()) {
        if (auto hb = sys->find("heartbeat"); hb != sys->end() && hb->is_number()) {
            double s = hb->get<double>();
            // A day is far more than any server means; it keeps timer arithmetic sane.
            if (std::isfinite(s) && s > 0 && s <= 86400) reply.heartbeatSeconds = s;
        }
        if (auto dict = sys->find("dict"); dict != sys->end() && dict->is_object()) {
            for (auto& [route, code] : dict->items()) {
                if (!code.is_number_integer()) continue;
                auto c = code.get<long long>();
                // Codes must fit 16 bits: 65535 is kept, 65536 is skipped. An unsigned value too
                // big for long long turns negative and is skipped too.
                if (c < 0 || c > 0xffff || route.size() > 255) continue;
                reply.dict.Add(route, static_cast<std::uint16_t>(c));
            }
        }
    }
    return reply;
}

std::string MakeHandshakeReply(int code, double heartbeatSeconds, const RouteDictionary& dict) {
    nlohmann::json sys = nlohmann::json::object();
    // Zero leaves the key out, which ParseHandshakeReply reads back as 0.
    if (heartbeatSeconds > 0) sys["heartbeat"] = heartbeatSeconds;
    if (!dict.Empty()) {
        nlohmann::json d = nlohmann::json::object();
        for (auto& [route, c] : dict.codes) d[route] = c;
        sys["dict"] = d;
    }
    nlohmann::json j = {{"code", code}, {"sys", sys}, {"user", nlohmann::json::object()}};
    return j.dump();
}

}  // namespace pomelo
