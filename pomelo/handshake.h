#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "pomelo/codec.h"

namespace pomelo {

inline constexpr int kHandshakeOk = 200;
inline constexpr int kHandshakeFail = 500;
inline constexpr int kHandshakeOldClient = 501;

// The client's opening words: {"sys": {"type", "version"}, "user": {...}}.
std::string MakeHandshakeRequest(std::string_view type, std::string_view version,
                                 const nlohmann::json& user = nlohmann::json::object());

struct HandshakeReply {
    int code = 0;
    double heartbeatSeconds = 0;  // 0: no heartbeats
    RouteDictionary dict;
    nlohmann::json user;
    nlohmann::json raw;
};

// Nothing when the text is not a JSON object. A bad dictionary entry is skipped, not fatal.
std::optional<HandshakeReply> ParseHandshakeReply(std::string_view text);

std::string MakeHandshakeReply(int code, double heartbeatSeconds, const RouteDictionary& dict);

}  // namespace pomelo
