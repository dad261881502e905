/*
 * Plays the game's requests against a stock pomelo server in separate processes, to show that the
 * client follows the protocol and not just the habits of our own server. It is one long test
 * because starting the peer is slow: it first retries until the peer answers a real request, then
 * inserts, updates, is refused, reads the ranking, sits through heartbeats and receives a push.
 * Each step builds on the saved id, token and connection of the ones before, so their order
 * matters. It is skipped where the peer cannot be installed or started.
 */
#include <gtest/gtest.h>

#include <thread>

#include "../pomelo-peer/peer_process.h"
#include "core/keys.h"
#include "online/error_code.h"
#include "online/pomelo_manager.h"
#include "online/record_bodies.h"
#include "online/server_host.h"
#include "online/user_entry_request.h"
#include "platform/dispatcher.h"
#include "platform/log.h"
#include "platform/prefs.h"

using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

// Holds accepted and refused replies alike in data, so callers must look at its code; failed means
// that no reply came.
struct Reply {
    std::optional<RequestData> data;
    bool failed = false;
};

}  // namespace

// Our game client against pomelo 2.2.7 from npm, running a small app with the game's routes.
TEST(StockPomeloPeer, GameRequestsWorkAgainstAServerWeDidNotWrite) {
    // Install returns a reason when it did not work; the test is then skipped, not failed.
    if (auto why = peer::Install()) GTEST_SKIP() << *why;
    // A one-second heartbeat, so "past two intervals" below is a short wait.
    ::setenv("QUILLAST_PEER_HEARTBEAT", "1", 1);

    platform::MainThreadDispatcher dispatcher;
    auto& manager = PomeloManager::Instance();
    manager.SetDispatcher(&dispatcher);
    pomelo::ClientOptions o;
    // Below the 5000ms that send waits, so a lost request can end within it.
    o.requestTimeout = 3000ms;
    manager.SetClientOptions(o);
    manager.SetBackoff(pomelo::Backoff(50ms, 500ms, 3));
    ServerHost::ip = "127.0.0.1";
    platform::LogCapture log;

    auto pump = [&](const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            dispatcher.Drain();
            if (done()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return done();
    };
    auto send = [&](void (UserEntryRequest::*op)(const Json&), const Json& body) {
        auto out = std::make_shared<Reply>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto r = UserEntryRequest::Create();
        (r.get()->*op)(body);
        r->OnSuccess = [out, done](const RequestData& d) {
            out->data = d;
            *done = true;
        };
        // Refusals take the same path as successes, which lets the wrong-token step below read its
        // FAIL code from data.
        r->OnError = r->OnSuccess;
        r->OnFail = [out, done] {
            out->failed = true;
            *done = true;
        };
        pump([&] { return done->load(); }, 5000ms);
        return *out;
    };

    // The peer's processes come up one after another; the manager reconnects until they are there.
    // The peer picks its ports before it binds them, so a start that lost a port to someone else
    // (no handshake, or a user server that never answers) gets another go.
    peer::PeerProcess peerServer;
    bool up = false;
    std::string why;
    for (int attempt = 0; attempt < 3 && !up; ++attempt) {
        // Each go starts over: the manager is closed and the old peer stopped before a new start.
        // The new one may get another port, so ports are filled in again before Init.
        manager.Close();
        manager.SetDispatcher(&dispatcher);
        peerServer.Stop();
        std::string reason;
        if (!peerServer.Start(reason)) GTEST_SKIP() << reason;
        ServerHost::ports = {peerServer.Port(), peerServer.Port(), peerServer.Port()};
        manager.Init();
        // This shows only that the front server is up. The game's routes are served by another
        // process, so GetTop is then repeated for up to 10 seconds until it answers OK.
        bool shook = pump([&] { return manager.PClient() && manager.PClient()->HandshakeDone(); }, 15000ms);
        auto backendDeadline = std::chrono::steady_clock::now() + 10s;
        while (shook && !up && std::chrono::steady_clock::now() < backendDeadline) {
            auto r = send(&UserEntryRequest::GetTop, {{"limit", 10}});
            up = r.data && r.data->Code() == ErrorCode::OK;
            if (!up) std::this_thread::sleep_for(250ms);
        }
        if (!up)
            why += "attempt " + std::to_string(attempt + 1) +
                   (shook ? " (the user server never answered): " : " (no handshake): ") +
                   peerServer.LogTail() + "\n";
    }
    ASSERT_TRUE(up) << "the peer never served the game's routes\n" << why;
    // The interval comes from the peer's handshake, so 1 proves that the setting reached it and
    // that the 2.5 second sleep below spans two intervals.
    EXPECT_DOUBLE_EQ(manager.PClient()->HeartbeatSeconds(), 1);

    platform::Prefs prefs = platform::Prefs::InMemory();
    prefs.SetInt(keys::kMaxLevelNum, 30);
    prefs.SetString(keys::kHeroInfor, R"({"lvNum":4,"damageNum":2.5})");
    auto created = send(&UserEntryRequest::Insert, RecordBodies::Insert(prefs, "Peer", "1.25"));
    ASSERT_TRUE(created.data);
    ASSERT_EQ(created.data->Code(), ErrorCode::OK) << created.data->Msg();
    ASSERT_TRUE(RecordBodies::SaveInsertReply(prefs, *created.data));

    prefs.SetInt(keys::kMaxLevelNum, 31);
    auto updated = send(&UserEntryRequest::UAll, *RecordBodies::UpdateAll(prefs, "2"));
    ASSERT_TRUE(updated.data);
    EXPECT_EQ(updated.data->Code(), ErrorCode::OK);

    prefs.SetString(keys::kPlayToken, std::string(64, 'f'));
    auto refused = send(&UserEntryRequest::UAll, *RecordBodies::UpdateAll(prefs, "2"));
    ASSERT_TRUE(refused.data);
    EXPECT_EQ(refused.data->Code(), ErrorCode::FAIL);

    auto own = send(&UserEntryRequest::GetOneCustom, {{"id", prefs.GetString(keys::kPlayID)}});
    ASSERT_TRUE(own.data);
    EXPECT_EQ(own.data->Result()["rownum"], 1);
    // The insert sent 30 and the accepted update 31, so this value shows that the update was
    // stored.
    EXPECT_EQ(own.data->Result()["histroy_level"], 31);
    EXPECT_EQ(own.data->Result()["brave_id"], "Peer");
    auto top = send(&UserEntryRequest::GetTop, {{"limit", 10}});
    ASSERT_TRUE(top.data);
    ASSERT_TRUE(top.data->Result().is_array());
    EXPECT_EQ(top.data->Result()[0]["brave_id"], "Peer");

    // Heartbeats with the peer keep the line open past two of its intervals.
    auto client = manager.PClient();
    std::this_thread::sleep_for(2500ms);
    dispatcher.Drain();
    // The same client object means that the manager did not quietly reconnect during the sleep,
    // which the log check alone might not reveal.
    EXPECT_EQ(manager.PClient(), client);
    EXPECT_FALSE(log.Contains("OnTimeout"));

    // Another player logs in and leaves: the peer pushes "onLeave" to us, which we log.
    auto first = manager.PClient();
    // A bare client beside the manager, with its steps nested because each needs the one before:
    // connect once initialised, log in once connected.
    pomelo::Client other;
    std::atomic<bool> entered{false};
    other.InitClient("127.0.0.1", peerServer.Port(), [&] {
        other.Connect(Json::object(), [&](const Json&) {
            other.Request("connector.entryHandler.enter", {{"username", "peer-kick-test"}, {"rid", "x"}},
                          [&](std::optional<Json>) { entered = true; });
        });
    });
    // The login must be complete before the disconnect, or the peer would have no named user to
    // report as leaving.
    ASSERT_TRUE(pump([&] { return entered.load(); }, 5000ms));
    other.Disconnect();
    EXPECT_TRUE(pump([&] { return log.Contains("onLeave") && log.Contains("peer-kick-test"); }, 5000ms))
        << "the peer's onLeave push did not arrive";
    // The other player's leaving must not cost us our own connection.
    EXPECT_EQ(manager.PClient(), first);

    // The dispatcher is local to this test, so the manager is closed and lets go of it before the
    // test returns.
    manager.Close();
    manager.SetDispatcher(nullptr);
    ServerHost::ports = {4050, 4051, 4052};
}
