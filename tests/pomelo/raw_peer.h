/*
 * Gives a test direct control of one end of a pomelo connection, so that it decides which packages
 * are sent, delayed or left out. Incoming bytes collect in one buffer per connection: Fill adds
 * what the socket has, Read cuts whole packages off the front, and the typed reads and handshake
 * helpers build on Read. ScriptedServer accepts on a thread of its own and runs its script on one
 * connection at a time, while Latch carries results between threads.
 */
#pragma once

// Plain blocking sockets for tests that need to misbehave on purpose, on either side of a connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "pomelo/codec.h"
#include "pomelo/handshake.h"

namespace rawpeer {

using namespace std::chrono_literals;

// Owns one descriptor and closes it when destroyed; -1 means that it has none. Objects can be
// moved but not copied.
class RawConnection {
  public:
    explicit RawConnection(int fd = -1) : fd_(fd) {}
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The source is left with -1, or its destructor would close the descriptor just handed over.
    // Buffered bytes move along, as they may hold the start of the next package.
    RawConnection(RawConnection&& o) noexcept : fd_(o.fd_), buf_(std::move(o.buf_)) { o.fd_ = -1; }
    RawConnection& operator=(RawConnection&& o) noexcept {
        // Without this test, moving an object onto itself would close the descriptor it is meant
        // to keep.
        if (this != &o) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = o.fd_;
            buf_ = std::move(o.buf_);
            o.fd_ = -1;
        }
        return *this;
    }
    // Two copies would close the same number twice, and by the second time it could belong to
    // another socket.
    RawConnection(const RawConnection&) = delete;

    // Connects over loopback with a single try; on failure the result has no descriptor and Ok()
    // is false.
    static RawConnection Dial(std::uint16_t port) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return RawConnection(-1);
        }
        int one = 1;
        // Turns off the delay that gathers small writes, so short packages leave at once.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return RawConnection(fd);
    }

    bool Ok() const { return fd_ >= 0; }

    bool Send(const pomelo::Bytes& b) { return Send(b.data(), b.size()); }
    bool Send(const void* p, std::size_t n) {
        const auto* c = static_cast<const char*>(p);
        // send may take only part of the data, so the loop goes on from where it stopped.
        while (n > 0) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
            // SIGPIPE would end the test process.
            auto w = ::send(fd_, c, n, MSG_NOSIGNAL);
            if (w <= 0) return false;
            c += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }
    bool SendPackage(pomelo::PackageType t, std::string_view body = {}) {
        // The encoded result is used unchecked, so the body must be within the package cap.
        return Send(*pomelo::EncodePackage(t, body));
    }
    bool SendRequest(std::uint32_t id, const std::string& route, const nlohmann::json& body) {
        // Encoded without a dictionary, so the route travels as text and may have at most 255
        // bytes.
        auto m = pomelo::EncodeMessage({pomelo::MessageType::Request, id, route, body.dump()});
        return Send(*pomelo::EncodePackage(pomelo::PackageType::Data, *m));
    }

    // The next whole package, or nothing on close, garbage or time-out.
    std::optional<pomelo::Package> Read(std::chrono::milliseconds timeout = 5000ms) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            // The buffer is tried before the socket, because one recv can bring several packages
            // and the later ones must not wait for new data.
            auto d = pomelo::DecodePackage(buf_);
            if (d.error == pomelo::DecodeError::None) {
                buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(d.consumed));
                return d.package;
            }
            // More bytes cannot mend any other error. The bad bytes stay in the buffer, so the
            // next Read fails as well.
            if (d.error != pomelo::DecodeError::Incomplete) return std::nullopt;
            if (!Fill(deadline)) return std::nullopt;
        }
    }

    // Reads packages until one of the type arrives (heartbeats and the like are skipped).
    std::optional<pomelo::Package> ReadType(pomelo::PackageType t,
                                            std::chrono::milliseconds timeout = 5000ms) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // Each read gets only the time that is left, so a stream of skipped packages cannot
            // stretch the limit. Packages of other types are dropped, not kept for later.
            auto p = Read(left);
            if (!p) return std::nullopt;
            if (p->type == t) return p;
        }
        return std::nullopt;
    }

    // The reply to a request, decoded.
    std::optional<nlohmann::json> ReadReply(std::chrono::milliseconds timeout = 5000ms) {
        auto p = ReadType(pomelo::PackageType::Data, timeout);
        if (!p) return std::nullopt;
        // Decoded without a dictionary, which is enough for responses, since they carry no route.
        auto m = pomelo::DecodeMessage(p->body);
        if (m.error != pomelo::DecodeError::None) return std::nullopt;
        // With exceptions turned off, bad JSON comes back as a discarded value, which is tested
        // next.
        auto j = nlohmann::json::parse(m.message.body, nullptr, false);
        if (j.is_discarded()) return std::nullopt;
        return j;
    }

    // True when the other side hangs up within the time.
    bool WaitClosed(std::chrono::milliseconds timeout = 5000ms) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            // Whatever arrives is thrown away, including packages already buffered, so nothing can
            // be read from them after this call.
            buf_.clear();
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            int r = ::poll(&p, 1, static_cast<int>(left.count()));
            if (r <= 0) return false;
            char tmp[4096];
            auto n = ::recv(fd_, tmp, sizeof tmp, 0);
            // Zero is an orderly close and a negative value an error such as a reset; both count
            // as hung up.
            if (n <= 0) return true;
        }
    }

    // Client side of a handshake and ack; returns the reply.
    std::optional<pomelo::HandshakeReply> Handshake(bool ack = true) {
        if (!SendPackage(pomelo::PackageType::Handshake, pomelo::MakeHandshakeRequest("raw", "1")))
            return std::nullopt;
        auto p = ReadType(pomelo::PackageType::Handshake);
        if (!p) return std::nullopt;
        auto r = pomelo::ParseHandshakeReply(
            std::string_view(reinterpret_cast<const char*>(p->body.data()), p->body.size()));
        // The ack is sent for a reply of whatever code. Passing false leaves the handshake half
        // done for tests that need it so.
        if (r && ack) SendPackage(pomelo::PackageType::HandshakeAck);
        return r;
    }

    int fd() const { return fd_; }

  private:
    // Adds the result of one recv to the buffer; true means that some bytes came, not that a
    // package is complete.
    bool Fill(std::chrono::steady_clock::time_point deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        // The time left is cut to whole milliseconds, so less than one counts as none.
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        // Waiting in poll keeps the blocking recv below within the deadline.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char tmp[8192];
        auto n = ::recv(fd_, tmp, sizeof tmp, 0);
        if (n <= 0) return false;
        buf_.insert(buf_.end(), tmp, tmp + n);
        return true;
    }

    int fd_;
    pomelo::Bytes buf_;
};

// A listening socket on a free loopback port; each accepted connection goes to the script.
class ScriptedServer {
  public:
    explicit ScriptedServer(std::function<void(RawConnection&)> script) : script_(std::move(script)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        // Port 0 was bound, so the system chose the number and has to be asked for it.
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, once the socket listens and the port is known. A client may connect right
        // after construction, even before the thread gets to accept.
        thread_ = std::thread([this] {
            while (true) {
                pollfd p{fd_, POLLIN, 0};
                // Wakes every 50 ms to look at stop_; a bare accept could block for good when no
                // client comes.
                int r = ::poll(&p, 1, 50);
                if (stop_) return;
                if (r <= 0) continue;
                int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) continue;
                RawConnection conn(c);
                // Runs on the accepting thread, so the next client waits until the script returns,
                // and so does the destructor.
                script_(conn);
            }
        });
    }
    ~ScriptedServer() {
        stop_ = true;
        // The socket is closed only after this join, so the thread never polls a descriptor that
        // is already closed.
        thread_.join();
        ::close(fd_);
    }
    std::uint16_t Port() const { return port_; }

  private:
    std::function<void(RawConnection&)> script_;
    int fd_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Waits for a value set from another thread.
template <typename T>
class Latch {
  public:
    void Set(T v) {
        std::lock_guard lock(m_);
        // A later Set replaces the value, so a waiter gets the latest one.
        value_ = std::move(v);
        cv_.notify_all();
    }
    std::optional<T> Wait(std::chrono::milliseconds timeout = 5000ms) {
        std::unique_lock lock(m_);
        // The condition is checked first, so a value set before the wait returns at once, and a
        // stray wake-up does not end it early.
        cv_.wait_for(lock, timeout, [&] { return value_.has_value(); });
        // Returns a copy and keeps the value, so further waits see it too; after a time-out the
        // result is empty.
        return value_;
    }
    bool IsSet() {
        std::lock_guard lock(m_);
        return value_.has_value();
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::optional<T> value_;
};

// Server side of a handshake: reads the client's, answers with the given heartbeat, waits for the ack.
inline bool ServeHandshake(RawConnection& c, double heartbeat, const pomelo::RouteDictionary& dict = {}) {
    auto p = c.Read();
    if (!p || p->type != pomelo::PackageType::Handshake) return false;
    c.SendPackage(pomelo::PackageType::Handshake, pomelo::MakeHandshakeReply(200, heartbeat, dict));
    auto ack = c.Read();
    // False also when the client closes, or sends something else, where the ack is due.
    return ack && ack->type == pomelo::PackageType::HandshakeAck;
}

}  // namespace rawpeer
