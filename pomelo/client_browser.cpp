// The client in a web page: the same protocol over the browser's WebSocket, one Pomelo package
// per binary frame. The page has one thread, so every callback comes from the browser's event
// loop between frames, never during one. The host is the WebSocket address ("ws://HOST:PORT/ws"
// or "wss://..."); a plain host name is reached as ws://HOST:PORT/ws.
#include <emscripten/eventloop.h>
#include <emscripten/websocket.h>

#include <unordered_map>
#include <vector>

#include "pomelo/client.h"
#include "pomelo/codec.h"
#include "pomelo/handshake.h"

namespace pomelo {

struct Client::Impl {
    explicit Impl(ClientOptions o) : options(std::move(o)) {}
    ~Impl() {
        quiet = true;
        Finish(ConnectionState::Closed);
    }

    struct Timer {
        Impl* owner;
        long id = 0;
        std::function<void()> fn;
    };

    ClientOptions options;
    EMSCRIPTEN_WEBSOCKET_T socket = 0;
    ConnectionState state = ConnectionState::Closed;
    bool handshakeDone = false;
    double heartbeatSeconds = 0;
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
    std::unordered_map<std::uint32_t, std::pair<ReplyHandler, long>> pending;
    std::vector<std::pair<std::uint32_t, Bytes>> beforeHandshake;
    std::unordered_map<long, Timer*> timers;
    long connectTimer = 0, handshakeTimer = 0, heartbeatTimer = 0, aliveTimer = 0;

    // A browser timeout that runs fn unless cancelled or the client is gone first.
    long After(double ms, std::function<void()> fn) {
        auto* t = new Timer{this, 0, std::move(fn)};
        t->id = emscripten_set_timeout(
            [](void* data) {
                auto* timer = static_cast<Timer*>(data);
                timer->owner->timers.erase(timer->id);
                auto run = std::move(timer->fn);
                delete timer;
                run();
            },
            ms, t);
        timers[t->id] = t;
        return t->id;
    }
    void Cancel(long& id) {
        if (id == 0) return;
        if (auto it = timers.find(id); it != timers.end()) {
            emscripten_clear_timeout(id);
            delete it->second;
            timers.erase(it);
        }
        id = 0;
    }
    template <class Rep, class Period>
    static double Ms(std::chrono::duration<Rep, Period> d) {
        return std::chrono::duration<double, std::milli>(d).count();
    }

    void Report(ConnectionState s) {
        state = s;
        if (!quiet && stateHandler) stateHandler(s);
    }

    void Finish(ConnectionState s) {
        if (finished) return;
        finished = true;
        if (socket > 0) {
            emscripten_websocket_close(socket, 1000, nullptr);
            emscripten_websocket_delete(socket);  // also drops its event handlers
            socket = 0;
        }
        for (auto& [id, t] : timers) {
            emscripten_clear_timeout(id);
            delete t;
        }
        timers.clear();
        beforeHandshake.clear();
        auto waiting = std::move(pending);
        pending.clear();
        for (auto& [id, p] : waiting)
            if (!quiet && p.first) p.first(std::nullopt);
        Report(s);
    }

    static std::string Url(const std::string& host, std::uint16_t port) {
        if (host.rfind("ws://", 0) == 0 || host.rfind("wss://", 0) == 0) return host;
        bool v6 = host.find(':') != std::string::npos && host.front() != '[';
        return "ws://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/ws";
    }

    void Start(const std::string& host, std::uint16_t port, std::chrono::milliseconds delay) {
        if (finished || transportUp || socket > 0) return;
        Report(ConnectionState::Connecting);
        std::string url = Url(host, port);
        if (delay.count() > 0) {
            After(Ms(delay), [this, url] { Open(url); });
        } else {
            Open(url);
        }
    }

    void Open(const std::string& url) {
        if (finished) return;
        if (!emscripten_websocket_is_supported()) return Finish(ConnectionState::Error);
        EmscriptenWebSocketCreateAttributes attr;
        emscripten_websocket_init_create_attributes(&attr);
        attr.url = url.c_str();
        attr.createOnMainThread = EM_TRUE;
        socket = emscripten_websocket_new(&attr);
        if (socket <= 0) {
            socket = 0;
            return Finish(ConnectionState::Error);
        }
        connectTimer = After(Ms(options.connectTimeout), [this] {
            connectTimer = 0;
            if (!transportUp) Finish(ConnectionState::TimedOut);
        });
        emscripten_websocket_set_onopen_callback(
            socket, this, [](int, const EmscriptenWebSocketOpenEvent*, void* self) -> EM_BOOL {
                static_cast<Impl*>(self)->OnTransportUp();
                return EM_TRUE;
            });
        emscripten_websocket_set_onmessage_callback(
            socket, this, [](int, const EmscriptenWebSocketMessageEvent* e, void* self) -> EM_BOOL {
                auto* impl = static_cast<Impl*>(self);
                // A text frame is not the protocol: the connection ends.
                if (e->isText) {
                    impl->Finish(ConnectionState::Error);
                } else {
                    impl->OnFrame(ByteView(e->data, e->numBytes));
                }
                return EM_TRUE;
            });
        emscripten_websocket_set_onerror_callback(
            socket, this, [](int, const EmscriptenWebSocketErrorEvent*, void* self) -> EM_BOOL {
                static_cast<Impl*>(self)->Finish(ConnectionState::Error);
                return EM_TRUE;
            });
        emscripten_websocket_set_onclose_callback(
            socket, this, [](int, const EmscriptenWebSocketCloseEvent*, void* self) -> EM_BOOL {
                auto* impl = static_cast<Impl*>(self);
                impl->Finish(impl->transportUp ? ConnectionState::Disconnected : ConnectionState::Error);
                return EM_TRUE;
            });
    }

    void OnTransportUp() {
        if (finished) return;
        transportUp = true;
        Cancel(connectTimer);
        Report(ConnectionState::Connected);
        if (onReady) {
            auto cb = std::move(onReady);
            cb();
        }
        if (!finished && handshakeUser && !handshakeSent) SendHandshake();
    }

    void SendHandshake() {
        if (finished || handshakeSent) return;
        handshakeSent = true;
        auto body = MakeHandshakeRequest(options.sysType, options.sysVersion, *handshakeUser);
        if (auto pkg = EncodePackage(PackageType::Handshake, body)) Write(*pkg);
        handshakeTimer = After(Ms(options.handshakeTimeout), [this] {
            handshakeTimer = 0;
            if (!handshakeDone) Finish(ConnectionState::TimedOut);
        });
    }

    void Write(const Bytes& bytes) {
        if (finished || socket <= 0) return;
        if (emscripten_websocket_send_binary(socket, const_cast<std::uint8_t*>(bytes.data()),
                                             static_cast<std::uint32_t>(bytes.size())) != EMSCRIPTEN_RESULT_SUCCESS)
            Finish(ConnectionState::Error);
    }

    // One frame carries one package; a frame that is not exactly one whole package ends it.
    void OnFrame(ByteView frame) {
        if (finished) return;
        auto d = DecodePackage(frame, options.maxBody);
        if (d.error != DecodeError::None || d.consumed != frame.size()) return Finish(ConnectionState::Error);
        RefreshAlive();
        Handle(d.package);
    }

    void RefreshAlive() {
        if (!handshakeDone || heartbeatSeconds <= 0) return;
        Cancel(aliveTimer);
        aliveTimer = After(heartbeatSeconds * 2000, [this] {
            aliveTimer = 0;
            Finish(ConnectionState::TimedOut);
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
        Cancel(handshakeTimer);
        dict = std::move(reply->dict);
        heartbeatSeconds = reply->heartbeatSeconds;
        if (auto ack = EncodePackage(PackageType::HandshakeAck, ByteView())) Write(*ack);
        handshakeDone = true;
        RefreshAlive();
        ScheduleHeartbeat();
        if (onHandshake && !quiet) {
            auto cb = std::move(onHandshake);
            cb(reply->raw);
        }
        // Requests made while waiting go out after whatever the handshake callback sent first.
        After(0, [this] {
            auto queued = std::move(beforeHandshake);
            beforeHandshake.clear();
            for (auto& [id, b] : queued) Write(b);
        });
    }

    void ScheduleHeartbeat() {
        if (heartbeatSeconds <= 0 || finished) return;
        heartbeatTimer = After(heartbeatSeconds * 1000, [this] {
            heartbeatTimer = 0;
            if (auto pkg = EncodePackage(PackageType::Heartbeat, ByteView())) Write(*pkg);
            ScheduleHeartbeat();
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
            auto handler = std::move(it->second.first);
            Cancel(it->second.second);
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
        long timer = After(Ms(options.requestTimeout), [this, id] {
            auto it = pending.find(id);
            if (it == pending.end()) return;
            auto h = std::move(it->second.first);
            pending.erase(it);
            // Given up on: a request still waiting for the handshake is not sent later.
            std::erase_if(beforeHandshake, [id](const auto& q) { return q.first == id; });
            if (!quiet && h) h(std::nullopt);
        });
        pending[id] = {std::move(handler), timer};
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
            Write(pkg);
        else
            beforeHandshake.emplace_back(id, std::move(pkg));
    }
};

Client::Client(ClientOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {}

Client::~Client() = default;

void Client::OnStateChanged(StateHandler handler) {
    impl_->stateHandler = std::move(handler);
}

void Client::OnKick(PushHandler handler) {
    impl_->kickHandler = std::move(handler);
}

void Client::On(std::string route, PushHandler handler) {
    impl_->pushHandlers[std::move(route)] = std::move(handler);
}

void Client::InitClient(std::string host, std::uint16_t port, std::function<void()> onReady,
                        std::chrono::milliseconds delay) {
    impl_->onReady = std::move(onReady);
    impl_->Start(host, port, delay);
}

void Client::Connect(Json user, std::function<void(const Json&)> onHandshake) {
    if (impl_->finished || impl_->handshakeSent) return;
    impl_->onHandshake = std::move(onHandshake);
    impl_->handshakeUser = std::move(user);
    if (impl_->transportUp) impl_->SendHandshake();
}

void Client::Request(std::string route, Json msg, ReplyHandler onReply) {
    impl_->SendRequest(std::move(route), std::move(msg), std::move(onReply));
}

void Client::Notify(std::string route, Json msg) {
    impl_->SendNotify(std::move(route), std::move(msg));
}

void Client::Disconnect() {
    impl_->Finish(ConnectionState::Closed);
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
