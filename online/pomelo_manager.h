#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "core/singleton.h"
#include "online/request_data.h"
#include "platform/dispatcher.h"
#include "pomelo/backoff.h"
#include "pomelo/client.h"

// The one server connection of the game. Replies reach the main thread through the dispatcher;
// a request that gets no reply calls its error callback on the network thread.
//
// The network thread never touches the engine: it queues into the manager's own inbox, and a pump
// that re-queues itself on the engine's dispatcher empties that inbox once a frame. When the
// engine goes, the pump goes with its queue, so a late reply cannot reach a dead engine, and the
// connection is closed with it: the network thread is stopped and joined before the engine's
// teardown ends, never left running into the process's exit.
class PomeloManager : public common::Singleton<PomeloManager> {
  public:
    using Json = nlohmann::json;

    // Made on first use, through the single-instance holder.
    static PomeloManager& Instance() { return *common::Singleton<PomeloManager>::Instance(); }
    ~PomeloManager();

    // Opens a new connection and logs in. The dispatcher of the running engine is taken here.
    void Init();
    // Sends the log-in request on the current connection.
    void Entry();
    void Request(const std::string& route, const Json& msg, std::function<void(const RequestData&)> onSuccess,
                 std::function<void()> onError);
    // Runs `f` on the main thread with the replies, from any thread (a failure seen on the network
    // thread told where the game can act on it).
    void OnMainThread(std::function<void()> f) { inbox_.Enqueue(std::move(f)); }
    // Accepted and ignored: nothing is sent.
    void Notify(const std::string& route, const Json& msg);
    std::shared_ptr<pomelo::Client> PClient() const { return pclient.load(); }

    // Drops the connection and any pending reconnection and forgets the dispatcher (tests, and the
    // app before its engine goes).
    void Close();

    // The log-in name: "quillast" and the local wall time in milliseconds since 1970, read as if
    // it were UTC (no time-zone correction).
    static std::string LoginName(std::chrono::system_clock::time_point now);
    // 4050 or 4051 (the first two ports), each half the time.
    int PickPort();
    void Seed(std::uint64_t seed);
    // For tests: where the last Init went and how long it waited first.
    int LastPort() const { return lastPort_; }
    std::chrono::milliseconds LastDelay() const { return lastDelay_; }
    // Options for the clients Init makes (tests shorten the time-outs).
    void SetClientOptions(pomelo::ClientOptions options) { options_ = std::move(options); }
    void SetBackoff(pomelo::Backoff backoff) { backoff_ = std::move(backoff); }
    // Pins the dispatcher that carries the pump (tests without an engine drain it themselves).
    void SetDispatcher(platform::MainThreadDispatcher* dispatcher) {
        pinned_ = dispatcher;
        pump_ = nullptr;
    }

    // The current client, swapped on the main thread and read from the network thread. A lock
    // rather than std::atomic<std::shared_ptr>, which not every standard library has yet.
    class ClientSlot {
      public:
        std::shared_ptr<pomelo::Client> load() const {
            std::lock_guard<std::mutex> lock(mutex_);
            return client_;
        }
        std::shared_ptr<pomelo::Client> exchange(std::shared_ptr<pomelo::Client> next) {
            std::lock_guard<std::mutex> lock(mutex_);
            client_.swap(next);
            return next;
        }

      private:
        mutable std::mutex mutex_;
        std::shared_ptr<pomelo::Client> client_;
    };
    ClientSlot pclient;

  private:
    friend class common::SingletonAccess;
    PomeloManager() = default;

    // Carried by the pump's queued step; its end without a successor means the dispatcher that
    // carried it went away (or was cleared).
    struct PumpToken {
        std::weak_ptr<PomeloManager*> manager;
        ~PumpToken();
    };

    void OnState(std::uint64_t generation, pomelo::ConnectionState state);
    void Reconnect();
    // Starts the pump on the current engine's dispatcher unless one is running.
    void EnsurePump();
    static void SchedulePump(platform::MainThreadDispatcher* d, std::shared_ptr<PumpToken> token);
    void PumpGone(const PumpToken* token);

    pomelo::ClientOptions options_;
    pomelo::Backoff backoff_;
    std::mt19937_64 rng_{std::random_device{}()};
    platform::MainThreadDispatcher inbox_;
    platform::MainThreadDispatcher* pinned_ = nullptr;
    const PumpToken* pump_ = nullptr;  // the running pump's token
    std::shared_ptr<PomeloManager*> self_ = std::make_shared<PomeloManager*>(this);
    std::atomic<std::uint64_t> generation_{0};
    bool failedSinceHandshake_ = false;
    int lastPort_ = 0;
    std::chrono::milliseconds lastDelay_{0};
};
