#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A server address as written in the settings: "HOST", "HOST:PORT", "[IPV6]" or "[IPV6]:PORT".
// An IPv6 address without brackets is all host.
struct ServerAddress {
    std::string host;
    int port = 0;  // 0: none given, the game's own ports
};
// Null when malformed: no host, or a port that is not a number from 1 to 65535.
std::optional<ServerAddress> ParseServerAddress(std::string_view text);

// Where the game server is. The address is a setting (the app writes it at start-up).
struct ServerHost {
    static inline std::string ip = "127.0.0.1";
    static inline std::vector<int> ports = {4050, 4051, 4052};

    // Points the game at an address: its host, and its port (when it names one) in place of the
    // ports above. False, changing nothing, when the address is malformed.
    static bool Use(std::string_view address);
};
