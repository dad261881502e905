#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "pomelo/client.h"
#include "pomelo/raw_peer.h"
#include "pomelo/server.h"

using namespace pomelo;
using namespace std::chrono_literals;
using rawpeer::Latch;
using Json = nlohmann::json;

namespace {

// Our transport with an echo handler: the reply repeats the route and body.
struct EchoServer {
    explicit EchoServer(double heartbeat = 10) {
        ServerOptions o;
        o.address = "127.0.0.1";
        o.heartbeatSeconds = heartbeat;
        o.threads = 1;
        // Only echo.h.compressed gets a code; echo.h.plain stays out of the dictionary, so one
        // test can send a route in both forms.
        o.dict.Add("echo.h.compressed", 1);
        o.dict.Add("push.compressed", 2);
        ServerHandlers h;
        // The session is stored before the reply is returned, so a test that has received a reply
        // can use last; until the first request it is null.
        h.onRequest = [this](Session& s, const std::string& route, const Json& body) {
            last = s.shared_from_this();
            return Json{{"route", route}, {"body", body}};
        };
        h.onNotify = [this](Session&, const std::string& route, const Json&) { notified.Set(route); };
        server = std::make_unique<Server>(o, h);
        server->Start();
    }
    // No port is set in the options above, so the number comes from the started server.
    std::uint16_t Port() { return server->Ports().at(0); }
    std::unique_ptr<Server> server;
    std::shared_ptr<Session> last;
    Latch<std::string> notified;
};

// Connects and shakes hands; the latch gets the handshake reply.
void Open(Client& c, std::uint16_t port, Latch<Json>& handshake) {
    // Connect runs inside the InitClient callback, so nothing is asked of the server until that
    // callback comes. Both the client and the latch are captured by reference.
    c.InitClient("127.0.0.1", port, [&c, &handshake] {
        c.Connect(Json::object(), [&handshake](const Json& reply) { handshake.Set(reply); });
    });
}

// The latch gets the state the connection ends in: the first past connecting and connected.
void LatchEnd(Client& c, Latch<ConnectionState>& end) {
    c.OnStateChanged([&end](ConnectionState s) {
        if (s != ConnectionState::Connecting && s != ConnectionState::Connected) end.Set(s);
    });
}

// Takes its time with the handshake, then records the route of every request it gets, in the
// order they came; `routes` gets them once the one named `last` is in.
struct RouteRecorder {
    RouteRecorder(std::chrono::milliseconds delay, std::string last)
        : peer([this, delay, last](rawpeer::RawConnection& c) {
              auto hello = c.Read();
              if (!hello || hello->type != PackageType::Handshake) return;
              std::this_thread::sleep_for(delay);
              c.SendPackage(PackageType::Handshake, MakeHandshakeReply(200, 0, {}));
              while (auto p = c.Read(1500ms)) {
                  if (p->type != PackageType::Data) continue;
                  auto msg = DecodeMessage(p->body);
                  std::lock_guard lock(m);
                  seen += msg.message.route + ";";
                  if (msg.message.route == last) routes.Set(seen);
              }
          }) {}
    Latch<std::string> routes;
    std::mutex m;
    std::string seen;
    rawpeer::ScriptedServer peer;  // last: its thread uses the others
};

}  // namespace

TEST(Client, HandshakeRequestNotifyAndPushAgainstOurTransport) {
    EchoServer server;
    Client c;
    std::vector<ConnectionState> states;
    std::mutex m;
    // The callback may run while the test thread goes on, hence the mutex around the list here and
    // again when it is read.
    c.OnStateChanged([&](ConnectionState s) {
        std::lock_guard lock(m);
        states.push_back(s);
    });
    Latch<Json> pushed;
    // Registered before connecting, so no push can arrive ahead of its handler.
    c.On("push.compressed", [&](const Json& j) { pushed.Set(j); });
    Latch<Json> hs;
    Open(c, server.Port(), hs);
    auto reply = hs.Wait();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["code"], 200);
    EXPECT_TRUE(c.HandshakeDone());

    Latch<std::optional<Json>> plain, compressed;
    // Both requests are open at the same time; the echoed route and n show that each callback got
    // its own reply.
    c.Request("echo.h.plain", {{"n", 1}}, [&](std::optional<Json> j) { plain.Set(j); });
    c.Request("echo.h.compressed", {{"n", 2}}, [&](std::optional<Json> j) { compressed.Set(j); });
    auto a = plain.Wait();
    auto b = compressed.Wait();
    // There are two levels to check: the outer optional is empty when the wait ran out, the inner
    // one when the request ended without a reply.
    ASSERT_TRUE(a && *a);
    ASSERT_TRUE(b && *b);
    EXPECT_EQ((**a)["route"], "echo.h.plain");
    EXPECT_EQ((**a)["body"]["n"], 1);
    EXPECT_EQ((**b)["route"], "echo.h.compressed");

    c.Notify("note.h.x", {{"k", 1}});
    EXPECT_EQ(server.notified.Wait().value_or(""), "note.h.x");

    // The echo replies above have arrived, so the handler has already stored the session.
    server.last->Push("push.compressed", {{"hello", "you"}});
    auto p = pushed.Wait();
    ASSERT_TRUE(p);
    EXPECT_EQ((*p)["hello"], "you");

    c.Disconnect();
    // Polls for up to about a second (100 times 10 ms), so the test does not depend on the
    // connection being closed when Disconnect returns.
    for (int i = 0; i < 100 && c.State() != ConnectionState::Closed; ++i) std::this_thread::sleep_for(10ms);
    std::lock_guard lock(m);
    // The size has to be asserted before indexing. It is a lower bound, so further states between
    // Connected and Closed are allowed.
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states[0], ConnectionState::Connecting);
    EXPECT_EQ(states[1], ConnectionState::Connected);
    EXPECT_EQ(states.back(), ConnectionState::Closed);
}

// The request is made before InitClient, when there is not even an address to send to, so a reply
// proves that it was kept and sent later.
TEST(Client, RequestsMadeBeforeTheHandshakeWaitForIt) {
    EchoServer server;
    Client c;
    Latch<std::optional<Json>> early;
    c.Request("early.h.r", {{"x", 1}}, [&](std::optional<Json> j) { early.Set(j); });
    Latch<Json> hs;
    Open(c, server.Port(), hs);
    auto r = early.Wait();
    ASSERT_TRUE(r && *r);
    EXPECT_EQ((**r)["route"], "early.h.r");
}

TEST(Client, RequestThatTimedOutWaitingForTheHandshakeIsNeverSent) {
    RouteRecorder server(400ms, "late.h.r");
    ClientOptions o;
    o.requestTimeout = 150ms;
    Client c(o);
    Latch<bool> noReply;
    c.Request("early.h.r", Json::object(), [&](std::optional<Json> j) { noReply.Set(!j.has_value()); });
    Latch<Json> hs;
    Open(c, server.peer.Port(), hs);
    EXPECT_TRUE(noReply.Wait().value_or(false));
    ASSERT_TRUE(hs.Wait());
    c.Request("late.h.r", Json::object(), [](std::optional<Json>) {});
    // The request given up on does not reach the server after the handshake; the later one does.
    EXPECT_EQ(server.routes.Wait().value_or("nothing"), "late.h.r;");
}

// Requests leave in the order they were made, also one made on another thread while the
// handshake's reply is being handled: it must not overtake those that waited for the handshake (a
// renewal must reach the server before the reads made after it). The callback's log-in goes first.
TEST(Client, RequestsKeepTheirOrderAcrossTheHandshake) {
    RouteRecorder server(100ms, "later.h.r");  // "first" waits for the handshake
    Client c;
    auto none = [](std::optional<Json>) {};
    c.Request("first.h.r", Json::object(), none);
    Latch<bool> inCallback, laterMade;
    c.InitClient("127.0.0.1", server.peer.Port(), [&] {
        c.Connect(Json::object(), [&](const Json&) {
            c.Request("login.h.r", Json::object(), none);
            inCallback.Set(true);
            laterMade.Wait(2000ms);
        });
    });
    ASSERT_TRUE(inCallback.Wait());
    c.Request("later.h.r", Json::object(), none);
    laterMade.Set(true);
    EXPECT_EQ(server.routes.Wait().value_or("nothing"), "login.h.r;first.h.r;later.h.r;");
}

TEST(Client, HostNameIsLookedUpAndASlowLookupNeverHoldsUpClosing) {
    EchoServer server;
    {
        ClientOptions o;
        o.lookup = [](const std::string& host) {
            return host == "game.test" ? std::vector<std::string>{"127.0.0.1"} : std::vector<std::string>{};
        };
        Client c(o);
        Latch<Json> hs;
        Open(c, server.Port(), hs);
        EXPECT_TRUE(hs.Wait()) << "the looked-up address is the one connected to";
    }
    // A name server that does not answer until the test lets it.
    auto release = std::make_shared<Latch<bool>>();
    ClientOptions o;
    // TimedOut is expected while the lookup still hangs, so this limit has to cover the lookup as
    // well as the connecting.
    o.connectTimeout = 100ms;
    // The lambda owns a share of the latch, so a lookup that outlives the client still has a latch
    // to wait on.
    o.lookup = [release](const std::string&) {
        // Ten seconds is longer than the five allowed for closing below, so a client that waited
        // for the lookup would fail the test; the limit still lets the lookup end by itself.
        release->Wait(10s);
        return std::vector<std::string>{"127.0.0.1"};
    };
    auto c = std::make_unique<Client>(o);
    Latch<ConnectionState> final;
    c->OnStateChanged([&](ConnectionState s) {
        if (s != ConnectionState::Connecting) final.Set(s);
    });
    c->InitClient("game.test", server.Port(), [] {});
    // If the wait runs out, value_or supplies Connected, which cannot equal the expected state, so
    // a missing callback fails the check too.
    EXPECT_EQ(final.Wait().value_or(ConnectionState::Connected), ConnectionState::TimedOut);
    // Dropping the client while the lookup still hangs returns at once, not when the lookup ends.
    Latch<bool> closed;
    // The client is destroyed on another thread so that a blocked destructor shows up as a failed
    // wait and not as a stuck test.
    std::thread closer([&] {
        c.reset();
        closed.Set(true);
    });
    EXPECT_TRUE(closed.Wait(5s).value_or(false)) << "closing the client waited for the name server";
    // Released before the join: if the destructor did wait for the lookup, joining first would
    // block until the lookup's own limit.
    release->Set(true);
    closer.join();
}

TEST(Client, NoServerReportsErrorAndRequestsGetNoReply) {
    std::uint16_t port;
    {
        // A port that was free a moment ago and has nobody listening now.
        EchoServer gone;
        port = gone.Port();
    }
    Client c;
    Latch<ConnectionState> final;
    c.OnStateChanged([&](ConnectionState s) {
        if (s != ConnectionState::Connecting) final.Set(s);
    });
    Latch<Json> hs;
    Open(c, port, hs);
    EXPECT_EQ(final.Wait().value_or(ConnectionState::Connected), ConnectionState::Error);
    Latch<bool> noReply;
    // A request made after the connection has failed still gets its callback, with no value.
    c.Request("a.b.c", Json::object(), [&](std::optional<Json> j) { noReply.Set(!j.has_value()); });
    EXPECT_TRUE(noReply.Wait().value_or(false));
}

TEST(Client, RequestWithoutReplyTimesOut) {
    // Shakes hands, then reads and ignores everything.
    rawpeer::ScriptedServer peer([](rawpeer::RawConnection& c) {
        if (!rawpeer::ServeHandshake(c, 0)) return;
        // Each read waits up to 2 s, far longer than the 150 ms time-out, so the peer is still
        // there when the state is checked.
        while (c.Read(2000ms)) {
        }
    });
    ClientOptions o;
    o.requestTimeout = 150ms;
    Client c(o);
    Latch<Json> hs;
    Open(c, peer.Port(), hs);
    ASSERT_TRUE(hs.Wait());
    Latch<bool> noReply;
    c.Request("x.y.z", Json::object(), [&](std::optional<Json> j) { noReply.Set(!j.has_value()); });
    EXPECT_TRUE(noReply.Wait().value_or(false));
    // One unanswered request costs only that request, not the connection.
    EXPECT_TRUE(c.State() == ConnectionState::Connected);
}

TEST(Client, SilentServerTimesOutAfterTwoHeartbeats) {
    // Asks for heartbeats every 0.1 s and then never says another word.
    rawpeer::ScriptedServer peer([](rawpeer::RawConnection& c) {
        if (!rawpeer::ServeHandshake(c, 0.1)) return;
        // Keeps the socket open well past two intervals of 0.1 s. If the peer hung up first, the
        // client would end as Disconnected instead.
        c.WaitClosed(3000ms);
    });
    Client c;
    Latch<ConnectionState> final;
    LatchEnd(c, final);
    Latch<Json> hs;
    Open(c, peer.Port(), hs);
    ASSERT_TRUE(hs.Wait());
    // The interval is the one from the server's handshake reply; the client's options were left
    // alone.
    EXPECT_DOUBLE_EQ(c.HeartbeatSeconds(), 0.1);
    EXPECT_EQ(final.Wait().value_or(ConnectionState::Connected), ConnectionState::TimedOut);
}

TEST(Client, AnsweredHeartbeatsKeepTheConnection) {
    EchoServer server(0.2);
    Client c;
    Latch<ConnectionState> final;
    LatchEnd(c, final);
    Latch<Json> hs;
    Open(c, server.Port(), hs);
    ASSERT_TRUE(hs.Wait());
    // Seven intervals: without heartbeats both sides would have hung up long before.
    EXPECT_FALSE(final.Wait(1400ms));
    Latch<std::optional<Json>> r;
    c.Request("still.h.here", Json::object(), [&](std::optional<Json> j) { r.Set(j); });
    auto got = r.Wait();
    ASSERT_TRUE(got && *got);
}

TEST(Client, KickIsReportedWithItsReason) {
    EchoServer server;
    Client c;
    Latch<Json> kicked;
    Latch<ConnectionState> final;
    c.OnKick([&](const Json& j) { kicked.Set(j); });
    LatchEnd(c, final);
    Latch<Json> hs;
    Open(c, server.Port(), hs);
    ASSERT_TRUE(hs.Wait());
    Latch<std::optional<Json>> r;
    c.Request("who.h.am", Json::object(), [&](std::optional<Json> j) { r.Set(j); });
    // Waits for the reply because server.last is set by the request handler; without a request
    // there is no session to kick.
    ASSERT_TRUE(r.Wait());
    server.last->Kick("go away");
    auto k = kicked.Wait();
    ASSERT_TRUE(k);
    EXPECT_EQ((*k)["reason"], "go away");
    EXPECT_EQ(final.Wait().value_or(ConnectionState::Connected), ConnectionState::Disconnected);
}

TEST(Client, ServerHangingUpFailsTheWaitingRequests) {
    rawpeer::ScriptedServer peer([](rawpeer::RawConnection& c) {
        if (!rawpeer::ServeHandshake(c, 0)) return;
        // When the script returns, the connection object is destroyed and closes the socket.
        c.Read(2000ms);  // the request arrives; hang up instead of answering
    });
    Client c;
    Latch<ConnectionState> final;
    LatchEnd(c, final);
    Latch<Json> hs;
    Open(c, peer.Port(), hs);
    ASSERT_TRUE(hs.Wait());
    Latch<bool> noReply;
    c.Request("x.y.z", Json::object(), [&](std::optional<Json> j) { noReply.Set(!j.has_value()); });
    EXPECT_TRUE(noReply.Wait().value_or(false));
    EXPECT_EQ(final.Wait().value_or(ConnectionState::Connected), ConnectionState::Disconnected);
}

TEST(Client, GarbageFromTheServerIsAnErrorNotACrash) {
    rawpeer::ScriptedServer peer([](rawpeer::RawConnection& c) {
        if (!rawpeer::ServeHandshake(c, 0)) return;
        const char junk[] = "\x04\x00\x00\x03\x0e\x01\x02";  // a data package with message type 7
        // The array has 8 bytes with the literal's closing zero; 7 are sent, a 4-byte header and
        // the 3 body bytes it announces.
        c.Send(junk, sizeof junk - 1);
        // Leaves the socket open, so the end state comes from the bad bytes and not from a
        // hang-up.
        c.WaitClosed(2000ms);
    });
    Client c;
    Latch<ConnectionState> final;
    LatchEnd(c, final);
    Latch<Json> hs;
    Open(c, peer.Port(), hs);
    EXPECT_EQ(final.Wait().value_or(ConnectionState::Connected), ConnectionState::Error);
}

TEST(Client, RefusedHandshakeIsAnError) {
    rawpeer::ScriptedServer peer([](rawpeer::RawConnection& c) {
        if (!c.Read()) return;
        c.SendPackage(PackageType::Handshake, R"({"code":501})");
        c.WaitClosed(2000ms);
    });
    Client c;
    Latch<ConnectionState> final;
    LatchEnd(c, final);
    Latch<Json> hs;
    Open(c, peer.Port(), hs);
    EXPECT_EQ(final.Wait().value_or(ConnectionState::Connected), ConnectionState::Error);
    // A refused handshake ends in the state callback alone; the reply handler is not called.
    EXPECT_FALSE(hs.IsSet());
}
