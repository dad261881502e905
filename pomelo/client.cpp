#include "pomelo/client.h"

#include <array>
#include <atomic>
#include <deque>
#include <thread>
#include <unordered_map>
#include <vector>

#include <asio.hpp>

#include "pomelo/codec.h"
#include "pomelo/handshake.h"

namespace pomelo {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

struct Client::Impl : std::enable_shared_from_this<Client::Impl> {
    explicit Impl(ClientOptions o)
        : options(std::move(o)),
          work(asio::make_work_guard(io)),
          socket(io),
          delayTimer(io),
          connectTimer(io),
          handshakeTimer(io),
          heartbeatTimer(io),
          aliveTimer(io) {}

    struct Pending {
        ReplyHandler handler;
        std::unique_ptr<asio::steady_timer> timer;
    };

    ClientOptions options;
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work;
    std::thread thread;
    tcp::socket socket;
    asio::steady_timer delayTimer, connectTimer, handshakeTimer, heartbeatTimer, aliveTimer;

    std::atomic<ConnectionState> state{ConnectionState::Closed};
    std::atomic<bool> handshakeDone{false};
    std::atomic<double> heartbeatSeconds{0};
    bool finished = false;
    bool quiet = false;
    bool transportUp = false;
    bool handshakeSent = false;

    StateHandler stateHandler;
    PushHandler kickHandler;
    std::unordered_map<std::string, PushHandler> pushHandlers;
    std::function<void()> onReady;
    std::function<void(const Json&)> onHandshake;
    std::optional<Json> handshakeUser;

    RouteDictionary dict;
    std::uint32_t nextId = 1;
    std::unordered_map<std::uint32_t, Pending> pending;
    // Packages waiting for the handshake, with their request id (0 for a notify).
    std::vector<std::pair<std::uint32_t, Bytes>> beforeHandshake;
    std::deque<Bytes> writeQueue;
    bool writing = false;
    Bytes inbuf;
    std::array<std::uint8_t, 16384> readbuf{};

    void Report(ConnectionState s) {
        state = s;
        if (!quiet && stateHandler) stateHandler(s);
    }

    // The one way out: closes everything and answers every waiting request with "no reply".
    void Finish(ConnectionState s) {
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
        beforeHandshake.clear();
        auto waiting = std::move(pending);
        pending.clear();
        for (auto& [id, p] : waiting) {
            if (p.timer) p.timer->cancel();
            if (!quiet && p.handler) p.handler(std::nullopt);
        }
        Report(s);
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
        connectTimer.expires_after(options.connectTimeout);
        connectTimer.async_wait([self = shared_from_this()](std::error_code ec) {
            if (!ec && !self->transportUp) self->Finish(ConnectionState::TimedOut);
        });
        std::error_code ec;
        auto address = asio::ip::make_address(host, ec);
        if (!ec) return ConnectTo({tcp::endpoint(address, port)});
        // A name is looked up on a thread of its own that the client never waits for: a slow or
        // dead name server must not hold up closing this client, which the game does on its main
        // thread. The answer comes back only if the client is still there.
        std::weak_ptr<Impl> weak = weak_from_this();
        auto lookup = options.lookup;
        std::thread([weak, host, port, lookup] {
            std::vector<tcp::endpoint> found;
            if (lookup) {
                for (const auto& a : lookup(host)) {
                    std::error_code bad;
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
                asio::post(self->io, [weak, found = std::move(found)] {
                    if (auto s = weak.lock()) s->ConnectTo(found);
                });
            }
        }).detach();
    }

    void ConnectTo(const std::vector<tcp::endpoint>& endpoints) {
        if (finished) return;
        if (endpoints.empty()) return Finish(ConnectionState::Error);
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
            auto cb = std::move(onReady);
            cb();
        }
        if (handshakeUser && !handshakeSent) SendHandshake();
    }

    void SendHandshake() {
        if (finished || handshakeSent) return;
        handshakeSent = true;
        auto body = MakeHandshakeRequest(options.sysType, options.sysVersion, *handshakeUser);
        if (auto pkg = EncodePackage(PackageType::Handshake, body)) Write(std::move(*pkg));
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
                    return self->Finish(ec == asio::error::eof || ec == asio::error::connection_reset
                                            ? ConnectionState::Disconnected
                                            : ConnectionState::Error);
                }
                self->inbuf.insert(self->inbuf.end(), self->readbuf.begin(), self->readbuf.begin() + n);
                if (!self->Consume()) return;
                self->Read();
            });
    }

    // Decodes every whole package in the buffer; false once the connection has ended.
    bool Consume() {
        std::size_t pos = 0;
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

    void RefreshAlive() {
        double hb = heartbeatSeconds;
        if (!handshakeDone || hb <= 0) return;
        aliveTimer.expires_after(
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(hb * 2)));
        aliveTimer.async_wait([self = shared_from_this()](std::error_code ec) {
            if (!ec) self->Finish(ConnectionState::TimedOut);
        });
    }

    void Handle(const Package& p) {
        switch (p.type) {
            case PackageType::Handshake:
                return OnHandshakeReply(p.body);
            case PackageType::Heartbeat:
                return;
            case PackageType::Data:
                return OnData(p.body);
            case PackageType::Kick: {
                auto j = Json::parse(p.body.begin(), p.body.end(), nullptr, false);
                if (j.is_discarded()) j = Json::object();
                if (!quiet && kickHandler) kickHandler(j);
                return Finish(ConnectionState::Disconnected);
            }
            case PackageType::HandshakeAck:
                return Finish(ConnectionState::Error);
        }
    }

    void OnHandshakeReply(const Bytes& body) {
        if (!handshakeSent || handshakeDone) return Finish(ConnectionState::Error);
        auto reply =
            ParseHandshakeReply(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        if (!reply || reply->code != kHandshakeOk) return Finish(ConnectionState::Error);
        handshakeTimer.cancel();
        dict = std::move(reply->dict);
        heartbeatSeconds = reply->heartbeatSeconds;
        if (auto ack = EncodePackage(PackageType::HandshakeAck, ByteView())) Write(std::move(*ack));
        handshakeDone = true;
        RefreshAlive();
        ScheduleHeartbeat();
        if (onHandshake && !quiet) {
            auto cb = std::move(onHandshake);
            cb(reply->raw);
        }
        // Requests made while waiting go out after whatever the handshake callback sent first.
        asio::post(io, [self = shared_from_this()] {
            if (self->finished) return;
            auto queued = std::move(self->beforeHandshake);
            self->beforeHandshake.clear();
            for (auto& [id, b] : queued) self->Write(std::move(b));
        });
    }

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

    void OnData(const Bytes& body) {
        auto d = DecodeMessage(body, &dict);
        if (d.error != DecodeError::None) return Finish(ConnectionState::Error);
        Message& m = d.message;
        auto parsed = Json::parse(m.body, nullptr, false);
        if (m.type == MessageType::Response) {
            auto it = pending.find(m.id);
            if (it == pending.end()) return;  // late reply to a request that already timed out
            auto handler = std::move(it->second.handler);
            if (it->second.timer) it->second.timer->cancel();
            pending.erase(it);
            if (quiet || !handler) return;
            if (parsed.is_discarded())
                handler(std::nullopt);
            else
                handler(std::move(parsed));
        } else if (m.type == MessageType::Push) {
            auto it = pushHandlers.find(m.route);
            if (it == pushHandlers.end() || quiet || parsed.is_discarded()) return;
            it->second(parsed);
        }
    }

    void SendRequest(std::string route, Json msg, ReplyHandler handler) {
        if (finished) {
            if (!quiet && handler) handler(std::nullopt);
            return;
        }
        std::uint32_t id = nextId++;
        if (nextId == 0) nextId = 1;
        Message m{MessageType::Request, id, std::move(route), msg.dump()};
        auto bytes = EncodeMessage(m, &dict);
        std::optional<Bytes> pkg;
        if (bytes) pkg = EncodePackage(PackageType::Data, *bytes, options.maxBody);
        if (!pkg) {
            if (!quiet && handler) handler(std::nullopt);
            return;
        }
        Pending p{std::move(handler), std::make_unique<asio::steady_timer>(io)};
        p.timer->expires_after(options.requestTimeout);
        p.timer->async_wait([self = shared_from_this(), id](std::error_code ec) {
            if (ec) return;
            auto it = self->pending.find(id);
            if (it == self->pending.end()) return;
            auto h = std::move(it->second.handler);
            self->pending.erase(it);
            // Given up on: a request still waiting for the handshake is not sent later.
            std::erase_if(self->beforeHandshake, [id](const auto& q) { return q.first == id; });
            if (!self->quiet && h) h(std::nullopt);
        });
        pending[id] = std::move(p);
        Queue(id, std::move(*pkg));
    }

    void SendNotify(std::string route, Json msg) {
        if (finished) return;
        Message m{MessageType::Notify, 0, std::move(route), msg.dump()};
        auto bytes = EncodeMessage(m, &dict);
        if (!bytes) return;
        if (auto pkg = EncodePackage(PackageType::Data, *bytes, options.maxBody)) Queue(0, std::move(*pkg));
    }

    void Queue(std::uint32_t id, Bytes pkg) {
        if (handshakeDone)
            Write(std::move(pkg));
        else
            beforeHandshake.emplace_back(id, std::move(pkg));
    }
};

Client::Client(ClientOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {
    impl_->thread = std::thread([self = impl_] { self->io.run(); });
}

Client::~Client() {
    auto impl = impl_;
    asio::post(impl->io, [impl] {
        impl->quiet = true;
        impl->Finish(ConnectionState::Closed);
        impl->work.reset();
    });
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
        self->pushHandlers[std::move(r)] = std::move(h);
    });
}

void Client::InitClient(std::string host, std::uint16_t port, std::function<void()> onReady,
                        std::chrono::milliseconds delay) {
    asio::post(impl_->io,
               [self = impl_, host = std::move(host), port, cb = std::move(onReady), delay]() mutable {
                   self->onReady = std::move(cb);
                   self->Start(std::move(host), port, delay);
               });
}

void Client::Connect(Json user, std::function<void(const Json&)> onHandshake) {
    asio::post(impl_->io, [self = impl_, user = std::move(user), cb = std::move(onHandshake)]() mutable {
        if (self->finished || self->handshakeSent) return;
        self->onHandshake = std::move(cb);
        self->handshakeUser = std::move(user);
        if (self->transportUp) self->SendHandshake();
    });
}

void Client::Request(std::string route, Json msg, ReplyHandler onReply) {
    asio::post(impl_->io,
               [self = impl_, r = std::move(route), m = std::move(msg), h = std::move(onReply)]() mutable {
                   self->SendRequest(std::move(r), std::move(m), std::move(h));
               });
}

void Client::Notify(std::string route, Json msg) {
    asio::post(impl_->io, [self = impl_, r = std::move(route), m = std::move(msg)]() mutable {
        self->SendNotify(std::move(r), std::move(m));
    });
}

void Client::Disconnect() {
    asio::post(impl_->io, [self = impl_] { self->Finish(ConnectionState::Closed); });
}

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
