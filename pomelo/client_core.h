#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pomelo/client.h"
#include "pomelo/codec.h"
#include "pomelo/handshake.h"

namespace pomelo {

// The protocol half of a client, shared by the TCP client (client.cpp) and the browser's
// (client_browser.cpp): what each package means and what goes out. The transport (Derived)
// supplies Write, Finish, and its timers: CancelHandshakeTimer, RefreshAlive, ScheduleHeartbeat,
// StartRequestTimer (returning a Timer), CancelTimer(Timer&) and Later(fn), which runs fn after
// whatever is running now.
template <class Derived, class Timer>
struct ClientCore {
    using Json = nlohmann::json;
    using StateHandler = Client::StateHandler;
    using ReplyHandler = Client::ReplyHandler;
    using PushHandler = Client::PushHandler;

    struct Pending {
        ReplyHandler handler;
        Timer timer;
    };

    explicit ClientCore(ClientOptions o) : options(std::move(o)) {}

    ClientOptions options;
    std::atomic<ConnectionState> state{ConnectionState::Closed};
    std::atomic<bool> handshakeDone{false};
    std::atomic<double> heartbeatSeconds{0};
    bool finished = false;
    bool quiet = false;
    bool transportUp = false;
    bool handshakeSent = false;
    bool inHandshakeCallback = false;  // what it asks for is sent at once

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

    Derived& self() { return static_cast<Derived&>(*this); }

    void Report(ConnectionState s) {
        state = s;
        if (!quiet && stateHandler) stateHandler(s);
    }

    // The end of a connection, once the transport is closed: every waiting request is answered
    // with "no reply", then the final state is told.
    void Abandon(ConnectionState s) {
        beforeHandshake.clear();
        auto waiting = std::move(pending);
        pending.clear();
        for (auto& [id, p] : waiting) {
            self().CancelTimer(p.timer);
            if (!quiet && p.handler) p.handler(std::nullopt);
        }
        Report(s);
    }

    // The handshake package; false when it could not be made.
    std::optional<Bytes> HandshakePackage() {
        handshakeSent = true;
        return EncodePackage(PackageType::Handshake,
                             MakeHandshakeRequest(options.sysType, options.sysVersion, *handshakeUser));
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
                return self().Finish(ConnectionState::Disconnected);
            }
            case PackageType::HandshakeAck:
                return self().Finish(ConnectionState::Error);
        }
    }

    void OnHandshakeReply(const Bytes& body) {
        if (!handshakeSent || handshakeDone) return self().Finish(ConnectionState::Error);
        auto reply =
            ParseHandshakeReply(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        if (!reply || reply->code != kHandshakeOk) return self().Finish(ConnectionState::Error);
        self().CancelHandshakeTimer();
        dict = std::move(reply->dict);
        heartbeatSeconds = reply->heartbeatSeconds;
        if (auto ack = EncodePackage(PackageType::HandshakeAck, ByteView())) self().Write(std::move(*ack));
        handshakeDone = true;
        self().RefreshAlive();
        self().ScheduleHeartbeat();
        if (onHandshake && !quiet) {
            auto cb = std::move(onHandshake);
            // What the callback asks for goes out at once, ahead of the requests that waited.
            inHandshakeCallback = true;
            cb(reply->raw);
            inHandshakeCallback = false;
        }
        // The requests that waited go out now, before any made meanwhile on another thread (still
        // queued behind this handler), so every request leaves in the order it was made.
        if (finished) return;
        auto queued = std::move(beforeHandshake);
        beforeHandshake.clear();
        for (auto& [id, b] : queued) self().Write(std::move(b));
    }

    void OnData(const Bytes& body) {
        auto d = DecodeMessage(body, &dict);
        if (d.error != DecodeError::None) return self().Finish(ConnectionState::Error);
        Message& m = d.message;
        auto parsed = Json::parse(m.body, nullptr, false);
        if (m.type == MessageType::Response) {
            auto it = pending.find(m.id);
            if (it == pending.end()) return;  // late reply to a request that already timed out
            auto handler = std::move(it->second.handler);
            self().CancelTimer(it->second.timer);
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
        auto pkg = DataPackage(MessageType::Request, id, std::move(route), msg);
        if (!pkg) {
            if (!quiet && handler) handler(std::nullopt);
            return;
        }
        pending[id] = Pending{std::move(handler), self().StartRequestTimer(id)};
        Queue(id, std::move(*pkg));
    }

    // The request's time ran out: its no-reply callback, and it is not sent later.
    void RequestTimedOut(std::uint32_t id) {
        auto it = pending.find(id);
        if (it == pending.end()) return;
        auto h = std::move(it->second.handler);
        pending.erase(it);
        std::erase_if(beforeHandshake, [id](const auto& q) { return q.first == id; });
        if (!quiet && h) h(std::nullopt);
    }

    void SendNotify(std::string route, Json msg) {
        if (finished) return;
        if (auto pkg = DataPackage(MessageType::Notify, 0, std::move(route), msg)) Queue(0, std::move(*pkg));
    }

    std::optional<Bytes> DataPackage(MessageType type, std::uint32_t id, std::string route, const Json& msg) {
        Message m{type, id, std::move(route), msg.dump()};
        auto bytes = EncodeMessage(m, &dict);
        if (!bytes) return std::nullopt;
        return EncodePackage(PackageType::Data, *bytes, options.maxBody);
    }

    void Queue(std::uint32_t id, Bytes pkg) {
        if (handshakeDone)
            self().Write(std::move(pkg));
        else
            beforeHandshake.emplace_back(id, std::move(pkg));
    }
};

}  // namespace pomelo
