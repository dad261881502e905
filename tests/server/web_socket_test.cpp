/*
 * Checks the web listener and the game server behind it over real loopback sockets, from the HTTP
 * upgrade through WebSocket frames to Pomelo packages, and then the settings that switch the
 * listener on. The socket tests start a WebFixture, open WsPeer clients against its port and judge
 * the server by what comes back: an HTTP status, a close code or a plain hang-up. Where a
 * connection must end, the result of WaitClose() matters, since -1 means it was still open at the
 * deadline. The fixture is declared before the clients, so they are destroyed first. The last
 * tests call the settings functions directly and run the server program as a child process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

#include <fstream>
#include <map>

#include "server/processes.h"
#include "server/settings.h"
#include "server/web_peer.h"
#include "support/npm_tool.h"

using namespace std::chrono_literals;
using namespace std::string_view_literals;
using pomelo::PackageType;
using pomelo::ws::Opcode;
using webpeer::WebFixture;
using webpeer::WsPeer;

namespace {

// The 400 ms limit is what the slow upgrade test runs into, and the single origin is the one the
// "listed origin" case needs.
server::WebOptions QuickWeb() {
    server::WebOptions w;
    w.requestTimeout = 400ms;
    w.origins = {"https://play.example.org"};
    return w;
}

// Takes a view so that the length can come with it: "\x09\x00\x00\x00"sv keeps its four bytes,
// where a plain C string would end at the first zero.
pomelo::Bytes B(std::string_view s) {
    return pomelo::Bytes(s.begin(), s.end());
}

}  // namespace

TEST(WebSocket, PomeloRequestsTravelOnePackagePerFrame) {
    WebFixture f(GameServerFixture::Quick(), QuickWeb());
    auto c = WsPeer::Open(f.Port());
    ASSERT_TRUE(c.Ok());
    ASSERT_TRUE(c.Handshake());
    c.SendRequest(1, "user.userHandler.getServerTime", nlohmann::json::object());
    // ReadReply() takes the next Data package and does not compare ids, so requests are sent one
    // at a time here.
    auto reply = c.ReadReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["code"], 200);
    // A heartbeat is answered with one, in a frame of its own.
    c.SendPackage(PackageType::Heartbeat);
    EXPECT_TRUE(c.ReadPackage(PackageType::Heartbeat, 1000ms));
    // A ping is answered with its own payload.
    c.SendFrame(Opcode::Ping, B("are you there"));
    std::optional<pomelo::ws::Frame> pong;
    // Other frames, such as a heartbeat from the server, may come before the pong and are skipped.
    // The loop also ends when ReadFrame() gives nothing, which the assertion below catches.
    while ((pong = c.ReadFrame()) && pong->opcode != Opcode::Pong) {
    }
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->payload, B("are you there"));
    // A close is answered with a close and the end of the connection.
    c.SendFrame(Opcode::Close, pomelo::Bytes{0x03, 0xe8});
    // The payload is the code in network order: 0x03e8 is 3 * 256 + 232 = 1000. WaitClose()
    // returns it only if the socket also ended in time, so this checks the echo and the hang-up
    // together.
    EXPECT_EQ(c.WaitClose(), 1000);
}

TEST(WebSocket, FramesItDoesNotTakeAreRefusedAndTheServerServesOn) {
    WebFixture f(GameServerFixture::Quick(), QuickWeb());
    auto heartbeat = *pomelo::EncodePackage(PackageType::Heartbeat, std::string_view());
    // A package starts with a type byte and three length bytes, so two bytes cut it inside its own
    // header.
    auto half = pomelo::Bytes(heartbeat.begin(), heartbeat.begin() + 2);
    struct Case {
        const char* what;
        pomelo::Bytes bytes;
        int code;  // the close frame's code; 0: hung up without one
    };
    // With fin false the frame claims that more will follow, which makes it the first piece of a
    // fragmented message.
    auto client = [](Opcode op, const pomelo::Bytes& payload, bool fin = true) {
        return pomelo::ws::EncodeClientFrame(op, payload, 0x01020304, fin);
    };
    // Frames from a server carry no mask, while the protocol demands one from a client, so a
    // server frame sent by the client is a violation.
    auto unmasked = pomelo::ws::EncodeServerFrame(Opcode::Binary, heartbeat);
    // A header that announces a megabyte, with none of it sent: refused from the header alone.
    pomelo::Bytes oversized{0x82, 0xff, 0, 0, 0, 0, 0, 0x10, 0, 0, 1, 2, 3, 4};
    auto reserved = client(Opcode::Binary, heartbeat);
    // 0x40 is the first reserved bit, next to the final flag. Masking covers only the payload, so
    // setting it after encoding leaves the rest of the frame valid.
    reserved[0] |= 0x40;
    auto withTwoHalves = client(Opcode::Binary, half);
    // Errors in the framing, and a package cut short by its frame, are told by a close code. The
    // two cases with 0 are sound frames whose package is refused, and there the connection just
    // ends.
    const std::vector<Case> cases = {
        {"unmasked", unmasked, pomelo::ws::kCloseProtocolError},
        {"oversized", oversized, pomelo::ws::kCloseTooBig},
        {"fragmented", client(Opcode::Binary, heartbeat, false), pomelo::ws::kCloseUnsupported},
        {"continuation alone", client(Opcode::Continuation, heartbeat), pomelo::ws::kCloseUnsupported},
        {"text", client(Opcode::Text, B("{}")), pomelo::ws::kCloseUnsupported},
        {"reserved bit", reserved, pomelo::ws::kCloseProtocolError},
        {"opcode 3", pomelo::Bytes{0x83, 0x80, 0, 0, 0, 0}, pomelo::ws::kCloseProtocolError},
        {"ping of 126 bytes", client(Opcode::Ping, pomelo::Bytes(126, 'p')), pomelo::ws::kCloseProtocolError},
        {"half a package", withTwoHalves, pomelo::ws::kCloseProtocolError},
        {"garbage package", client(Opcode::Binary, B("\x09\x00\x00\x00"sv)), 0},
        {"data before the handshake", client(Opcode::Binary, B("\x04\x00\x00\x02{}"sv)), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto peer = WsPeer::Open(f.Port());
        ASSERT_TRUE(peer.Ok());
        // Raw() sends the bytes as they are; SendFrame() would wrap them in another frame.
        peer.Raw().Send(c.bytes);
        // A server that leaves the connection open gives -1, so the cases that expect 0 still
        // prove a hang-up.
        EXPECT_EQ(peer.WaitClose(), c.code);
    }
    // The same after a finished handshake.
    for (const auto& c : cases) {
        // Data is allowed once the handshake is done, so this case has nothing to refuse. The
        // string_view makes this a comparison of text and not of pointers.
        if (std::string_view(c.what) == "data before the handshake") continue;
        SCOPED_TRACE(std::string("after the handshake: ") + c.what);
        auto peer = WsPeer::Open(f.Port());
        ASSERT_TRUE(peer.Ok());
        ASSERT_TRUE(peer.Handshake());
        peer.Raw().Send(c.bytes);
        EXPECT_EQ(peer.WaitClose(), c.code);
    }
    // All the refusals above hit this same server, so one normal exchange shows that it still
    // works.
    auto good = WsPeer::Open(f.Port());
    ASSERT_TRUE(good.Handshake());
    good.SendRequest(1, "user.userHandler.getServerTime", nlohmann::json::object());
    auto reply = good.ReadReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["code"], 200);
}

TEST(WebSocket, PackageOverTheCapIsRefusedInsideAFrameThatFits) {
    WebFixture f(GameServerFixture::Quick(), QuickWeb());
    auto c = WsPeer::Open(f.Port());
    ASSERT_TRUE(c.Handshake());
    // The frame is within its limit, the package it announces is not.
    c.SendFrame(Opcode::Binary, pomelo::Bytes{0x04, 0x00, 0x10, 0x00});
    // The three length bytes 00 10 00 announce a body of 4096 bytes. The expected 0 is an end
    // without a close frame, unlike the protocol error that a package cut inside its header gets.
    EXPECT_EQ(c.WaitClose(), 0);
}

TEST(WebSocket, SilentOrHandshakelessConnectionsAreDropped) {
    WebFixture f(GameServerFixture::Quick(), QuickWeb());
    // Opened first but waited for last: its deadline runs while the other client is being watched,
    // so the two waits overlap.
    auto never = WsPeer::Open(f.Port());
    ASSERT_TRUE(never.Ok());
    auto silent = WsPeer::Open(f.Port());
    ASSERT_TRUE(silent.Handshake());
    // A client that never answers heartbeats: dropped after two heartbeat intervals.
    EXPECT_GE(silent.WaitClose(2000ms), 0);
    // One that never shakes hands: dropped at the handshake deadline.
    EXPECT_GE(never.WaitClose(2000ms), 0);
}

TEST(WebSocket, UpgradesAreCheckedBeforeTheSwitch) {
    WebFixture f(GameServerFixture::Quick(), QuickWeb());
    const std::uint16_t port = f.Port();
    // Must equal the Host header that UpgradeRequest() writes, or the "same origin" case would be
    // a foreign one.
    const std::string host = "127.0.0.1:" + std::to_string(port);
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    auto up = [&](const std::vector<std::string>& extra) { return webpeer::UpgradeRequest(port, extra); };
    // Cuts from the first match of the name through the end of its line. The match is on plain
    // text, so "Upgrade" works because that header stands before "Connection: Upgrade". The name
    // must be present, or erase() throws.
    auto without = [&](const std::string& header) {
        auto r = up({});
        auto at = r.find(header);
        r.erase(at, r.find("\r\n", at) + 2 - at);
        return r;
    };
    auto replaced = [&](const std::string& header, const std::string& value) {
        auto r = without(header);
        // The last two bytes are the blank line that ends the head; inserting before them keeps
        // the new header inside it.
        r.insert(r.size() - 2, header + ": " + value + "\r\n");
        return r;
    };
    // Apart from the POST, each case is the plain request with one header added, removed or
    // changed, so the status can be put down to that header. The key "abcd" is valid base64 but
    // decodes to 3 bytes, not the 16 a key needs.
    const std::vector<Case> cases = {
        {"plain", up({}), 101},
        {"same origin", up({"Origin: http://" + host}), 101},
        {"listed origin", up({"Origin: https://play.example.org"}), 101},
        {"other origin", up({"Origin: https://evil.example.com"}), 403},
        {"same host, other port", up({"Origin: http://127.0.0.1:1"}), 403},
        {"null origin", up({"Origin: null"}), 403},
        {"no upgrade", without("Upgrade"), 426},
        {"no connection upgrade", without("Connection"), 426},
        {"version 8", replaced("Sec-WebSocket-Version", "8"), 426},
        {"no key", without("Sec-WebSocket-Key"), 400},
        {"short key", replaced("Sec-WebSocket-Key", "abcd"), 400},
        {"post", "POST /ws HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 0\r\n\r\n", 405},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto conn = rawpeer::RawConnection::Dial(port);
        conn.Send(c.request.data(), c.request.size());
        std::string buf;
        auto r = webpeer::ReadReply(conn.fd(), buf);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
    }
}

TEST(WebSocket, SlowOrOversizedUpgradeRequestsAreDropped) {
    WebFixture f(GameServerFixture::Quick(), QuickWeb());
    auto request = webpeer::UpgradeRequest(f.Port());
    // A byte every 50 ms: the whole request would take seconds, past the 400 ms the head may take.
    auto slow = rawpeer::RawConnection::Dial(f.Port());
    auto start = std::chrono::steady_clock::now();
    bool open = true;
    // With a five-digit port the request is 156 bytes, so sending it all would take about 7.8 s.
    for (std::size_t i = 0; i < request.size() && open; ++i) {
        open = slow.Send(&request[i], 1);
        std::this_thread::sleep_for(50ms);
        pollfd p{slow.fd(), POLLIN, 0};
        // A hang-up makes the socket readable just as an answer does, so either one stops the
        // sending.
        if (::poll(&p, 1, 0) > 0) break;
    }
    EXPECT_TRUE(slow.WaitClosed(2000ms));
    // Holds only if the limit covers the head as a whole. A timer restarted by each byte would
    // never reach 400 ms at this pace, and the loop would run its full 7.8 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);

    // A head that never ends is refused once it passes the limit, without waiting for its end.
    auto huge = rawpeer::RawConnection::Dial(f.Port());
    std::string endless = "GET /ws HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(20000, 'a');
    huge.Send(endless.data(), endless.size());
    std::string buf;
    auto r = webpeer::ReadReply(huge.fd(), buf);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 431);
    EXPECT_TRUE(huge.WaitClosed(2000ms));

    // Garbage and things that are not HTTP/1.x.
    const std::vector<std::pair<std::string, int>> garbage = {
        {std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), 400},
        {std::string("\x01\x00\x00\x02{}", 6) + "\r\n\r\n", 400},
        {"GET /ws HTTP/2.0\r\nHost: x\r\n\r\n", 505},
        {"GET http://x/ws HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"GET /ws HTTP/1.1\r\n\r\n", 400},
        {"GET /ws HTTP/1.1\r\nHost: x\r\n Folded: y\r\n\r\n", 400},
        {"POST /ws HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"POST /ws HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
        {"POST /ws HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999\r\n\r\n", 413},
    };
    // The binary entries are built with explicit lengths to keep their zero bytes. Even input that
    // is not HTTP must get an HTTP/1.1 answer, since ReadReply() accepts no other status line.
    for (const auto& [bytes, status] : garbage) {
        SCOPED_TRACE(bytes);
        auto c = rawpeer::RawConnection::Dial(f.Port());
        c.Send(bytes.data(), bytes.size());
        std::string b;
        auto reply = webpeer::ReadReply(c.fd(), b);
        ASSERT_TRUE(reply);
        // The 413 case announces a body and sends none of it, so its answer has to come from the
        // head alone.
        EXPECT_EQ(reply->status, status);
        EXPECT_TRUE(c.WaitClosed(2000ms));
    }
    auto good = WsPeer::Open(f.Port());
    EXPECT_TRUE(good.Handshake());
}

TEST(WebSocket, ConnectionsPerAddressAreCappedAcrossTheUpgrade) {
    auto o = GameServerFixture::Quick();
    o.maxConnectionsPerAddress = 2;
    WebFixture f(o, QuickWeb());
    auto a = WsPeer::Open(f.Port());
    auto b = WsPeer::Open(f.Port());
    // Both handshakes finish before the third client dials, so the game server already knows two
    // connections. They stay open to the end of the test and keep the cap filled.
    ASSERT_TRUE(a.Handshake());
    ASSERT_TRUE(b.Handshake());
    // The third is upgraded by the web listener and then refused by the game server with a kick.
    auto c = WsPeer::Open(f.Port());
    ASSERT_TRUE(c.Ok());
    auto kick = c.ReadPackage(PackageType::Kick);
    ASSERT_TRUE(kick);
    EXPECT_NE(std::string(kick->body.begin(), kick->body.end()).find("too many connections"),
              std::string::npos);
    // The kick is followed by the end of the connection, with or without a close code.
    EXPECT_GE(c.WaitClose(), 0);
}

// Upgrades handed over from the web listener's threads to the game server's, many at once.
TEST(WebSocket, ManyClientsAtOnceAreAllServed) {
    WebFixture f;
    std::atomic<int> served{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            std::vector<WsPeer> peers;
            // Each thread opens all twelve before the first handshake, so many upgraded
            // connections are waiting at the same time.
            for (int i = 0; i < 12; ++i) peers.push_back(WsPeer::Open(f.Port()));
            for (auto& p : peers) {
                // A failure here only leaves the count short; the main thread judges the total
                // after the join.
                if (!p.Handshake()) continue;
                p.SendRequest(1, "user.userHandler.getServerTime", nlohmann::json::object());
                if (auto r = p.ReadReply(); r && (*r)["code"] == 200) ++served;
            }
        });
    for (auto& t : threads) t.join();
    // Four threads with twelve clients each make 48, so a single lost client fails the test.
    EXPECT_EQ(served.load(), 48);
}

// The send queue is bounded as on TCP: pushes to a client that reads nothing drop it.
TEST(WebSocket, PushesToAClientThatDoesNotReadDropIt) {
    auto o = GameServerFixture::Quick();
    // A client that leaves heartbeats unanswered is dropped as well, which would hide whether the
    // send queue was the cause.
    o.heartbeatSeconds = 0;
    o.maxBody = 64 * 1024;
    o.sendQueuePause = 16 * 1024;
    // At about 8000 bytes a push, some 33 unsent pushes are enough to pass 256 KiB.
    o.sendQueueKick = 256 * 1024;
    WebFixture f(o, QuickWeb());
    auto deaf = WsPeer::Open(f.Port());
    ASSERT_TRUE(deaf.Handshake());
    std::shared_ptr<pomelo::Session> session;
    // Handshake() returns once the acknowledgement is sent, not once the server has handled it, so
    // the session gets up to a second to appear.
    for (int i = 0; i < 100 && !session; ++i) {
        auto all = f.game.transport->Sessions();
        if (!all.empty())
            session = all.front();
        else
            std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(session);
    const nlohmann::json big = {{"text", std::string(8000, 'x')}};
    // About 32 MB in total, because the system's socket buffers take in a good deal before the
    // server's own queue starts to grow. The shared pointer keeps the session object valid after
    // the drop, while the loop is still pushing.
    for (int i = 0; i < 4000; ++i) session->Push("onLeave", big);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (f.game.transport->ConnectionCount() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(f.game.transport->ConnectionCount(), 0u);
    // The client must first read the pushes that were already on their way before it sees the end,
    // hence the longer wait.
    EXPECT_GE(deaf.WaitClose(10s), 0);
}

// A client we did not write: npm's ws with the stock Pomelo codec, as a browser page's client.
TEST(WebSocket, StockClientEntersInsertsAndReadsTheTop) {
    auto dir = npmtool::Folder("web-peer");
    // Install() returns the reason it failed, or an empty string. A machine that cannot get the
    // package skips the test and does not fail it.
    if (auto why = npmtool::Install(dir); !why.empty())
        GTEST_SKIP() << "the stock WebSocket client could not be installed: " << why;
    char line[512];

    WebFixture f(GameServerFixture::Defaults(), QuickWeb());
    // Error output is merged into the pipe, so a failing script's message ends up in the text that
    // the checks print.
    std::string cmd = "node '" + (dir / "client.js").string() +
                      "' ws://127.0.0.1:" + std::to_string(f.Port()) + "/ws WebAnn 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::map<std::string, nlohmann::json> answers;
    std::string all;
    while (std::fgets(line, sizeof line, p)) {
        std::string s = line;
        all += s;
        // Each answer is a name, a space and JSON: "close 1000" is stored as answers["close"] ==
        // 1000. Parsing does not throw, so stray output with a space in it cannot stop the loop.
        auto sp = s.find(' ');
        if (sp != std::string::npos)
            answers[s.substr(0, sp)] = nlohmann::json::parse(s.substr(sp + 1), nullptr, false);
    }
    // pclose() waits for the script and returns its wait status, which is 0 only for a normal exit
    // with code 0.
    EXPECT_EQ(::pclose(p), 0) << all;
    EXPECT_EQ(answers["handshake"]["code"], 200) << all;
    EXPECT_EQ(answers["enter"]["result"]["username"], "WebAnn") << all;
    EXPECT_EQ(answers["insert"]["code"], 200) << all;
    EXPECT_EQ(answers["insert"]["result"]["token"].get<std::string>().size(), 64u) << all;
    // Asserted and not just expected, because the lines below index the first row.
    ASSERT_EQ(answers["getTop"]["result"].size(), 1u) << all;
    EXPECT_EQ(answers["getTop"]["result"][0]["brave_id"], "WebAnn") << all;
    EXPECT_EQ(answers["getTop"]["result"][0]["histroy_level"], 7) << all;
    EXPECT_EQ(answers["close"], 1000) << all;
}

TEST(WebSettings, OffUnlessAPortIsGiven) {
    auto none = server::ParseServerSettings({}, nullptr);
    ASSERT_TRUE(none.settings);
    EXPECT_FALSE(none.settings->webPort);

    auto dir = std::filesystem::temp_directory_path().string();
    std::map<std::string, std::string> env = {
        {"QUILLAST_SERVER_WEB_PORT", "8123"},
        {"QUILLAST_SERVER_WEB_ORIGINS", "https://a.example,https://b.example"}};
    // Returns null for an unset name, as getenv does. The pointers lead into env, which must not
    // change while they are in use.
    auto lookup = [&](const char* k) -> const char* {
        auto it = env.find(k);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    // The port comes from the environment and the rest from arguments. A root is refused without a
    // port, so this parses only if both sources are combined before that check.
    auto fromEnv = server::ParseServerSettings({"--web-root", dir, "--web-isolation", "on"}, lookup);
    ASSERT_TRUE(fromEnv.settings) << fromEnv.error;
    auto web = server::ToWebOptions(*fromEnv.settings);
    EXPECT_EQ(web.port, 8123);
    EXPECT_EQ(web.root, dir);
    EXPECT_EQ(web.origins, (std::vector<std::string>{"https://a.example", "https://b.example"}));
    EXPECT_TRUE(web.crossOriginIsolation);

    // Each list has one fault: 70000 is above the highest port, 65535, and "yes" is not accepted
    // where "on" is above. The port 8123 is fine by itself, so it cannot be the cause.
    for (std::vector<std::string> bad :
         std::vector<std::vector<std::string>>{{"--web-port", "70000"},
                                               {"--web-port", "8123", "--web-root", "/no/such/folder"},
                                               {"--web-root", dir},  // a root with no port to serve it on
                                               {"--web-port", "8123", "--web-isolation", "yes"}}) {
        auto r = server::ParseServerSettings(bad, nullptr);
        EXPECT_FALSE(r.settings) << bad[1];
        EXPECT_FALSE(r.error.empty());
    }
}

TEST(WebSettings, OriginsAreComparedAsSchemeHostAndPort) {
    const std::vector<std::string> listed = {"https://play.example.org"};
    struct Case {
        const char* origin;
        const char* host;
        bool allowed;
    };
    // A missing port counts as the scheme's own, 80 or 443, on either side, and letter case does
    // not matter. A listed origin passes whatever the host is. The longer names that merely begin
    // with an allowed origin must fail, which rules out comparing by prefix.
    const Case cases[] = {
        {"", "127.0.0.1:8000", true},
        {"http://127.0.0.1:8000", "127.0.0.1:8000", true},
        {"http://LOCALHOST:8000", "localhost:8000", true},
        {"http://example.org", "example.org:80", true},
        {"https://example.org:443", "example.org", true},
        {"https://play.example.org", "127.0.0.1:8000", true},
        {"HTTPS://PLAY.EXAMPLE.ORG", "127.0.0.1:8000", true},
        {"https://play.example.org.evil.com", "127.0.0.1:8000", false},
        {"http://127.0.0.1:8001", "127.0.0.1:8000", false},
        {"http://127.0.0.1:8000.evil.com", "127.0.0.1:8000", false},
        {"file://", "127.0.0.1:8000", false},
        {"null", "127.0.0.1:8000", false},
        {"http://127.0.0.1:8000", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(server::OriginAllowed(c.origin, c.host, listed), c.allowed) << c.origin << " to " << c.host;
    EXPECT_TRUE(server::OriginAllowed("https://anyone.example", "127.0.0.1:8000", {"*"}));
}

// The program itself, as the web build's script starts it.
TEST(WebSettings, TheServerProgramServesFilesAndTheWebSocket) {
    processes::TempFolder root("quillast-web-root");
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the server starts.
    std::ofstream(root.File("index.html")) << "<title>Quillast</title>";
    processes::Child server;
    ASSERT_TRUE(server.Start({QUILLAST_SERVER_BIN, "--ports", "0", "--db", ":memory:", "--web-port", "0",
                              "--web-root", root.Path()},
                             root.File("server.log"), true));
    std::uint16_t port = 0;
    // With port 0 the system picks a free one, so the number has to be read from the server's
    // output.
    while (auto line = server.ReadLine(10s)) {
        auto at = line->find("web on http://127.0.0.1:");
        if (at != std::string::npos) {
            // The searched text is 24 characters long, so the number starts right after it, and
            // atoi stops at the first character that is not a digit.
            port = static_cast<std::uint16_t>(std::atoi(line->c_str() + at + 24));
            break;
        }
    }
    ASSERT_NE(port, 0);
    auto page = webpeer::Get(port, "/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body, "<title>Quillast</title>");
    auto ws = WsPeer::Open(port);
    ASSERT_TRUE(ws.Handshake());
    // The nested braces become the JSON object {"limit": 5}, because each inner pair starts with a
    // string.
    ws.SendRequest(1, "user.userHandler.getTop", {{"limit", 5}});
    auto top = ws.ReadReply();
    ASSERT_TRUE(top);
    EXPECT_EQ((*top)["code"], 200);
}
