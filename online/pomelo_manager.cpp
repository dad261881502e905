/*
 * Keeps one client connected and carries its events from the network thread to the main thread.
 * Init replaces the client and raises generation_; the state and handshake callbacks hold the
 * number they were made with, so those of a replaced client are dropped. State changes and
 * successful replies go into inbox_, which the pump empties from the dispatcher's queue, and a
 * lost connection comes back through OnState and Reconnect to Init. Init and Request start the
 * pump when none is running; Close ends connection, inbox and pump together.
 */
#include "online/pomelo_manager.h"

#include <ctime>

#include "online/protocol_route.h"
#include "online/server_host.h"
#include "platform/dispatcher.h"
#include "platform/engine.h"
#include "platform/log.h"

PomeloManager::~PomeloManager() {
    self_.reset();  // a pump step still queued somewhere finds no manager
    Close();
}

PomeloManager::PumpToken::~PumpToken() {
    if (auto m = manager.lock()) (*m)->PumpGone(this);
}

void PomeloManager::PumpGone(const PumpToken* token) {
    // A stale pump (replaced, or stopped by Close) just ends; the running one ending means its
    // dispatcher is gone, and with it the engine the replies were for.
    if (token != pump_) return;
    pump_ = nullptr;
    Close();
}

std::string PomeloManager::LoginName(std::chrono::system_clock::time_point now) {
    auto t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // Adding the UTC offset turns the instant into local wall time: 1000 ms after the epoch at
    // UTC+1 is 1000 + 3600 * 1000, which gives "quillast3601000".
    ms += static_cast<long long>(local.tm_gmtoff) * 1000;
    return "quillast" + std::to_string(ms);
}

int PomeloManager::PickPort() {
    std::uniform_int_distribution<int> k(0, 1);
    int index = k(rng_);
    if (ServerHost::ports.empty()) return 0;
    // The clamp covers a shorter list: when ServerHost::Use has left one port, a drawn index of 1
    // becomes 0 and that port is used both ways.
    return ServerHost::ports[std::min<std::size_t>(index, ServerHost::ports.size() - 1)];
}

void PomeloManager::Seed(std::uint64_t seed) {
    rng_.seed(seed);
}

void PomeloManager::Init() {
    EnsurePump();
    int port = PickPort();
    lastPort_ = port;
    // After a failure the next attempt waits, growing each time; a dead server is not hammered.
    lastDelay_ = failedSinceHandshake_ ? backoff_.Next() : std::chrono::milliseconds(0);

    auto client = std::make_shared<pomelo::Client>(options_);
    // Raised before the old client is disconnected, so a state change that this causes carries an
    // outdated number and OnState does not answer it with another reconnection.
    std::uint64_t generation = ++generation_;
    auto previous = pclient.exchange(client);
    if (previous) previous->Disconnect();

    client->OnStateChanged([this, generation](pomelo::ConnectionState s) {
        // Reconnection runs on the main thread, where pclient is replaced.
        inbox_.Enqueue([this, generation, s] { OnState(generation, s); });
    });
    client->On(ProtocolRoute::ON_LEAVE, [](const Json& data) { platform::Log("onLeave", data.dump()); });
    // The callback is handed to the client itself, so it holds the client weakly; a strong pointer
    // stored there would let the client keep itself alive.
    std::weak_ptr<pomelo::Client> weak = client;
    client->InitClient(
        ServerHost::ip, static_cast<std::uint16_t>(port),
        [this, weak, generation] {
            auto c = weak.lock();
            if (!c) return;
            c->Connect(Json::object(), [this, generation](const Json&) {
                if (generation != generation_) return;
                inbox_.Enqueue([this, generation] {
                    // Checked a second time because Init or Close may have run between queuing and
                    // draining; an old handshake must not reset the waiting time of a newer
                    // attempt.
                    if (generation == generation_) {
                        failedSinceHandshake_ = false;
                        backoff_.Reset();
                    }
                });
                Entry();
            });
        },
        lastDelay_);
}

void PomeloManager::Entry() {
    auto c = pclient.load();
    if (!c) return;
    auto name = LoginName(std::chrono::system_clock::now());
    c->Request(ProtocolRoute::CONNECTOR_ENTRY, {{wire::kUsername, name}, {wire::kRid, name}},
               [](std::optional<Json>) {});
}

void PomeloManager::Request(const std::string& route, const Json& msg,
                            std::function<void(const RequestData&)> onSuccess,
                            std::function<void()> onError) {
    auto c = pclient.load();
    if (!c) {
        // With no client the error callback runs at once on the caller's thread, before Request
        // returns.
        if (onError) onError();
        return;
    }
    // Without a running pump a reply would stay in inbox_ and onSuccess would not be called.
    EnsurePump();
    c->Request(
        route, msg,
        [this, onSuccess = std::move(onSuccess), onError = std::move(onError)](std::optional<Json> reply) {
            if (!reply) {
                if (onError) onError();
                return;
            }
            RequestData data(*reply);
            // The step owns copies of the callback and the data, because it runs after this reply
            // callback has returned.
            if (onSuccess) inbox_.Enqueue([onSuccess, data] { onSuccess(data); });
        });
}

void PomeloManager::Notify(const std::string&, const Json&) {}

void PomeloManager::Close() {
    // State changes already queued or still arriving no longer match, so a deliberate close does
    // not start a reconnection.
    ++generation_;
    // Dropping the last reference joins the network thread, so no callback outlives this call.
    auto previous = pclient.exchange(nullptr);
    if (previous) previous->Disconnect();
    previous.reset();
    // Emptied after the client is released, so steps its callbacks queued during the shutdown are
    // dropped too.
    inbox_.Clear();
    pump_ = nullptr;
    failedSinceHandshake_ = false;
    backoff_.Reset();
}

void PomeloManager::OnState(std::uint64_t generation, pomelo::ConnectionState state) {
    if (generation != generation_) return;  // a replaced client
    switch (state) {
        // A plain close is final; the three failure states below open a new connection.
        case pomelo::ConnectionState::Closed:
            platform::Log("OnClose");
            break;
        case pomelo::ConnectionState::Disconnected:
            platform::Log("OnDisconnect");
            Reconnect();
            break;
        case pomelo::ConnectionState::TimedOut:
            platform::Log("OnTimeout");
            Reconnect();
            break;
        case pomelo::ConnectionState::Error:
            platform::Log("OnError");
            Reconnect();
            break;
        case pomelo::ConnectionState::Connecting:
        case pomelo::ConnectionState::Connected:
            break;
    }
}

// The flag makes Init take its delay from backoff_. Init also raises generation_, so when one
// client reports both an error and a disconnect, only the first leads to a new attempt.
void PomeloManager::Reconnect() {
    failedSinceHandshake_ = true;
    Init();
}

void PomeloManager::EnsurePump() {
    if (pump_) return;
    // A pinned dispatcher wins over the engine's. With neither, no pump starts, and the next Init
    // or Request tries again.
    platform::MainThreadDispatcher* d = pinned_;
    if (!d)
        if (auto* e = platform::Engine::CurrentOrNull()) d = &e->dispatcher();
    if (!d) return;
    auto token = std::make_shared<PumpToken>();
    token->manager = self_;
    // Kept only to compare identities, not to own the token. It must be set before the token is
    // moved away and before the first step runs, since that step ends the pump if the two differ.
    pump_ = token.get();
    SchedulePump(d, std::move(token));
}

void PomeloManager::SchedulePump(platform::MainThreadDispatcher* d, std::shared_ptr<PumpToken> token) {
    d->Enqueue([d, token] {
        auto m = token->manager.lock();
        // Returning without queuing again lets go of the token; its destructor then reaches
        // PumpGone, which ignores a token that is not the current one.
        if (!m || (*m)->pump_ != token.get()) return;
        // Queued again first, so a callback that throws does not stop the deliveries after it.
        SchedulePump(d, token);
        (*m)->inbox_.Drain();
    });
}
