/*
 * Runs a client connection on one io thread that owns the socket, the timers and the protocol
 * state. Public calls are posted to that thread, so they take effect in the order made and need no
 * lock. A connection goes from Start through Resolve and ConnectTo to OnTransportUp, which starts
 * reading and sends the handshake once a user is known. Incoming bytes pass from Read to Consume,
 * which hands whole packages to the shared core; outgoing ones wait in a queue. Failures, timeouts
 * and closing all end in Finish.
 */
#include "pomelo/client.h"

#include <array>
#include <atomic>
#include <deque>
#include <thread>
#include <unordered_map>
#include <vector>

#include <asio.hpp>

#include "pomelo/client_core.h"

namespace pomelo {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

using Timer = std::unique_ptr<asio::steady_timer>;

// The asio side of the connection; ClientCore takes this type as a template argument and holds the
// protocol side. Handlers of pending operations hold a shared_ptr to it, so it outlives the Client
// until they have run.
struct Client::Impl : ClientCore<Client::Impl, Timer>, std::enable_shared_from_this<Client::Impl> {
    explicit Impl(ClientOptions o)
        : ClientCore(std::move(o)),
          work(asio::make_work_guard(io)),
          socket(io),
          delayTimer(io),
          connectTimer(io),
          handshakeTimer(io),
          heartbeatTimer(io),
          aliveTimer(io) {}

    // Declared before the guard, socket and timers below so that it is destroyed after them.
    asio::io_context io;
    // Keeps io.run() from returning while nothing is pending; the Client destructor releases it.
    asio::executor_work_guard<asio::io_context::executor_type> work;
    std::thread thread;
    tcp::socket socket;
    asio::steady_timer delayTimer, connectTimer, handshakeTimer, heartbeatTimer, aliveTimer;

    // The front element is the buffer being written. Adding to the back of a deque leaves it in
    // place, so the write in progress stays valid.
    std::deque<Bytes> writeQueue;
    bool writing = false;
    Bytes inbuf;
    std::array<std::uint8_t, 16384> readbuf{};

    // The one way out: closes everything and answers every waiting request with "no reply".
    void Finish(ConnectionState s) {
        // The first reason to end wins; later calls change nothing. The flag is set before
        // anything is cancelled, so handlers and callbacks that run afterwards see the connection
        // as over.
        if (finished) return;
        finished = true;
        std::error_code ignored;
        socket.close(ignored);
        delayTimer.cancel();
        connectTimer.cancel();
        handshakeTimer.cancel();
        heartbeatTimer.cancel();
        aliveTimer.cancel();
        writeQueue.clear();
        Abandon(s);
    }

    void Start(std::string host, std::uint16_t port, std::chrono::milliseconds delay) {
        if (finished || transportUp) return;
        Report(ConnectionState::Connecting);
        if (delay.count() > 0) {
            delayTimer.expires_after(delay);
            delayTimer.async_wait([self = shared_from_this(), host, port](std::error_code ec) {
                if (!ec && !self->finished) self->Resolve(host, port);
            });
        } else {
            Resolve(host, port);
        }
    }

    void Resolve(const std::string& host, std::uint16_t port) {
        // One timeout covers both the name lookup and the TCP connect; the delay before them is
        // not counted.
        connectTimer.expires_after(options.connectTimeout);
        connectTimer.async_wait([self = shared_from_this()](std::error_code ec) {
            // Cancelling a timer that has already expired does not stop its queued handler, so
            // transportUp is checked as well.
            if (!ec && !self->transportUp) self->Finish(ConnectionState::TimedOut);
        });
        std::error_code ec;
        auto address = asio::ip::make_address(host, ec);
        if (!ec) return ConnectTo({tcp::endpoint(address, port)});
        // A name is looked up on a thread of its own that the client never waits for: a slow or
        // dead name server must not hold up closing this client, which the game does on its main
        // thread. The answer comes back only if the client is still there.
        std::weak_ptr<Impl> weak = weak_from_this();
        // Copied because the detached thread may outlive the client and its options.
        auto lookup = options.lookup;
        std::thread([weak, host, port, lookup] {
            std::vector<tcp::endpoint> found;
            if (lookup) {
                for (const auto& a : lookup(host)) {
                    std::error_code bad;
                    // The lookup function must return literal addresses; others are skipped, and
                    // if none remain ConnectTo ends with Error.
                    auto addr = asio::ip::make_address(a, bad);
                    if (!bad) found.emplace_back(addr, port);
                }
            } else {
                asio::io_context scratch;
                tcp::resolver resolver(scratch);
                std::error_code failed;
                for (const auto& r : resolver.resolve(host, std::to_string(port), failed))
                    found.push_back(r.endpoint());
            }
            if (auto self = weak.lock()) {
                // The queued task holds a weak pointer, since a strong one stored in the client's
                // own io would keep the client alive until it ran.
                asio::post(self->io, [weak, found = std::move(found)] {
                    if (auto s = weak.lock()) s->ConnectTo(found);
                });
            }
        }).detach();
    }

    void ConnectTo(const std::vector<tcp::endpoint>& endpoints) {
        if (finished) return;
        if (endpoints.empty()) return Finish(ConnectionState::Error);
        // Tries the endpoints in turn and reports an error when none of them accepts.
        asio::async_connect(socket, endpoints,
                            [self = shared_from_this()](std::error_code ec, const tcp::endpoint&) {
                                if (self->finished) return;
                                if (ec) return self->Finish(ConnectionState::Error);
                                self->OnTransportUp();
                            });
    }

    void OnTransportUp() {
        transportUp = true;
        connectTimer.cancel();
        std::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        Report(ConnectionState::Connected);
        Read();
        if (onReady) {
            // Moved out first so that it runs once and its captures are released afterwards.
            auto cb = std::move(onReady);
            cb();
        }
        // Sends the handshake for a Connect made before the transport was up. A Connect made
        // inside onReady is posted, and sends its own when it runs because transportUp is already
        // set.
        if (handshakeUser && !handshakeSent) SendHandshake();
    }

    void SendHandshake() {
        if (finished || handshakeSent) return;
        if (auto pkg = HandshakePackage()) Write(std::move(*pkg));
        handshakeTimer.expires_after(options.handshakeTimeout);
        handshakeTimer.async_wait([self = shared_from_this()](std::error_code ec) {
            if (!ec && !self->handshakeDone) self->Finish(ConnectionState::TimedOut);
        });
    }

    void Write(Bytes bytes) {
        if (finished) return;
        writeQueue.push_back(std::move(bytes));
        if (!writing) WriteNext();
    }

    // Runs one async_write at a time, as overlapping ones could mix their bytes on the stream. The
    // front package is removed after its write completes, because asio reads from that memory
    // until then.
    void WriteNext() {
        if (writeQueue.empty() || finished) {
            writing = false;
            return;
        }
        writing = true;
        asio::async_write(socket, asio::buffer(writeQueue.front()),
                          [self = shared_from_this()](std::error_code ec, std::size_t) {
                              if (self->finished) return;
                              if (ec) return self->Finish(ConnectionState::Error);
                              self->writeQueue.pop_front();
                              self->WriteNext();
                          });
    }

    void Read() {
        socket.async_read_some(
            asio::buffer(readbuf), [self = shared_from_this()](std::error_code ec, std::size_t n) {
                if (self->finished) return;
                if (ec) {
                    // The peer closing or resetting the connection counts as Disconnected, other
                    // read failures as Error.
                    return self->Finish(ec == asio::error::eof || ec == asio::error::connection_reset
                                            ? ConnectionState::Disconnected
                                            : ConnectionState::Error);
                }
                self->inbuf.insert(self->inbuf.end(), self->readbuf.begin(), self->readbuf.begin() + n);
                // The next read starts after the buffer has been worked through, so readbuf has a
                // single user at a time.
                if (!self->Consume()) return;
                self->Read();
            });
    }

    // Decodes every whole package in the buffer; false once the connection has ended.
    bool Consume() {
        // Offset of the first byte not yet decoded. With two 4-byte packages and 2 bytes of a
        // third, it reaches 8, and one erase at the end leaves those 2 bytes for the next read to
        // complete.
        std::size_t pos = 0;
        // Checked again after each package, so a Finish made while handling one stops the rest
        // from being decoded.
        while (!finished) {
            auto d = DecodePackage(ByteView(inbuf).subspan(pos), options.maxBody);
            if (d.error == DecodeError::Incomplete) break;
            if (d.error != DecodeError::None) {
                Finish(ConnectionState::Error);
                return false;
            }
            pos += d.consumed;
            RefreshAlive();
            Handle(d.package);
        }
        if (finished) return false;
        inbuf.erase(inbuf.begin(), inbuf.begin() + static_cast<std::ptrdiff_t>(pos));
        return true;
    }

    // Any whole package restarts the countdown: with a heartbeat of 30 seconds, 60 seconds without
    // one ends the connection. Setting a new expiry cancels the previous wait, whose handler then
    // gets an error and does nothing. Before the handshake is done, or with no heartbeat period,
    // there is no such limit.
    void RefreshAlive() {
        double hb = heartbeatSeconds;
        if (!handshakeDone || hb <= 0) return;
        aliveTimer.expires_after(
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(hb * 2)));
        aliveTimer.async_wait([self = shared_from_this()](std::error_code ec) {
            if (!ec) self->Finish(ConnectionState::TimedOut);
        });
    }

    // Sends the first heartbeat one period from now, then schedules itself again. The period is
    // read anew each round; zero or less stops the chain.
    void ScheduleHeartbeat() {
        double hb = heartbeatSeconds;
        if (hb <= 0 || finished) return;
        heartbeatTimer.expires_after(
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(hb)));
        heartbeatTimer.async_wait([self = shared_from_this()](std::error_code ec) {
            if (ec || self->finished) return;
            if (auto pkg = EncodePackage(PackageType::Heartbeat, ByteView())) self->Write(std::move(*pkg));
            self->ScheduleHeartbeat();
        });
    }

    void CancelHandshakeTimer() { handshakeTimer.cancel(); }
    void CancelTimer(Timer& t) {
        if (t) t->cancel();
    }
    // Runs fn from the event loop instead of inside the current call, and keeps this object alive
    // until then.
    void Later(std::function<void()> fn) {
        asio::post(io, [self = shared_from_this(), fn = std::move(fn)] { fn(); });
    }
    // The caller owns the timer. Destroying or cancelling it before it expires gives the handler
    // an error, so RequestTimedOut is not called.
    Timer StartRequestTimer(std::uint32_t id) {
        auto t = std::make_unique<asio::steady_timer>(io);
        t->expires_after(options.requestTimeout);
        t->async_wait([self = shared_from_this(), id](std::error_code ec) {
            if (!ec) self->RequestTimedOut(id);
        });
        return t;
    }
};

Client::Client(ClientOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {
    // The thread holds its own reference to Impl until io.run() returns.
    impl_->thread = std::thread([self = impl_] { self->io.run(); });
}

// Closing is done on the io thread, behind the calls already posted. Releasing the work guard lets
// io.run() return once the cancelled handlers have run. The join means that no callback is still
// running on that thread when the destructor returns.
Client::~Client() {
    auto impl = impl_;
    asio::post(impl->io, [impl] {
        impl->quiet = true;
        impl->Finish(ConnectionState::Closed);
        impl->work.reset();
    });
    // A thread cannot join itself.
    if (impl->thread.get_id() == std::this_thread::get_id()) {
        // Destroyed from one of its own callbacks: the thread ends by itself once the work is done.
        impl->thread.detach();
    } else {
        impl->thread.join();
    }
}

void Client::OnStateChanged(StateHandler handler) {
    asio::post(impl_->io,
               [self = impl_, h = std::move(handler)]() mutable { self->stateHandler = std::move(h); });
}

void Client::OnKick(PushHandler handler) {
    asio::post(impl_->io,
               [self = impl_, h = std::move(handler)]() mutable { self->kickHandler = std::move(h); });
}

void Client::On(std::string route, PushHandler handler) {
    asio::post(impl_->io, [self = impl_, r = std::move(route), h = std::move(handler)]() mutable {
        // A second handler for the same route replaces the first.
        self->pushHandlers[std::move(r)] = std::move(h);
    });
}

// Once the connection has finished, Start returns at once, so connecting again takes a new Client.
void Client::InitClient(std::string host, std::uint16_t port, std::function<void()> onReady,
                        std::chrono::milliseconds delay) {
    asio::post(impl_->io,
               [self = impl_, host = std::move(host), port, cb = std::move(onReady), delay]() mutable {
                   self->onReady = std::move(cb);
                   self->Start(std::move(host), port, delay);
               });
}

// May be called before or after the transport is up; the user is kept until the handshake can go.
// Once a handshake was sent, or the connection has ended, the call is ignored and onHandshake is
// dropped.
void Client::Connect(Json user, std::function<void(const Json&)> onHandshake) {
    asio::post(impl_->io, [self = impl_, user = std::move(user), cb = std::move(onHandshake)]() mutable {
        if (self->finished || self->handshakeSent) return;
        self->onHandshake = std::move(cb);
        self->handshakeUser = std::move(user);
        if (self->transportUp) self->SendHandshake();
    });
}

void Client::Request(std::string route, Json msg, ReplyHandler onReply) {
    // Made by the handshake callback: sent at once, so it goes before the requests that waited.
    if (impl_->io.get_executor().running_in_this_thread() && impl_->inHandshakeCallback)
        return impl_->SendRequest(std::move(route), std::move(msg), std::move(onReply));
    asio::post(impl_->io,
               [self = impl_, r = std::move(route), m = std::move(msg), h = std::move(onReply)]() mutable {
                   self->SendRequest(std::move(r), std::move(m), std::move(h));
               });
}

// Takes the same direct path as Request inside the handshake callback, so the two keep their order
// there.
void Client::Notify(std::string route, Json msg) {
    if (impl_->io.get_executor().running_in_this_thread() && impl_->inHandshakeCallback)
        return impl_->SendNotify(std::move(route), std::move(msg));
    asio::post(impl_->io, [self = impl_, r = std::move(route), m = std::move(msg)]() mutable {
        self->SendNotify(std::move(r), std::move(m));
    });
}

// Returns before the connection is closed, so State may still give the earlier value just
// afterwards. Unlike the destructor it leaves quiet unset and the io thread running.
void Client::Disconnect() {
    asio::post(impl_->io, [self = impl_] { self->Finish(ConnectionState::Closed); });
}

// Read directly on the caller's thread, without waiting for calls already posted.
ConnectionState Client::State() const {
    return impl_->state;
}
bool Client::HandshakeDone() const {
    return impl_->handshakeDone;
}
double Client::HeartbeatSeconds() const {
    return impl_->heartbeatSeconds;
}

}  // namespace pomelo
