#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pomelo {

enum class ConnectionState { Closed, Connecting, Connected, Disconnected, TimedOut, Error };

std::string_view ToString(ConnectionState state);

struct ClientOptions {
    std::string sysType = "cpp-quillast";
    std::string sysVersion = "1.0.0";
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds handshakeTimeout{5000};
    // A request without a reply by then gets the no-reply callback.
    std::chrono::milliseconds requestTimeout{10000};
    std::size_t maxBody = 1 << 20;
    // Turns a host name into addresses (tests stand in a slow name server); empty: the system's.
    std::function<std::vector<std::string>(const std::string& host)> lookup;
};

// A Pomelo client over TCP. It runs its own network thread; every callback is called on that thread.
// States: Connecting on InitClient, Connected once the transport is up, then exactly one final state:
// Closed (Disconnect), Disconnected (server closed or kicked), TimedOut (connect, handshake or
// heartbeat), Error (network or protocol fault). After the final state every request still waiting
// gets its no-reply callback and new ones get it at once.
class Client {
  public:
    using Json = nlohmann::json;
    using StateHandler = std::function<void(ConnectionState)>;
    using ReplyHandler = std::function<void(std::optional<Json>)>;
    using PushHandler = std::function<void(const Json&)>;

    explicit Client(ClientOptions options = {});
    // Stops the network thread without calling any more callbacks.
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void OnStateChanged(StateHandler handler);
    void OnKick(PushHandler handler);
    // Registers a handler for a pushed route (one per route; a later one replaces it).
    void On(std::string route, PushHandler handler);

    // Opens the transport, after `delay` if given; onReady runs once it is up.
    void InitClient(std::string host, std::uint16_t port, std::function<void()> onReady,
                    std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    // The protocol handshake; onHandshake receives the server's handshake reply.
    void Connect(Json user, std::function<void(const Json&)> onHandshake);
    // Requests made before the handshake completes wait for it; one that times out while waiting
    // is dropped, never sent after its no-reply callback.
    void Request(std::string route, Json msg, ReplyHandler onReply);
    void Notify(std::string route, Json msg);
    void Disconnect();

    ConnectionState State() const;
    bool HandshakeDone() const;
    // Seconds between heartbeats as the server asked; 0 before the handshake or when none.
    double HeartbeatSeconds() const;

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace pomelo
