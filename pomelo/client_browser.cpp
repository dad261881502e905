// The client in a web page: the same protocol over the browser's WebSocket, one Pomelo package
// per binary frame. The page has one thread, so every callback comes from the browser's event
// loop between frames, never during one. The host is the WebSocket address ("ws://HOST:PORT/ws"
// or "wss://..."); a plain host name is reached as ws://HOST:PORT/ws.
#include <emscripten/eventloop.h>
#include <emscripten/websocket.h>

#include <unordered_map>
#include <vector>

#include "pomelo/client.h"
#include "pomelo/client_core.h"

namespace pomelo {

// The transport half of ClientCore, with a browser timeout id as the Timer type; id 0 means no
// timer. Browser callbacks hold a raw pointer to this object, so the socket and the timers must be
// gone before it is.
struct Client::Impl : ClientCore<Client::Impl, long> {
    explicit Impl(ClientOptions o) : ClientCore(std::move(o)) {}
    ~Impl() {
        // Set before Finish, so that Report and Abandon change state without calling user
        // handlers.
        quiet = true;
        Finish(ConnectionState::Closed);
    }

    // The heap record behind one browser timeout. The timers map owns it until it fires or is
    // cancelled; whichever comes first frees it.
    struct Timeout {
        Impl* owner;
        long id = 0;
        std::function<void()> fn;
    };

    EMSCRIPTEN_WEBSOCKET_T socket = 0;
    std::unordered_map<long, Timeout*> timers;
    // Each is 0 while not armed. Their callbacks zero the field first, since the record is already
    // freed by then.
    long connectTimer = 0, handshakeTimer = 0, heartbeatTimer = 0, aliveTimer = 0;

    // A browser timeout that runs fn unless cancelled or the client is gone first.
    long After(double ms, std::function<void()> fn) {
        auto* t = new Timeout{this, 0, std::move(fn)};
        // The id can be filled in after the call because the callback cannot run until control
        // returns to the event loop.
        t->id = emscripten_set_timeout(
            [](void* data) {
                auto* timer = static_cast<Timeout*>(data);
                // The record is unlisted and freed before fn runs: fn may call Finish, which
                // deletes whatever is still in timers, and would free this one twice. The closure
                // is moved out first because it lives in the record.
                timer->owner->timers.erase(timer->id);
                auto run = std::move(timer->fn);
                delete timer;
                run();
            },
            ms, t);
        timers[t->id] = t;
        return t->id;
    }
    void CancelTimer(long& id) {
        if (id == 0) return;
        // An id that has already fired is not found, so it is only zeroed.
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

    // The one way to a final state. The flag goes up first, so the first reason wins and a handler
    // that calls Disconnect from within Abandon returns at once.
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
        // Makes the CancelTimer calls in Abandon return immediately.
        for (auto& [id, p] : pending) p.timer = 0;  // cleared above
        Abandon(s);
    }

    static std::string Url(const std::string& host, std::uint16_t port) {
        // A full address is used as it stands, and the port is ignored.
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
        // The client may have been closed during the delay, or by the state handler when it was
        // told Connecting.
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
        // Armed only now, so the delay given to InitClient does not count against connectTimeout.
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
                // A close before the socket ever opened is a failed connection, not a server
                // hanging up.
                impl->Finish(impl->transportUp ? ConnectionState::Disconnected : ConnectionState::Error);
                return EM_TRUE;
            });
    }

    void OnTransportUp() {
        if (finished) return;
        // Set before any callback, so a Connect made from one sends its handshake immediately.
        transportUp = true;
        CancelTimer(connectTimer);
        Report(ConnectionState::Connected);
        if (onReady) {
            auto cb = std::move(onReady);
            cb();
        }
        // Covers a Connect made before the transport was up. If onReady called Connect,
        // handshakeSent is already set; if it called Disconnect, finished is.
        if (!finished && handshakeUser && !handshakeSent) SendHandshake();
    }

    // Needs handshakeUser to be set, as HandshakePackage dereferences it; both callers see to
    // that. HandshakePackage also sets handshakeSent, which keeps a second handshake from going
    // out.
    void SendHandshake() {
        if (finished || handshakeSent) return;
        if (auto pkg = HandshakePackage()) Write(*pkg);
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
        // Nothing is carried over between frames, so Incomplete is an error here too. A package
        // with a 10-byte body takes 14 bytes; in a 16-byte frame, consumed is 14 and the
        // connection ends.
        if (d.error != DecodeError::None || d.consumed != frame.size()) return Finish(ConnectionState::Error);
        // Does nothing for the handshake reply itself, as handshakeDone is still false;
        // OnHandshakeReply calls it again once it is set.
        RefreshAlive();
        Handle(d.package);
    }

    void RefreshAlive() {
        if (!handshakeDone || heartbeatSeconds <= 0) return;
        CancelTimer(aliveTimer);
        // Two silent intervals end the connection: with a 3-second heartbeat, 6000 ms after the
        // last good frame.
        aliveTimer = After(heartbeatSeconds * 2000, [this] {
            aliveTimer = 0;
            Finish(ConnectionState::TimedOut);
        });
    }

    void ScheduleHeartbeat() {
        if (heartbeatSeconds <= 0 || finished) return;
        heartbeatTimer = After(heartbeatSeconds * 1000, [this] {
            heartbeatTimer = 0;
            if (auto pkg = EncodePackage(PackageType::Heartbeat, ByteView())) Write(*pkg);
            // Each beat arms the next. If Write failed, finished is set and the chain stops here.
            ScheduleHeartbeat();
        });
    }

    void CancelHandshakeTimer() { CancelTimer(handshakeTimer); }
    void Later(std::function<void()> fn) { After(0, std::move(fn)); }
    // The id is kept in the Pending entry, so a reply can cancel it.
    long StartRequestTimer(std::uint32_t id) {
        return After(Ms(options.requestTimeout), [this, id] { RequestTimedOut(id); });
    }
};

Client::Client(ClientOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {}

// Client cannot be copied, so this releases the only owner and runs ~Impl.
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
    // Without a delay, Connecting, and Error if no socket can be made, are reported inside this
    // call.
    impl_->Start(host, port, delay);
}

void Client::Connect(Json user, std::function<void(const Json&)> onHandshake) {
    // Once a handshake is sent, a further call is ignored and its onHandshake is dropped.
    if (impl_->finished || impl_->handshakeSent) return;
    impl_->onHandshake = std::move(onHandshake);
    impl_->handshakeUser = std::move(user);
    if (impl_->transportUp) impl_->SendHandshake();
}

void Client::Request(std::string route, Json msg, ReplyHandler onReply) {
    // On a finished client the no-reply callback runs inside this call.
    impl_->SendRequest(std::move(route), std::move(msg), std::move(onReply));
}

void Client::Notify(std::string route, Json msg) {
    impl_->SendNotify(std::move(route), std::move(msg));
}

void Client::Disconnect() {
    // Waiting requests get their no-reply callbacks, and Closed is reported, before this returns.
    // After another final state it does nothing.
    impl_->Finish(ConnectionState::Closed);
}

ConnectionState Client::State() const {
    // Closed before InitClient as well as after Disconnect.
    return impl_->state;
}
bool Client::HandshakeDone() const {
    // Stays true after the connection ends.
    return impl_->handshakeDone;
}
double Client::HeartbeatSeconds() const {
    return impl_->heartbeatSeconds;
}

}  // namespace pomelo
