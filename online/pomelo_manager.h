#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

// The one server connection of the game. Replies reach the main thread through the dispatcher.
class PomeloManager {
public:
    static PomeloManager& Instance();

    // Opens a new connection and logs in.
    void Init();
    // Sends the log-in request on the current connection.
    void Entry();

private:
    PomeloManager() = default;
};
