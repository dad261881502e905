#include "pomelo/server.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <future>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

#include <asio.hpp>

#include "pomelo/connection_registry.h"
#include "pomelo/context_pool.h"
#include "pomelo/handshake.h"
#include "pomelo/websocket.h"

namespace pomelo {

using asio::ip::tcp;

namespace {

std::chrono::steady_clock::duration Seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

class Connection;

struct Server::Impl {
    Impl(ServerOptions o, ServerHandlers h) : options(std::move(o)), handlers(std::move(h)) {}

    ServerOptions options;
    ServerHandlers handlers;
    ContextPool pool;
    std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
    std::atomic<std::uint64_t> nextId{1};
    std::atomic<bool> outOfDescriptors{false};
    bool running = false;

    ConnectionRegistry<Connection> registry;
    struct {
        std::atomic<std::uint64_t> accepted{0}, handshakes{0}, handshakeFailures{0}, kickedTooMany{0},
            kickedNotReading{0}, kickedStopping{0}, kickedOther{0}, droppedBytes{0};
    } stats;
    std::mutex mutex;
    // Under mutex: each acceptor's wait after running out of descriptors, made with the acceptor.
    // Owned here, not by its own handler, so a wait still pending when the contexts go down is
    // cancelled, never freed from inside its own handler.
    std::unordered_map<tcp::acceptor*, std::unique_ptr<asio::steady_timer>> acceptWaits;

    void Accept(tcp::acceptor& acceptor);
    // Registers a connection and starts it, or refuses it when its address holds too many.
    // False when the server is stopping.
    bool Admit(std::shared_ptr<Connection> c, const std::shared_ptr<asio::io_context>& io);
    void Unregister(std::uint64_t id, const std::string& address);
};

class Connection final : public Session {
  public:
    enum class Phase { AwaitHandshake, AwaitAck, Working, Closed };

    // A WebSocket connection carries one package per binary frame; `early` holds the bytes read
    // past its upgrade request.
    Connection(Server::Impl& server, std::shared_ptr<asio::io_context> io, tcp::socket socket,
               std::uint64_t id, std::string address, bool webSocket = false, Bytes early = {})
        : Session(id, std::move(address)),
          ioHold_(std::move(io)),
          server_(server),
          io_(*ioHold_),
          socket_(std::move(socket)),
          handshakeTimer_(*ioHold_),
          aliveTimer_(*ioHold_),
          ws_(webSocket),
          frames_(std::move(early)) {}

    void Start() {
        // Closed by a Stop that raced the accept: arming the timer would hold the thread.
        if (phase_ == Phase::Closed) return;
        std::error_code ignored;
        socket_.set_option(tcp::no_delay(true), ignored);
        handshakeTimer_.expires_after(server_.options.handshakeTimeout);
        handshakeTimer_.async_wait([self = Self()](std::error_code ec) {
            if (ec || self->phase_ == Phase::Working || self->phase_ == Phase::Closed) return;
            ++self->server_.stats.handshakeFailures;
            self->DoClose();
        });
        if (!frames_.empty()) Consume();
        if (phase_ != Phase::Closed && !paused_) Read();
    }

    // Tells the client why and hangs up once the words are out.
    void Refuse(std::string reason) {
        ++server_.stats.kickedTooMany;
        closeAfterWrite_ = true;
        SendKick(std::move(reason));
    }

    void Push(std::string route, const nlohmann::json& body) override {
        asio::post(io_, [self = Self(), route = std::move(route), text = body.dump()]() mutable {
            if (self->phase_ != Phase::Working) return;
            Message m{MessageType::Push, 0, std::move(route), std::move(text)};
            self->SendMessage(m);
        });
    }

    void Kick(std::string reason) override {
        asio::post(io_, [self = Self(), reason = std::move(reason)]() mutable {
            if (self->phase_ == Phase::Closed) return;
            ++self->server_.stats.kickedOther;
            self->closeAfterWrite_ = true;
            self->SendKick(std::move(reason));
        });
    }

    // Answers what was read, then tells the client why it is closed.
    void BeginDrain(std::string reason) {
        asio::post(io_, [self = Self(), reason = std::move(reason)]() mutable {
            if (self->phase_ == Phase::Closed) return;
            // Nothing can be in flight before the handshake is done.
            if (self->phase_ != Phase::Working) return self->DoClose();
            self->draining_ = true;
            self->drainReason_ = std::move(reason);
            self->MaybeFinishDrain();
        });
    }

    void Close() override {
        asio::post(io_, [self = Self()] { self->DoClose(); });
    }

    bool Opened() const { return opened_; }

  private:
    std::shared_ptr<Connection> Self() { return std::static_pointer_cast<Connection>(shared_from_this()); }

    void SendKick(std::string reason) {
        nlohmann::json body = {{"reason", std::move(reason)}};
        if (auto pkg = EncodePackage(PackageType::Kick, body.dump(), server_.options.maxBody))
            Write(std::move(*pkg));
        else
            DoClose();
    }

    void SendMessage(const Message& m) {
        auto bytes = EncodeMessage(m, &server_.options.dict);
        if (!bytes) return;
        // A reply too large for the cap cannot be framed; the client will time the request out.
        if (auto pkg = EncodePackage(PackageType::Data, *bytes, server_.options.maxBody))
            Write(std::move(*pkg));
    }

    // One package; over WebSocket, in a frame of its own.
    void Write(Bytes package) {
        Queue(ws_ ? ws::EncodeServerFrame(ws::Opcode::Binary, package) : std::move(package));
    }

    void Queue(Bytes bytes) {
        if (phase_ == Phase::Closed || kicked_) return;
        queuedBytes_ += bytes.size();
        queued_.push_back(std::move(bytes));
        // A peer that does not read: what waits for it is dropped, and so is it.
        if (queuedBytes_ > server_.options.sendQueueKick) return KickSlowReader();
        if (!writing_) Flush();
    }

    void KickSlowReader() {
        ++server_.stats.kickedNotReading;
        for (auto& b : queued_) {
            queuedBytes_ -= b.size();
            server_.stats.droppedBytes += b.size();
        }
        queued_.clear();
        closeAfterWrite_ = true;
        nlohmann::json body = {{"reason", "not reading"}};
        if (auto pkg = EncodePackage(PackageType::Kick, body.dump())) {
            if (ws_) *pkg = ws::EncodeServerFrame(ws::Opcode::Binary, *pkg);
            queuedBytes_ += pkg->size();
            queued_.push_back(std::move(*pkg));
        }
        kicked_ = true;
        // It may never read the kick either.
        handshakeTimer_.expires_after(std::chrono::seconds(2));
        handshakeTimer_.async_wait([self = Self()](std::error_code ec) {
            if (!ec) self->DoClose();
        });
        if (!writing_) Flush();
    }

    // Requests are not read while a reply is owed from elsewhere or too much waits to be sent.
    bool Backlogged() const { return laterInFlight_ > 0 || queuedBytes_ >= server_.options.sendQueuePause; }

    void MaybeResume() {
        if (paused_ && !Backlogged() && phase_ != Phase::Closed) {
            paused_ = false;
            Consume();
            if (phase_ != Phase::Closed && !paused_) Read();
        }
        MaybeFinishDrain();
    }

    // Once nothing read waits for an answer, a draining connection is told why it goes.
    void MaybeFinishDrain() {
        if (!draining_ || phase_ == Phase::Closed || closeAfterWrite_ || paused_ || laterInFlight_ > 0)
            return;
        ++server_.stats.kickedStopping;
        closeAfterWrite_ = true;
        SendKick(drainReason_);
    }

    void Flush() {
        // A WebSocket peer is told the connection ends before it is hung up on.
        if (queued_.empty() && ws_ && closeAfterWrite_ && !closeSent_ && phase_ != Phase::Closed) {
            closeSent_ = true;
            auto close = ws::EncodeClose(ws::kCloseNormal);
            queuedBytes_ += close.size();
            queued_.push_back(std::move(close));
        }
        if (queued_.empty() || phase_ == Phase::Closed) {
            writing_ = false;
            if (closeAfterWrite_) LingerThenClose();
            return;
        }
        writing_ = true;
        inflight_.swap(queued_);
        queued_.clear();
        buffers_.clear();
        for (auto& b : inflight_) buffers_.push_back(asio::buffer(b));
        asio::async_write(socket_, buffers_, [self = Self()](std::error_code ec, std::size_t) {
            for (auto& b : self->inflight_) self->queuedBytes_ -= b.size();
            self->inflight_.clear();
            if (ec) return self->DoClose();
            self->Flush();
            self->MaybeResume();
        });
    }

    void Read() {
        socket_.async_read_some(asio::buffer(readbuf_), [self = Self()](std::error_code ec, std::size_t n) {
            if (self->phase_ == Phase::Closed) return;
            if (ec) return self->DoClose();
            // Once the connection is being closed, what else comes is not looked at.
            if (!self->closeAfterWrite_) {
                auto& into = self->ws_ ? self->frames_ : self->inbuf_;
                into.insert(into.end(), self->readbuf_.begin(), self->readbuf_.begin() + n);
                self->Consume();
            }
            if (self->phase_ != Phase::Closed && !self->paused_) self->Read();
        });
    }

    void Consume() {
        if (!ws_) return ConsumePackages();
        std::size_t pos = 0;
        while (true) {
            ConsumePackages();
            if (phase_ == Phase::Closed) return;
            if (closeAfterWrite_ || paused_) break;
            // Each frame holds whole packages: a part left over is a peer that frames wrongly.
            if (!inbuf_.empty()) {
                FailWebSocket(ws::kCloseProtocolError, "one package per frame");
                break;
            }
            auto d = ws::DecodeClientFrame(ByteView(frames_).subspan(pos),
                                           server_.options.maxBody + kPackageHeaderSize);
            if (d.error == ws::FrameError::Incomplete) break;
            if (d.error != ws::FrameError::None) {
                FailWebSocket(
                    d.error == ws::FrameError::TooLarge ? ws::kCloseTooBig : ws::kCloseProtocolError,
                    d.error == ws::FrameError::TooLarge ? "frame too large" : "bad frame");
                break;
            }
            pos += d.consumed;
            auto& f = d.frame;
            switch (f.opcode) {
                case ws::Opcode::Binary:
                    if (!f.fin) {
                        FailWebSocket(ws::kCloseUnsupported, "fragmented frames are not taken");
                        break;
                    }
                    inbuf_ = std::move(f.payload);
                    break;
                case ws::Opcode::Ping:
                    Queue(ws::EncodeServerFrame(ws::Opcode::Pong, f.payload));
                    break;
                case ws::Opcode::Pong:
                    break;
                case ws::Opcode::Close:
                    closeSent_ = true;
                    closeAfterWrite_ = true;
                    Queue(ws::EncodeClose(ws::kCloseNormal));
                    break;
                default:
                    FailWebSocket(ws::kCloseUnsupported, "binary frames only");
                    break;
            }
        }
        if (phase_ == Phase::Closed) return;
        frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(pos));
    }

    void FailWebSocket(std::uint16_t code, std::string_view reason) {
        closeSent_ = true;
        closeAfterWrite_ = true;
        Queue(ws::EncodeClose(code, reason));
    }

    // Handles the whole packages read so far, up to the point where the connection is backlogged;
    // the rest waits in the buffer, and nothing more is read, until MaybeResume.
    void ConsumePackages() {
        std::size_t pos = 0;
        while (phase_ != Phase::Closed && !closeAfterWrite_) {
            if (Backlogged()) {
                paused_ = true;
                break;
            }
            auto d = DecodePackage(ByteView(inbuf_).subspan(pos), server_.options.maxBody);
            if (d.error == DecodeError::Incomplete) break;
            if (d.error != DecodeError::None) return DoClose();
            pos += d.consumed;
            Handle(d.package);
        }
        if (phase_ == Phase::Closed) return;
        inbuf_.erase(inbuf_.begin(), inbuf_.begin() + static_cast<std::ptrdiff_t>(pos));
    }

    // Called for every package, so it only notes the time; the one timer re-arms itself when it
    // finds the connection was heard from since it was set, instead of being reset per package.
    void RefreshAlive() {
        double hb = server_.options.heartbeatSeconds;
        if (hb <= 0) return;
        lastHeard_ = std::chrono::steady_clock::now();
        if (!aliveArmed_) ArmAlive(lastHeard_ + Seconds(hb * 2));
    }

    void ArmAlive(std::chrono::steady_clock::time_point deadline) {
        aliveArmed_ = true;
        aliveTimer_.expires_at(deadline);
        aliveTimer_.async_wait([self = Self()](std::error_code ec) {
            self->aliveArmed_ = false;
            if (ec || self->phase_ == Phase::Closed) return;
            auto due = self->lastHeard_ + Seconds(self->server_.options.heartbeatSeconds * 2);
            if (std::chrono::steady_clock::now() >= due) return self->DoClose();
            self->ArmAlive(due);
        });
    }

    void Handle(const Package& p) {
        switch (phase_) {
            case Phase::AwaitHandshake:
                if (p.type != PackageType::Handshake) return DoClose();
                return OnHandshake(p.body);
            case Phase::AwaitAck:
                if (p.type != PackageType::HandshakeAck) return DoClose();
                phase_ = Phase::Working;
                ++server_.stats.handshakes;
                handshakeTimer_.cancel();
                RefreshAlive();
                opened_ = true;
                // As a stock Pomelo server does: a stock client sends heartbeats only in answer to
                // the server's, each one a heartbeat interval after the last it got.
                SendHeartbeat();
                if (server_.handlers.onOpen) server_.handlers.onOpen(*this);
                return;
            case Phase::Working:
                RefreshAlive();
                if (p.type == PackageType::Heartbeat) return SendHeartbeat();
                if (p.type == PackageType::Data) return OnData(p.body);
                return DoClose();
            case Phase::Closed:
                return;
        }
    }

    void SendHeartbeat() {
        if (server_.options.heartbeatSeconds <= 0) return;
        if (auto hb = EncodePackage(PackageType::Heartbeat, ByteView())) Write(std::move(*hb));
    }

    void OnHandshake(const Bytes& body) {
        auto j = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
        if (j.is_discarded() || !j.is_object() || !j.contains("sys") || !j["sys"].is_object()) {
            ++server_.stats.handshakeFailures;
            closeAfterWrite_ = true;
            auto reply = MakeHandshakeReply(kHandshakeFail, 0, RouteDictionary());
            if (auto pkg = EncodePackage(PackageType::Handshake, reply)) Write(std::move(*pkg));
            return;
        }
        auto reply = MakeHandshakeReply(kHandshakeOk, server_.options.heartbeatSeconds, server_.options.dict);
        if (auto pkg = EncodePackage(PackageType::Handshake, reply, server_.options.maxBody))
            Write(std::move(*pkg));
        phase_ = Phase::AwaitAck;
    }

    void OnData(const Bytes& body) {
        auto d = DecodeMessage(body, &server_.options.dict);
        if (d.error != DecodeError::None) return DoClose();
        Message& m = d.message;
        if (m.type != MessageType::Request && m.type != MessageType::Notify) return DoClose();
        auto parsed = nlohmann::json::parse(m.body, nullptr, false);
        try {
            if (m.type == MessageType::Request) {
                if (server_.handlers.onRequestLater) {
                    auto reply = [self = Self(), id = m.id](std::string text) {
                        asio::post(self->io_, [self, id, text = std::move(text)]() mutable {
                            --self->laterInFlight_;
                            if (self->phase_ != Phase::Working) return;
                            // A draining connection answers what it took, not kicked before.
                            self->SendMessage({MessageType::Response, id, {}, std::move(text)});
                            self->MaybeResume();
                        });
                    };
                    ++laterInFlight_;
                    if (server_.handlers.onRequestLater(*this, m.route, parsed, std::move(reply))) return;
                    --laterInFlight_;
                }
                Message r{MessageType::Response, m.id, {}, {}};
                if (server_.handlers.onRequestText) {
                    r.body = server_.handlers.onRequestText(*this, m.route, parsed);
                } else {
                    nlohmann::json reply = server_.handlers.onRequest
                                               ? server_.handlers.onRequest(*this, m.route, parsed)
                                               : nlohmann::json::object();
                    r.body = reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                }
                SendMessage(r);
            } else if (server_.handlers.onNotify) {
                server_.handlers.onNotify(*this, m.route, parsed);
            }
        } catch (const std::exception&) {
            // A handler that cannot answer gets the connection dropped rather than a half reply.
            DoClose();
        }
    }

    // Everything is sent: the sending side is shut and what the client still sends is read and
    // dropped until it hangs up too, or two seconds pass. Closing a socket with unread bytes
    // resets it, and a client whose connection is reset may never see the kick sent just before.
    void LingerThenClose() {
        if (phase_ == Phase::Closed || lingering_) return;
        lingering_ = true;
        Leave();
        std::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        handshakeTimer_.expires_after(std::chrono::seconds(2));
        handshakeTimer_.async_wait([self = Self()](std::error_code ec) {
            if (!ec) self->DoClose();
        });
        // A backlogged connection has no read going: one starts, and drops what it reads.
        if (paused_) {
            paused_ = false;
            Read();
        }
    }

    void DoClose() {
        if (phase_ == Phase::Closed) return;
        phase_ = Phase::Closed;
        std::error_code ignored;
        handshakeTimer_.cancel();
        aliveTimer_.cancel();
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        queued_.clear();
        queuedBytes_ = 0;
        Leave();
    }

    // The connection is over for the game (its slot, the session) once the last byte is sent,
    // even while its socket still waits for the client to hang up.
    void Leave() {
        if (left_) return;
        left_ = true;
        server_.Unregister(Id(), RemoteAddress());
        if (opened_ && server_.handlers.onClose) server_.handlers.onClose(*this);
    }

    std::shared_ptr<asio::io_context> ioHold_;  // first member: the last to go
    Server::Impl& server_;
    asio::io_context& io_;
    tcp::socket socket_;
    asio::steady_timer handshakeTimer_, aliveTimer_;
    Phase phase_ = Phase::AwaitHandshake;
    std::atomic<bool> opened_{false};
    bool writing_ = false;
    bool closeAfterWrite_ = false;
    bool lingering_ = false;  // all sent, waiting for the client to hang up
    bool left_ = false;       // unregistered and its close told
    bool aliveArmed_ = false;
    bool paused_ = false;  // not reading: backlogged
    bool kicked_ = false;
    bool ws_ = false;
    bool closeSent_ = false;  // a WebSocket close frame is queued
    bool draining_ = false;
    std::string drainReason_;
    int laterInFlight_ = 0;
    std::size_t queuedBytes_ = 0;  // queued_ and inflight_
    std::chrono::steady_clock::time_point lastHeard_;
    std::vector<Bytes> queued_, inflight_;
    std::vector<asio::const_buffer> buffers_;
    Bytes inbuf_;
    Bytes frames_;  // WebSocket bytes not yet taken apart into frames
    std::array<std::uint8_t, 8192> readbuf_{};
};

void Server::Impl::Accept(tcp::acceptor& acceptor) {
    auto io = pool.Next();
    {
        // Made while descriptors are still there: a context's first timer needs one of its own.
        std::lock_guard lock(mutex);
        auto& wait = acceptWaits[&acceptor];
        if (!wait) wait = std::make_unique<asio::steady_timer>(*io);
    }
    acceptor.async_accept(*io, [this, &acceptor, io](std::error_code ec, tcp::socket socket) {
        if (ec) {
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
            // Out of descriptors or memory: trying again at once would spin a core while nothing
            // has changed. Wait a little and keep serving the ones already connected.
            if (ec == asio::error::no_descriptors || ec == std::errc::too_many_files_open_in_system ||
                ec == asio::error::no_buffer_space || ec == asio::error::no_memory) {
                if (!outOfDescriptors.exchange(true))
                    std::fprintf(stderr, "quillast-server: cannot accept: %s; waiting\n",
                                 ec.message().c_str());
                asio::steady_timer* wait = nullptr;
                if (!registry.WhileOpen([&] {
                        std::lock_guard lock(mutex);
                        wait = acceptWaits[&acceptor].get();
                    }))
                    return;
                wait->expires_after(options.acceptBackoff);
                wait->async_wait([this, &acceptor](std::error_code e) {
                    if (!e) Accept(acceptor);
                });
                return;
            }
            return Accept(acceptor);
        }
        outOfDescriptors = false;
        std::error_code epErr;
        auto ep = socket.remote_endpoint(epErr);
        std::string address = epErr ? std::string("?") : ep.address().to_string();
        auto c = std::make_shared<Connection>(*this, io, std::move(socket), nextId++, address);
        if (Admit(std::move(c), io)) Accept(acceptor);
    });
}

bool Server::Impl::Admit(std::shared_ptr<Connection> c, const std::shared_ptr<asio::io_context>& io) {
    bool over = false;
    // Accepted as the server stops: Stop has taken its list, so nobody would close it.
    if (!registry.Add(c->Id(), c, c->RemoteAddress(), options.maxConnectionsPerAddress, over)) return false;
    ++stats.accepted;
    asio::post(*io, [c, over] {
        if (over)
            c->Refuse("too many connections");
        else
            c->Start();
    });
    return true;
}

void Server::AdoptWebSocket(int fd, std::string address, std::vector<std::uint8_t> early) {
    auto& im = *impl_;
    std::shared_ptr<asio::io_context> io;
    im.registry.WhileOpen([&] { io = im.pool.Next(); });
    if (!io) {
        ::close(fd);
        return;
    }
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    std::error_code ec;
    tcp::socket socket(*io);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
        ::close(fd);
        return;
    }
    socket.assign(local.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), fd, ec);
    if (ec) {
        ::close(fd);
        return;
    }
    auto c = std::make_shared<Connection>(im, io, std::move(socket), im.nextId++, std::move(address), true,
                                          std::move(early));
    im.Admit(std::move(c), io);
}

void Server::Impl::Unregister(std::uint64_t id, const std::string& address) {
    registry.Remove(id, address);
}

Server::Server(ServerOptions options, ServerHandlers handlers)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handlers))) {}

Server::~Server() {
    Stop();
}

void Server::Start() {
    auto& im = *impl_;
    if (im.running) return;
    int n = im.options.threads;
    if (n <= 0) n = static_cast<int>(std::min(4u, std::max(1u, std::thread::hardware_concurrency())));
    im.pool.Create(n);
    auto address = asio::ip::make_address(im.options.address);
    for (auto port : im.options.ports) {
        auto acceptor = std::make_unique<tcp::acceptor>(im.pool.First());
        tcp::endpoint ep(address, port);
        acceptor->open(ep.protocol());
        acceptor->set_option(tcp::acceptor::reuse_address(true));
        acceptor->bind(ep);
        acceptor->listen(asio::socket_base::max_listen_connections);
        im.acceptors.push_back(std::move(acceptor));
    }
    im.registry.Open();
    for (auto& a : im.acceptors) im.Accept(*a);
    im.pool.Run();
    im.running = true;
}

void Server::Stop() {
    auto& im = *impl_;
    if (!im.running) return;
    im.running = false;
    asio::post(im.pool.First(), [&im] {
        std::error_code ignored;
        for (auto& a : im.acceptors) a->close(ignored);
    });
    auto live = im.registry.Close();
    for (auto& c : live) c->Close();
    live.clear();
    im.pool.Join();
    {
        // The waits go before the contexts whose timer services they use.
        std::lock_guard lock(im.mutex);
        im.acceptWaits.clear();
    }
    im.acceptors.clear();
    im.pool.Clear();
    im.registry.Clear();
}

bool Server::Drain(std::string reason, std::chrono::milliseconds bound) {
    auto& im = *impl_;
    if (!im.running) return true;
    auto deadline = std::chrono::steady_clock::now() + bound;
    // The ports close first, so new players go to another process at once.
    std::promise<void> closed;
    asio::post(im.pool.First(), [&im, &closed] {
        std::error_code ignored;
        for (auto& a : im.acceptors) a->close(ignored);
        closed.set_value();
    });
    closed.get_future().wait();
    for (auto& c : im.registry.Close()) c->BeginDrain(reason);
    while (im.registry.Count() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return im.registry.Count() == 0;
}

TransportStats Server::Stats() const {
    auto& s = impl_->stats;
    TransportStats t;
    t.accepted = s.accepted;
    t.open = impl_->registry.Count();
    t.handshakes = s.handshakes;
    t.handshakeFailures = s.handshakeFailures;
    t.kickedTooMany = s.kickedTooMany;
    t.kickedNotReading = s.kickedNotReading;
    t.kickedStopping = s.kickedStopping;
    t.kickedOther = s.kickedOther;
    t.droppedBytes = s.droppedBytes;
    return t;
}

std::vector<std::uint16_t> Server::Ports() const {
    std::vector<std::uint16_t> ports;
    for (auto& a : impl_->acceptors) {
        std::error_code ec;
        auto ep = a->local_endpoint(ec);
        ports.push_back(ec ? 0 : ep.port());
    }
    return ports;
}

std::size_t Server::ConnectionCount() const {
    return impl_->registry.Count();
}

std::vector<SessionPtr> Server::Sessions() const {
    std::vector<SessionPtr> out;
    for (auto& c : impl_->registry.Live())
        if (c->Opened()) out.push_back(c);
    return out;
}

}  // namespace pomelo
