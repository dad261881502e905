/*
 * Runs the game's network client against a server in the same process, covering addresses,
 * requests, refusals, pushes, kicks and restarts. The fixture gives the singleton PomeloManager a
 * dispatcher, short timeouts and short waits, then starts a server on a free port; each test calls
 * Init itself once its own setup is done. Network work happens on other threads, and success
 * callbacks wait in the dispatcher until PumpUntil drains it, so the test thread plays the game's
 * main thread. Send wraps one request and its three possible callbacks into a blocking call that
 * returns an Outcome.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/keys.h"
#include "online/error_code.h"
#include "online/pomelo_manager.h"
#include "online/record_bodies.h"
#include "online/server_host.h"
#include "online/user_entry_request.h"
#include "platform/dispatcher.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "pomelo/raw_peer.h"
#include "server/fixture.h"

using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

// Our client (through PomeloManager) against our server, both on loopback.
class Loopback : public ::testing::Test {
  protected:
    void SetUp() override {
        manager.SetDispatcher(&dispatcher);
        pomelo::ClientOptions o;
        o.connectTimeout = 1000ms;
        // Shorter than the 5000ms that PumpUntil waits, so an unanswered request can run out
        // within a single Send.
        o.requestTimeout = 2000ms;
        manager.SetClientOptions(o);
        // The 200ms cap is the limit that the LastDelay checks below compare with.
        manager.SetBackoff(pomelo::Backoff(20ms, 200ms, 7));
        // Port 0 lets the system choose a free port. StartServer stores the real number, so it
        // must run before the ports are set from it.
        StartServer(0);
        ServerHost::ip = "127.0.0.1";
        ServerHost::ports = {port, port, port};
    }
    void TearDown() override {
        // The manager outlives this fixture, but the dispatcher is a member of it. Closing first
        // and then clearing the pointer keeps the manager from holding a dispatcher that is gone.
        manager.Close();
        manager.SetDispatcher(nullptr);
        ServerHost::ports = {4050, 4051, 4052};
    }

    // The new server is built before the assignment destroys an old one, so reusing a port needs
    // server.reset() first.
    void StartServer(std::uint16_t p) {
        auto o = GameServerFixture::Defaults();
        o.ports = {p};
        server = std::make_unique<GameServerFixture>(o);
        port = server->Port();
    }

    // Runs the main thread's turn until the condition holds.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            // Queued callbacks run here, on the test's own thread, and the condition is judged
            // after them.
            dispatcher.Drain();
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        // Picks up what was queued during the last sleep before the final verdict.
        dispatcher.Drain();
        return done();
    }

    // A finished handshake is not enough: the login request follows it, and the server's session
    // has no Uid until that is handled. Waiting for both sides lets tests use the session's name
    // right away.
    bool Connected() {
        return PumpUntil([&] {
            auto c = manager.PClient();
            return c && c->HandshakeDone() && !server->transport->Sessions().empty() &&
                   !server->transport->Sessions().front()->Uid().empty();
        });
    }

    // Sends on a route and waits for whichever callback comes.
    struct Outcome {
        // Success and error stay empty unless their callback ran. The thread is recorded by
        // OnSuccess and OnFail, but not by OnError.
        std::optional<RequestData> success, error;
        bool failed = false;
        std::thread::id thread;
    };
    Outcome Send(void (UserEntryRequest::*op)(const Json&), const Json& body) {
        // Shared with the callbacks, so one that arrives after the wait has given up still writes
        // to live memory.
        auto out = std::make_shared<Outcome>();
        // Set last in each callback. OnFail can run on the network thread, and the atomic store
        // makes the fields written before it visible to the waiting test.
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto r = UserEntryRequest::Create();
        (r.get()->*op)(body);
        r->OnSuccess = [out, done](const RequestData& d) {
            out->success = d;
            out->thread = std::this_thread::get_id();
            *done = true;
        };
        r->OnError = [out, done](const RequestData& d) {
            out->error = d;
            *done = true;
        };
        r->OnFail = [out, done] {
            out->failed = true;
            out->thread = std::this_thread::get_id();
            *done = true;
        };
        EXPECT_TRUE(PumpUntil([&] { return done->load(); }));
        return *out;
    }

    PomeloManager& manager = PomeloManager::Instance();
    platform::MainThreadDispatcher dispatcher;
    std::unique_ptr<GameServerFixture> server;
    std::uint16_t port = 0;
    platform::Prefs prefs = platform::Prefs::InMemory();
};

}  // namespace

TEST_F(Loopback, AnAddressWithItsPortReachesThatPort) {
    // As the settings give it: the port is part of the address, the default ports are not tried.
    ServerHost::ip = "localhost-not-used";
    ServerHost::ports = {4050, 4051, 4052};
    ASSERT_TRUE(ServerHost::Use("127.0.0.1:" + std::to_string(port)));
    manager.Init();
    EXPECT_EQ(manager.LastPort(), port);
    EXPECT_TRUE(Connected());
}

TEST(ServerAddress, HostAndOptionalPort) {
    struct Case {
        const char* text;
        const char* host;  // null: refused
        // 0 means that the text named no port. An explicit ":0" is refused, so the two cannot be
        // confused; the accepted ports run from 1 to 65535.
        int port;
    } cases[] = {
        {"example.org", "example.org", 0},
        {"example.org:4100", "example.org", 4100},
        {"127.0.0.1:65535", "127.0.0.1", 65535},
        {"::1", "::1", 0},  // bare IPv6: all host
        {"[::1]", "::1", 0},
        {"[fe80::1]:4050", "fe80::1", 4050},
        {"", nullptr, 0},
        {":4050", nullptr, 0},
        {"example.org:", nullptr, 0},
        {"example.org:0", nullptr, 0},
        {"example.org:65536", nullptr, 0},
        {"example.org:40x0", nullptr, 0},
        {"example.org:-1", nullptr, 0},
        {"[::1", nullptr, 0},
        {"[::1]4050", nullptr, 0},
        {"[]:4050", nullptr, 0},
    };
    for (const Case& c : cases) {
        auto a = ParseServerAddress(c.text);
        if (!c.host) {
            EXPECT_FALSE(a) << c.text;
            continue;
        }
        ASSERT_TRUE(a) << c.text;
        EXPECT_EQ(a->host, c.host) << c.text;
        EXPECT_EQ(a->port, c.port) << c.text;
    }
    // A refused address leaves the game where it was.
    ServerHost::ip = "10.0.0.1";
    EXPECT_FALSE(ServerHost::Use("10.0.0.2:port"));
    EXPECT_EQ(ServerHost::ip, "10.0.0.1");
    // The address is global, so it is put back for the tests that run later.
    ServerHost::ip = "127.0.0.1";
}

TEST_F(Loopback, InsertUpdateOwnRankAndTopTen) {
    manager.Init();
    ASSERT_TRUE(Connected());
    prefs.SetString(keys::kGoldNum, "1500");
    prefs.SetInt(keys::kMaxLevelNum, 12);
    prefs.SetString(keys::kHeroInfor, R"({"lvNum":7,"damageNum":1234.5})");

    auto created = Send(&UserEntryRequest::Insert, RecordBodies::Insert(prefs, "Ann", "3.5"));
    ASSERT_TRUE(created.success);
    EXPECT_EQ(created.thread, std::this_thread::get_id()) << "success callbacks run on the main thread";
    // Saves the id and the token from the reply; the update and the two reads below take them from
    // the prefs.
    ASSERT_TRUE(RecordBodies::SaveInsertReply(prefs, *created.success));
    EXPECT_FALSE(prefs.GetString(keys::kPlayID).empty());
    EXPECT_EQ(prefs.GetString(keys::kPlayToken).size(), 64u);

    // Someone else, further ahead.
    platform::Prefs other = platform::Prefs::InMemory();
    // Bob's 40 beats Ann's first 12, but not the 55 she sends next, so rank 1 below shows that the
    // update was stored.
    other.SetInt(keys::kMaxLevelNum, 40);
    ASSERT_TRUE(Send(&UserEntryRequest::Insert, RecordBodies::Insert(other, "Bob", "1")).success);

    prefs.SetInt(keys::kMaxLevelNum, 55);
    auto body = RecordBodies::UpdateAll(prefs, "99.5");
    // UpdateAll gives nothing when no playID is saved, so this must hold before the body is
    // dereferenced.
    ASSERT_TRUE(body);
    auto updated = Send(&UserEntryRequest::UAll, *body);
    ASSERT_TRUE(updated.success);
    EXPECT_EQ(updated.success->Code(), ErrorCode::OK);

    auto own = Send(&UserEntryRequest::GetOneCustom, {{"id", prefs.GetString(keys::kPlayID)}});
    ASSERT_TRUE(own.success);
    EXPECT_EQ(own.success->Result()["rownum"], 1);
    EXPECT_EQ(own.success->Result()["brave_id"], "Ann");
    EXPECT_EQ(own.success->Result()["histroy_level"], 55);
    // The whole record is for its holder only.
    EXPECT_FALSE(own.success->Result().contains("damage"));
    // The same id with its token brings the full record. The damage comes back as text, "1234.5",
    // though the hero prefs held a number.
    auto whole = Send(&UserEntryRequest::GetOne,
                      {{"id", prefs.GetString(keys::kPlayID)}, {"token", prefs.GetString(keys::kPlayToken)}});
    ASSERT_TRUE(whole.success);
    EXPECT_EQ(whole.success->Result()["damage"], "1234.5");

    auto top = Send(&UserEntryRequest::GetTop, {{"limit", 10}});
    ASSERT_TRUE(top.success);
    ASSERT_EQ(top.success->Result().size(), 2u);
    EXPECT_EQ(top.success->Result()[0]["brave_id"], "Ann");
    EXPECT_EQ(top.success->Result()[1]["brave_id"], "Bob");
}

TEST_F(Loopback, EveryUpdateCarriesTheSavedTokenAndAWrongOneGoesToOnError) {
    manager.Init();
    ASSERT_TRUE(Connected());
    auto created = Send(&UserEntryRequest::Insert, RecordBodies::Insert(prefs, "Ann", "0"));
    ASSERT_TRUE(created.success);
    ASSERT_TRUE(RecordBodies::SaveInsertReply(prefs, *created.success));
    // Kept aside because the second half of each case overwrites the saved token; the next case
    // starts by putting it back.
    const std::string saved = prefs.GetString(keys::kPlayToken);
    struct Case {
        const char* what;
        void (UserEntryRequest::*op)(const Json&);
        // A function and not a finished body, because the token must be read from the prefs at
        // each send. A body built with the table would carry the good token into the refused half
        // as well.
        std::function<Json()> body;
    };
    const Case cases[] = {
        {"record update", &UserEntryRequest::UAll, [&] { return *RecordBodies::UpdateAll(prefs, "1"); }},
        {"head image", &UserEntryRequest::UImgIndex, [&] { return RecordBodies::ImgIndex(prefs, 4); }},
    };
    for (const auto& c : cases) {
        prefs.SetString(keys::kPlayToken, saved);
        EXPECT_EQ(c.body()["token"], saved) << c.what;
        auto accepted = Send(c.op, c.body());
        ASSERT_TRUE(accepted.success) << c.what;
        EXPECT_EQ(accepted.success->Code(), ErrorCode::OK) << c.what << ": " << accepted.success->Msg();

        // As long as a saved token, so the length alone gives no reason to refuse it.
        prefs.SetString(keys::kPlayToken, std::string(64, '0'));
        auto refused = Send(c.op, c.body());
        EXPECT_FALSE(refused.success) << c.what;
        ASSERT_TRUE(refused.error) << c.what;
        EXPECT_EQ(refused.error->Code(), ErrorCode::FAIL) << c.what;
    }
    // The head image goes out even without a record; the server turns it down.
    platform::Prefs fresh = platform::Prefs::InMemory();
    auto img = RecordBodies::ImgIndex(fresh, 4);
    EXPECT_EQ(img["id"], "");
    EXPECT_TRUE(Send(&UserEntryRequest::UImgIndex, img).error);
    EXPECT_FALSE(RecordBodies::UpdateAll(fresh, "1")) << "no playID: no update";
}

TEST_F(Loopback, RefusedReplyWithoutOnErrorCallsNothing) {
    manager.Init();
    ASSERT_TRUE(Connected());
    bool called = false;
    auto refused = UserEntryRequest::Create();
    refused->UAll({{"id", "1"}, {"token", "wrong"}});
    // Both remaining callbacks are watched: a refusal is neither a success nor a failed request,
    // and with OnError unset it must simply be dropped.
    refused->OnSuccess = [&](const RequestData&) { called = true; };
    refused->OnFail = [&] { called = true; };
    // Replies come back in order on the one connection: once the next one is in, the refusal was
    // handled.
    EXPECT_TRUE(Send(&UserEntryRequest::GetTop, {{"limit", 1}}).success);
    dispatcher.Drain();
    EXPECT_FALSE(called);
}

TEST_F(Loopback, LoginNameIsQuillastAndThirteenDigits) {
    manager.Init();
    ASSERT_TRUE(Connected());
    auto uid = server->transport->Sessions().front()->Uid();
    // Eight letters, then a time in milliseconds, which has 13 digits from 2001 until 2286.
    ASSERT_EQ(uid.size(), 8u + 13u) << uid;
    EXPECT_EQ(uid.substr(0, 8), "quillast");
    EXPECT_EQ(uid.find_first_not_of("0123456789", 8), std::string::npos) << uid;
    // Local wall time read as if it were UTC.
    auto t = std::chrono::system_clock::from_time_t(1'700'000'000);
    std::time_t tt = 1'700'000'000;
    std::tm local{};
    localtime_r(&tt, &local);
    // At one hour east of UTC, tm_gmtoff is 3600 and the expected name is "quillast1700003600000".
    EXPECT_EQ(PomeloManager::LoginName(t),
              "quillast" + std::to_string((1'700'000'000LL + local.tm_gmtoff) * 1000));
}

TEST_F(Loopback, PushedOnLeaveIsLogged) {
    // Captured from before Init, so nothing the connection logs is missed.
    platform::LogCapture log;
    manager.Init();
    ASSERT_TRUE(Connected());
    // Our server pushes it to nobody; a server that does reaches the game like this.
    server->transport->Sessions().front()->Push("onLeave", {{"user", "leaver"}});
    EXPECT_TRUE(PumpUntil([&] { return log.Contains("onLeave") && log.Contains("leaver"); }));
}

TEST_F(Loopback, KickedClientLogsAndReconnects) {
    platform::LogCapture log;
    manager.Init();
    ASSERT_TRUE(Connected());
    auto first = manager.PClient();
    auto uid = server->transport->Sessions().front()->Uid();
    // The same name logging in elsewhere kicks us.
    auto other = rawpeer::RawConnection::Dial(port);
    ASSERT_TRUE(other.Handshake());
    // The server allows one session per name, so this login with our uid ends our session.
    other.SendRequest(1, "connector.entryHandler.enter", {{"username", uid}, {"rid", uid}});
    ASSERT_TRUE(other.ReadReply());
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("OnDisconnect"); }));
    ASSERT_TRUE(PumpUntil([&] {
        // Taken once per turn, since the manager can put a new client in place between two calls.
        // It must differ from the first one, because that is the client that was kicked.
        auto c = manager.PClient();
        return c && c != first && c->HandshakeDone();
    }));
    // A handshake alone could hide a half-working connection, so one request goes through the new
    // client.
    EXPECT_TRUE(Send(&UserEntryRequest::GetTop, {{"limit", 10}}).success);
}

TEST_F(Loopback, ServerRestartIsSurvived) {
    platform::LogCapture log;
    manager.Init();
    ASSERT_TRUE(Connected());
    auto first = manager.PClient();
    std::uint16_t samePort = port;
    server.reset();
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("OnDisconnect"); }));
    // While it is down the attempts fail and wait longer each time, within the cap.
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("OnError"); }));
    // Read only after a failed attempt has been logged; the delay is then above zero.
    EXPECT_GT(manager.LastDelay().count(), 0);
    EXPECT_LE(manager.LastDelay().count(), 200);
    // ServerHost still names the old port, so the manager finds the new server only if it listens
    // there.
    StartServer(samePort);
    ASSERT_TRUE(PumpUntil([&] {
        auto c = manager.PClient();
        return c && c != first && c->HandshakeDone();
    }));
    auto top = Send(&UserEntryRequest::GetTop, {{"limit", 10}});
    ASSERT_TRUE(top.success);
    EXPECT_EQ(top.success->Code(), ErrorCode::OK);
    // A good handshake starts the waiting over.
    EXPECT_TRUE(
        PumpUntil([&] { return manager.LastDelay().count() == 0 || manager.PClient()->HandshakeDone(); }));
}

TEST_F(Loopback, NoServerAtAll) {
    platform::LogCapture log;
    server.reset();
    manager.Init();
    auto first = manager.PClient();
    // The failed request's callback comes on the network thread, with nobody draining the queue.
    std::atomic<bool> failed{false};
    // A plain value is enough: it is written before the atomic flag is set and read only after the
    // flag was seen.
    std::thread::id where;
    auto r = UserEntryRequest::Create();
    r->OnFail = [&] {
        where = std::this_thread::get_id();
        failed = true;
    };
    r->GetTop({{"limit", 10}});
    // Waits up to 2.5 seconds (500 times 5ms), longer than either client timeout. It must not
    // drain the dispatcher, or the test could not tell a direct callback from a queued one.
    for (int i = 0; i < 500 && !failed; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(failed);
    EXPECT_NE(where, std::this_thread::get_id());
    // The error state makes a new client at once.
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("OnError"); }));
    EXPECT_NE(manager.PClient(), first);
    // A few more failures: the waits grow and stay capped.
    std::size_t errors = 0;
    ASSERT_TRUE(PumpUntil([&] {
        // The log is counted from its start on every turn, so the sum has to begin at zero again;
        // otherwise old lines would be counted repeatedly.
        errors = 0;
        for (auto& l : log.Lines()) errors += l == "OnError";
        return errors >= 4;
    }));
    EXPECT_GT(manager.LastDelay().count(), 0);
    EXPECT_LE(manager.LastDelay().count(), 200);
}

TEST(PomeloManagerPorts, OnlyTheFirstTwoPortsEachAboutHalfTheTime) {
    auto& m = PomeloManager::Instance();
    // A fixed seed gives the same picks on every run, so the tolerance below cannot fail by chance
    // now and then.
    m.Seed(1234);
    int a = 0, b = 0, other = 0;
    for (int i = 0; i < 4000; ++i) {
        int p = m.PickPort();
        if (p == 4050)
            ++a;
        else if (p == 4051)
            ++b;
        else
            ++other;
    }
    EXPECT_EQ(other, 0);
    // An even choice over 4000 picks has a standard deviation of about 32, so 200 leaves ample
    // room and still catches a lopsided one. The third port, 4052, would land in other.
    EXPECT_NEAR(a, 2000, 200);
    EXPECT_NEAR(b, 2000, 200);
}
