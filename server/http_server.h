#pragma once

// A small HTTP/1.1 listener: keep-alive, bounded requests, a deadline for each request's head and
// body (a client that trickles bytes is dropped), files streamed from disk, and hand-over of a
// connection that upgrades to another protocol. Routes are matched by path prefix; the static
// files, the WebSocket upgrade and any later endpoints each register their own.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/http_request.h"

namespace server::http {

struct ServerOptions {
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;  // 0 picks a free one; Port() tells which after Start
    int threads = 2;
    Limits limits;
    // From the connection's start, or the end of the last answer, until a whole request is in.
    std::chrono::milliseconds requestTimeout{10000};
    // For one write of the answer to be taken up by the client.
    std::chrono::milliseconds writeTimeout{30000};
    int maxConnectionsPerAddress = 64;
};

using Handler = std::function<Response(const Request&)>;
// Takes a connection that was answered 101: the socket's descriptor, the peer's address and the
// bytes that came after the request.
using TakeOver = std::function<void(int fd, std::string address, std::vector<std::uint8_t> early)>;

class Server {
  public:
    explicit Server(ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Before Start. The longest matching prefix wins; "/" catches the rest.
    void Route(std::string prefix, Handler handler);
    // A request for exactly this path is answered by `answer`; an answer of 101 gives the
    // connection to `take` once it is sent.
    void Upgrade(std::string path, Handler answer, TakeOver take);

    // Binds and starts the threads; throws std::system_error when the port cannot be bound.
    void Start();
    void Stop();
    std::uint16_t Port() const;
    std::size_t ConnectionCount() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace server::http
