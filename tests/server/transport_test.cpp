/*
 * Talks to a running server over raw TCP connections and checks that it answers, waits or closes
 * in time when a client breaks the protocol, falls silent or stops halfway. The normal path is
 * Dial, Handshake, SendRequest and ReadReply, and many tests leave out or spoil one step of it.
 * The last two tests build pomelo::Server themselves: one to put a blocking storage under the
 * service, the other to keep dialling while Stop runs.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "pomelo/raw_peer.h"
#include "server/fixture.h"

using namespace std::chrono_literals;
using pomelo::PackageType;
using rawpeer::RawConnection;

namespace {

// Returned by value, so a test can change its own copy before handing it to the fixture.
pomelo::ServerOptions Quick() {
    return GameServerFixture::Quick();
}

}  // namespace

TEST(ServerTransport, GarbageBytesCloseTheConnectionAndTheServerServesOn) {
    GameServerFixture f(Quick());
    // The lengths are given because the strings hold zero bytes, at which a plain C string would
    // end. A package starts with a type byte and a three-byte length, high byte first: 04 00 00 02
    // announces type 4 with two body bytes, here "{}".
    const std::vector<std::string> garbage = {
        "GET / HTTP/1.1\r\nHost: x\r\n\r\n",     std::string("\x00\x00\x00\x00", 4),
        std::string("\x04\x00\x00\x02{}", 6),     // data before any handshake
        std::string("\x01\x00\x00\x05hello", 9),  // handshake that is not JSON
        std::string("\x01\x00\x00\x02[]", 6),     // handshake without "sys"
    };
    for (const auto& g : garbage) {
        auto c = RawConnection::Dial(f.Port());
        ASSERT_TRUE(c.Ok());
        c.Send(g.data(), g.size());
        EXPECT_TRUE(c.WaitClosed(2000ms)) << g;
    }
    // A new connection after all the bad ones shows that they cost only themselves and not the
    // server.
    auto good = RawConnection::Dial(f.Port());
    ASSERT_TRUE(good.Handshake());
    good.SendRequest(1, "user.userHandler.getServerTime", nlohmann::json::object());
    auto reply = good.ReadReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["code"], 200);
}

TEST(ServerTransport, GarbageAfterTheHandshakeCloses) {
    GameServerFixture f(Quick());
    // In the first entry the flag byte 0x0e is binary 1110; the message type sits above the lowest
    // bit, so 0x0e >> 1 gives 7. In the second, both id bytes have the high bit set, which
    // promises another byte, but the body ends there.
    const std::vector<std::string> garbage = {
        std::string("\x04\x00\x00\x01\x0e", 5),          // message type 7
        std::string("\x04\x00\x00\x03\x00\x80\x80", 7),  // id that never ends
        std::string("\x09\x00\x00\x00", 4),              // package type 9
        std::string("\x02\x00\x00\x00", 4),              // a second ack
    };
    for (const auto& g : garbage) {
        auto c = RawConnection::Dial(f.Port());
        ASSERT_TRUE(c.Handshake());
        c.Send(g.data(), g.size());
        EXPECT_TRUE(c.WaitClosed(2000ms)) << g.size();
    }
}

// The package and message are well formed and only the JSON inside is broken, so the client gets
// an answer to its request instead of a closed connection. The message is encoded by hand because
// SendRequest is given a JSON value, which could not carry this text.
TEST(ServerTransport, BadJsonBodyGetsCodeFiveHundred) {
    GameServerFixture f(Quick());
    auto c = RawConnection::Dial(f.Port());
    ASSERT_TRUE(c.Handshake());
    auto m = pomelo::EncodeMessage({pomelo::MessageType::Request, 3, "user.userHandler.getTop", "{not json"});
    c.Send(*pomelo::EncodePackage(PackageType::Data, *m));
    auto reply = c.ReadReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["code"], 500);
}

TEST(ServerTransport, HalfSentPackageIsCompletedOrDroppedInTime) {
    GameServerFixture f(Quick());
    auto msg =
        pomelo::EncodeMessage({pomelo::MessageType::Request, 1, "user.userHandler.getServerTime", "{}"});
    auto pkg = *pomelo::EncodePackage(PackageType::Data, *msg);
    {
        // Split across writes: the server must wait for the rest, not misread the first half.
        auto c = RawConnection::Dial(f.Port());
        ASSERT_TRUE(c.Handshake());
        // One byte per write, with a short pause after every eighth, so that the bytes do not all
        // arrive in one read and both header and body reach the server in pieces.
        for (std::size_t i = 0; i < pkg.size(); ++i) {
            c.Send(&pkg[i], 1);
            if (i % 8 == 0) std::this_thread::sleep_for(1ms);
        }
        auto reply = c.ReadReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["code"], 200);
    }
    {
        // Half a package and then silence: dropped once heartbeats are overdue.
        auto c = RawConnection::Dial(f.Port());
        ASSERT_TRUE(c.Handshake());
        c.Send(pkg.data(), pkg.size() / 2);
        EXPECT_TRUE(c.WaitClosed(3000ms));
    }
    {
        // Half a handshake: dropped by the handshake deadline.
        auto c = RawConnection::Dial(f.Port());
        auto hs = *pomelo::EncodePackage(PackageType::Handshake, pomelo::MakeHandshakeRequest("raw", "1"));
        // Three bytes are less than the four-byte package header, so the server does not even know
        // the length yet and only a deadline can end the wait.
        c.Send(hs.data(), 3);
        EXPECT_TRUE(c.WaitClosed(3000ms));
    }
}

TEST(ServerTransport, ClientThatNeverAcksIsDropped) {
    GameServerFixture f(Quick());
    auto c = RawConnection::Dial(f.Port());
    // The server has accepted the handshake and now waits for the ack, so this covers a later
    // stage than a client that sends nothing.
    auto reply = c.Handshake(/*ack=*/false);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 200);
    EXPECT_TRUE(c.WaitClosed(3000ms));
}

TEST(ServerTransport, ClientThatNeverShakesHandsIsDropped) {
    GameServerFixture f(Quick());
    auto c = RawConnection::Dial(f.Port());
    EXPECT_TRUE(c.WaitClosed(3000ms));
}

TEST(ServerTransport, SilentClientIsDroppedAndAHeartbeatingOneIsNot) {
    GameServerFixture f(Quick());
    auto silent = RawConnection::Dial(f.Port());
    ASSERT_TRUE(silent.Handshake());
    auto alive = RawConnection::Dial(f.Port());
    ASSERT_TRUE(alive.Handshake());
    // Heartbeat for well past two intervals; each one is answered.
    for (int i = 0; i < 8; ++i) {
        // Eight rounds with 120 ms of sleep take at least 960 ms. During that time the other
        // connection sends nothing, so the two differ only in their heartbeats.
        ASSERT_TRUE(alive.SendPackage(PackageType::Heartbeat));
        ASSERT_TRUE(alive.ReadType(PackageType::Heartbeat, 1000ms));
        std::this_thread::sleep_for(120ms);
    }
    EXPECT_TRUE(silent.WaitClosed(2000ms));
    // A request answered now shows that the connection still works and is not merely open.
    alive.SendRequest(9, "user.userHandler.getServerTime", nlohmann::json::object());
    auto reply = alive.ReadReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["code"], 200);
}

TEST(ServerTransport, PackageOverTheCapIsRefusedFromItsHeader) {
    GameServerFixture f(Quick());
    auto c = RawConnection::Dial(f.Port());
    ASSERT_TRUE(c.Handshake());
    // Claims 2000 bytes against a cap of 1024 and sends none of them.
    const unsigned char header[] = {4, 0x00, 0x07, 0xd0};
    // The length bytes 00 07 d0 make 7 × 256 + 208 = 2000. Nothing follows them, so the server can
    // judge by the header alone and need not make room for the body first.
    c.Send(header, sizeof header);
    EXPECT_TRUE(c.WaitClosed(2000ms));
}

TEST(ServerTransport, ConnectionsPerAddressAreCapped) {
    auto o = Quick();
    o.maxConnectionsPerAddress = 3;
    // The held connections send no heartbeats. With long limits they keep their slots for the
    // whole test, so a slot comes free only when the test gives one up.
    o.heartbeatSeconds = 10;
    o.handshakeTimeout = 10s;
    GameServerFixture f(o);
    std::vector<RawConnection> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(RawConnection::Dial(f.Port()));
        ASSERT_TRUE(held.back().Handshake());
    }
    auto extra = RawConnection::Dial(f.Port());
    // The client over the cap is told why before it has sent anything, and only then closed.
    auto kick = extra.ReadType(PackageType::Kick, 2000ms);
    ASSERT_TRUE(kick);
    EXPECT_NE(std::string(kick->body.begin(), kick->body.end()).find("too many connections"),
              std::string::npos);
    EXPECT_TRUE(extra.WaitClosed(2000ms));
    // A slot freed is a slot to use again.
    held.pop_back();
    // Starts without a socket; the loop below puts a dialled connection in its place.
    RawConnection again(-1);
    // The server learns of the closed connection a little later, so the first tries may still be
    // turned away. Fifty tries with 20 ms between them allow about a second.
    for (int i = 0; i < 50; ++i) {
        again = RawConnection::Dial(f.Port());
        if (auto r = again.Handshake()) break;
        std::this_thread::sleep_for(20ms);
    }
    again.SendRequest(1, "user.userHandler.getServerTime", nlohmann::json::object());
    auto reply = again.ReadReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["code"], 200);
}

namespace {

// SQLite storage whose inserts wait until the test lets them go: a database stuck in a long
// write, as the writer's batches and checkpoints make it.
class StuckInserts final : public server::Storage {
  public:
    StuckInserts() : inner_(server::OpenSqliteStorage(":memory:")) {}
    // Lets go for good: released_ stays true, so later inserts pass straight through and a second
    // call changes nothing. notify_all is needed because the test and the insert wait on the same
    // condition variable for different things.
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        wake_.notify_all();
    }

    // True once an insert is waiting inside.
    bool WaitEntered(std::chrono::milliseconds timeout) {
        // entered_ is never reset, so an insert that came in before this call counts as well. On a
        // timeout the result is false.
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, timeout, [&] { return entered_; });
    }

    // Reports its arrival before it waits, or WaitEntered would never see it. Waiting gives up the
    // mutex, which lets Release take it; the lock is then held again through the inner insert, so
    // inserts run one at a time.
    std::int64_t InsertStored(const server::StoredRecord& r) override {
        std::unique_lock lock(mutex_);
        entered_ = true;
        wake_.notify_all();
        wake_.wait(lock, [&] { return released_; });
        return inner_->InsertStored(r);
    }
    // From here on calls go straight to the inner storage without the mutex, so reads and updates
    // are not held up by a waiting insert.
    std::int64_t Insert(const server::PlayerRecord& r, const server::Digest& d) override {
        return inner_->Insert(r, d);
    }
    std::optional<server::PlayerRecord> Get(std::int64_t id) override { return inner_->Get(id); }
    std::optional<server::Digest> TokenHash(std::int64_t id) override { return inner_->TokenHash(id); }
    bool Update(std::int64_t id, const server::RecordPatch& p) override { return inner_->Update(id, p); }
    std::vector<server::PlayerRecord> Top(int limit) override { return inner_->Top(limit); }
    std::optional<std::int64_t> Rank(std::int64_t id) override { return inner_->Rank(id); }
    std::vector<server::StoredRecord> LoadAll() override { return inner_->LoadAll(); }
    void Save(const server::StoredRecord& r) override { inner_->Save(r); }
    void Batch(const std::function<void()>& work) override { inner_->Batch(work); }

  private:
    std::unique_ptr<server::Storage> inner_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Both are guarded by mutex_ and only ever turn from false to true.
    bool entered_ = false, released_ = false;
};

}  // namespace

TEST(ServerTransport, AnInsertWaitingOnTheDatabaseHoldsUpNobodyElse) {
    StuckInserts storage;
    server::GameService service(storage);
    auto o = GameServerFixture::Defaults();
    o.threads = 1;  // both connections on the one network thread
    pomelo::Server transport(o, service.Handlers());
    transport.Start();
    // Let go on the way out too, so a failing check cannot leave the network thread stuck.
    struct ReleaseAtEnd {
        StuckInserts& s;
        // Declared after transport and so destroyed before it: the insert is let go before the
        // transport's destructor runs.
        ~ReleaseAtEnd() { s.Release(); }
    } releaseAtEnd{storage};
    auto port = transport.Ports().at(0);
    auto newcomer = RawConnection::Dial(port);
    auto other = RawConnection::Dial(port);
    ASSERT_TRUE(newcomer.Handshake());
    ASSERT_TRUE(other.Handshake());

    newcomer.SendRequest(1, "user.userHandler.insert", {{"braveId", "New"}, {"histroyLevel", 5}});
    // Without this wait the other client's request could be served before the insert had begun,
    // and its quick answer would prove nothing.
    ASSERT_TRUE(storage.WaitEntered(2000ms));
    other.SendRequest(1, "user.userHandler.getServerTime", nlohmann::json::object());
    auto time = other.ReadReply(2000ms);
    ASSERT_TRUE(time);
    EXPECT_EQ((*time)["code"], 200);
    // Not answered while the record is not in the database.
    EXPECT_FALSE(newcomer.ReadReply(100ms));

    storage.Release();
    auto made = newcomer.ReadReply(2000ms);
    ASSERT_TRUE(made);
    ASSERT_EQ((*made)["code"], 200) << made->dump();
    // The id travels as a string in JSON, so it is turned back into a number for the direct look
    // into the storage.
    auto id = (*made)["result"]["id"].get<std::string>();
    EXPECT_TRUE(storage.Get(std::stoll(id)));
    // Readable by everyone once answered.
    other.SendRequest(2, "user.userHandler.getOne", {{"id", id}});
    auto one = other.ReadReply(2000ms);
    ASSERT_TRUE(one);
    // The name goes in as braveId and comes back as brave_id.
    EXPECT_EQ((*one)["result"]["brave_id"], "New");
    // A refused body is answered at once, as before.
    newcomer.SendRequest(2, "user.userHandler.insert", {{"braveId", 5}});
    auto refused = newcomer.ReadReply(2000ms);
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["code"], 500);
    transport.Stop();
}

// Connections accepted while the server stops must be closed too: one left open would keep its
// network thread waiting for a handshake timeout that here is ten minutes, so Stop would not return.
TEST(ServerTransport, StopClosesConnectionsAcceptedWhileItStops) {
    auto o = Quick();
    o.handshakeTimeout = std::chrono::minutes(10);
    o.threads = 2;
    // About a million (1048576), so that the cap per address does not turn the dialler's many
    // connections away.
    o.maxConnectionsPerAddress = 1 << 20;
    // Each round calls Stop after one more connection, from 5 up to 44, and so at a different
    // moment of the accepting.
    for (int round = 0; round < 40; ++round) {
        pomelo::Server server(o, {});
        server.Start();
        auto port = server.Ports().at(0);
        std::atomic<bool> done{false};
        std::atomic<int> dialled{0};
        std::atomic<bool> refused{false};
        std::thread dialler([&] {
            // Kept open until the thread ends, so the client side closes nothing during Stop and
            // the server has to do it.
            std::vector<RawConnection> held;
            while (!done) {
                auto c = RawConnection::Dial(port);
                if (!c.Ok()) {
                    refused = true;
                    break;
                }
                held.push_back(std::move(c));
                ++dialled;
            }
        });
        while (dialled < 5 + round && !refused) std::this_thread::yield();
        ASSERT_FALSE(refused) << "round " << round;
        // The dialler is still at work here; done is set only afterwards, so that new connections
        // keep arriving while the server stops.
        server.Stop();
        done = true;
        dialler.join();
        EXPECT_FALSE(RawConnection::Dial(port).Ok()) << "still listening after Stop, round " << round;
    }
}
