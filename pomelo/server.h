#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "pomelo/codec.h"

namespace pomelo {

struct ServerOptions {
    std::string address = "0.0.0.0";
    // Port 0 picks a free one; Ports() tells which after Start.
    std::vector<std::uint16_t> ports{0};
    double heartbeatSeconds = 10;
    // A connection that has not finished its handshake (and ack) by then is dropped.
    std::chrono::milliseconds handshakeTimeout{10000};
    std::size_t maxBody = 64 * 1024;
    int maxConnectionsPerAddress = 64;
    // Bytes waiting to be sent to one connection: past the first the connection is not read until
    // they drain; past the second it is kicked and dropped.
    std::size_t sendQueuePause = 256 * 1024;
    std::size_t sendQueueKick = 4 * 1024 * 1024;
    // How long to wait before accepting again when the process is out of file descriptors.
    std::chrono::milliseconds acceptBackoff{100};
    // Network threads; 0 picks from the machine, up to 4.
    int threads = 0;
    RouteDictionary dict;
};

class Server;

// One client connection. Push, Kick and Close may be called from any thread.
class Session : public std::enable_shared_from_this<Session> {
  public:
    virtual ~Session() = default;
    std::uint64_t Id() const { return id_; }
    const std::string& RemoteAddress() const { return address_; }

    virtual void Push(std::string route, const nlohmann::json& body) = 0;
    virtual void Kick(std::string reason) = 0;
    virtual void Close() = 0;

    // Whatever the application binds to the session; guarded, since sessions cross threads.
    void SetUid(std::string uid) {
        std::lock_guard lock(mutex_);
        uid_ = std::move(uid);
    }
    std::string Uid() const {
        std::lock_guard lock(mutex_);
        return uid_;
    }

  protected:
    Session(std::uint64_t id, std::string address) : id_(id), address_(std::move(address)) {}

  private:
    std::uint64_t id_;
    std::string address_;
    mutable std::mutex mutex_;
    std::string uid_;
};

using SessionPtr = std::shared_ptr<Session>;

struct ServerHandlers {
    // A request's reply body. The body is a discarded value when it was not JSON.
    std::function<nlohmann::json(Session&, const std::string& route, const nlohmann::json& body)> onRequest;
    // The same with the reply already as JSON text; used instead of onRequest when set.
    std::function<std::string(Session&, const std::string& route, const nlohmann::json& body)> onRequestText;
    // Tried first: a handler that returns true has taken the request and calls `reply` once, from
    // any thread, with the reply as JSON text; so slow work need not hold up the network thread.
    // False leaves the request to the handlers above. Until that reply is sent, the connection's
    // later requests wait, so each connection's requests are answered in the order they came.
    std::function<bool(Session&, const std::string& route, const nlohmann::json& body,
                       std::function<void(std::string)> reply)>
        onRequestLater;
    std::function<void(Session&, const std::string& route, const nlohmann::json& body)> onNotify;
    // After the handshake ack; and when a connection that got that far ends.
    std::function<void(Session&)> onOpen;
    std::function<void(Session&)> onClose;
};

// What the transport has seen since it was made, for the server's metrics.
struct TransportStats {
    std::uint64_t accepted = 0;           // connections taken, TCP or WebSocket
    std::uint64_t open = 0;               // connections now open
    std::uint64_t handshakes = 0;         // handshakes finished (acked)
    std::uint64_t handshakeFailures = 0;  // bad handshakes, and connections that never finished one
    std::uint64_t kickedTooMany = 0;      // refused: too many from one address
    std::uint64_t kickedNotReading = 0;   // send queue over its bound: what waited was dropped
    std::uint64_t kickedStopping = 0;     // told the server is going away
    std::uint64_t kickedOther = 0;        // kicked by the application (Session::Kick)
    std::uint64_t droppedBytes = 0;       // unsent bytes dropped with a peer that did not read
};

// The transport side of a Pomelo server: accepts, shakes hands, keeps heartbeats, frames messages.
class Server {
  public:
    Server(ServerOptions options, ServerHandlers handlers);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds every port and starts the threads; throws std::system_error when a port cannot be bound.
    void Start();
    void Stop();
    // A graceful end: accepts nothing more, lets each connection's requests already read be
    // answered, then kicks each client with `reason` and hangs up. Returns once every connection
    // is closed or `bound` has passed (true when all were closed); Stop is still to be called.
    bool Drain(std::string reason, std::chrono::milliseconds bound);
    TransportStats Stats() const;

    // Takes over a socket whose upgrade to WebSocket was answered elsewhere (the web listener):
    // from then on it is a connection like the others, one package per binary frame. `early` holds
    // what was read past the upgrade request. The socket is closed when the server is not running.
    void AdoptWebSocket(int fd, std::string address, std::vector<std::uint8_t> early = {});

    std::vector<std::uint16_t> Ports() const;
    std::size_t ConnectionCount() const;
    // Sessions that have completed the handshake.
    std::vector<SessionPtr> Sessions() const;

    struct Impl;  // defined in server.cpp

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace pomelo
