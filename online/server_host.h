#pragma once

#include <string>
#include <vector>

// Where the game server is. The address is a setting (the app writes it at start-up).
struct ServerHost {
    static inline std::string ip = "127.0.0.1";
    static inline std::vector<int> ports = {4050, 4051, 4052};
};
