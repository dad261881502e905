// The server under hostile and heavy use: bounded memory for a client that never reads, cheap
// leaving, no spinning when out of file descriptors, heartbeats a stock client can live with.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>

#include <thread>

#include "pomelo/raw_peer.h"
#include "server/fixture.h"

using namespace std::chrono_literals;
using pomelo::PackageType;
using rawpeer::RawConnection;

namespace {

// Resident memory of this process, in bytes.
std::size_t ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// CPU time this process has used, user and system.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// Raises this process's descriptor limit to what the system allows; puts it back at the end.
struct DescriptorLimit {
    explicit DescriptorLimit(rlim_t want) {
        getrlimit(RLIMIT_NOFILE, &old);
        rlimit l = old;
        l.rlim_cur = std::min(want, old.rlim_max);
        setrlimit(RLIMIT_NOFILE, &l);
        getrlimit(RLIMIT_NOFILE, &now);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &old); }
    rlimit old{}, now{};
};

bool ServedTime(RawConnection& c, std::uint32_t id, std::chrono::milliseconds within = 2000ms) {
    c.SendRequest(id, "user.userHandler.getServerTime", nlohmann::json::object());
    auto r = c.ReadReply(within);
    return r && (*r)["code"] == 200;
}

}  // namespace

// One client sends the largest top list request as fast as it can and reads nothing. Its replies
// wait only up to a bound, then the server stops reading it; everyone else is served meanwhile.
TEST(ServerLoad, AClientThatNeverReadsLeavesTheServerSmallAndOthersServed) {
    GameServerFixture f;
    for (int i = 0; i < 100; ++i) {
        server::PlayerRecord r;
        r.braveId = "Player with a long name " + std::to_string(i);
        r.histroyLevel = i;
        f.service->AddRecord(r, std::string(64, 'a'));
    }
    auto before = ResidentBytes();
    auto greedy = RawConnection::Dial(f.Port());
    ASSERT_TRUE(greedy.Handshake());
    auto other = RawConnection::Dial(f.Port());
    ASSERT_TRUE(other.Handshake());
    fcntl(greedy.fd(), F_SETFL, fcntl(greedy.fd(), F_GETFL) | O_NONBLOCK);
    auto m = pomelo::EncodeMessage({pomelo::MessageType::Request, 1, "user.userHandler.getTop", R"({"limit":100})"});
    auto one = *pomelo::EncodePackage(PackageType::Data, *m);
    pomelo::Bytes burst;
    for (int i = 0; i < 256; ++i) burst.insert(burst.end(), one.begin(), one.end());
    std::size_t sent = 0;
    std::size_t largest = 0;
    auto until = std::chrono::steady_clock::now() + 2s;
    int round = 0;
    while (std::chrono::steady_clock::now() < until) {
        auto n = ::send(greedy.fd(), burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) sent += static_cast<std::size_t>(n);
        else std::this_thread::sleep_for(1ms);
        if (++round % 50 == 0) {
            largest = std::max(largest, ResidentBytes());
            ASSERT_TRUE(ServedTime(other, static_cast<std::uint32_t>(round))) << "others must be served";
        }
    }
    largest = std::max(largest, ResidentBytes());
    EXPECT_LT(largest - before, 300u << 20) << "grew by " << ((largest - before) >> 20) << " MB";
    // It sent far more than the bound would ever answer.
    EXPECT_GT(sent / one.size() * 7000, 4u << 20) << sent;
    EXPECT_TRUE(ServedTime(other, 99999));
}

// Pushes to a client that does not read pile up past the larger bound: what waits is dropped,
// and so is the client.
TEST(ServerLoad, PushesPastTheBoundDropTheClient) {
    auto o = GameServerFixture::Defaults();
    o.sendQueuePause = 16 * 1024;
    o.sendQueueKick = 256 * 1024;
    GameServerFixture f(o);
    auto deaf = RawConnection::Dial(f.Port());
    ASSERT_TRUE(deaf.Handshake());
    std::shared_ptr<pomelo::Session> session;
    for (int i = 0; i < 100 && !session; ++i) {
        auto all = f.transport->Sessions();
        if (!all.empty()) session = all.front();
        else std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(session);
    const nlohmann::json big = {{"text", std::string(8000, 'x')}};
    // Far more than the socket buffers hold.
    for (int i = 0; i < 4000; ++i) session->Push("onLeave", big);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (f.transport->ConnectionCount() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(f.transport->ConnectionCount(), 0u);
    // The kick waits behind what it never read; whatever it reads now ends in the close.
    EXPECT_TRUE(deaf.WaitClosed(10s));
}

// Leaving tells nobody: two thousand players going at once cost little, and the one who stays
// hears nothing of it.
TEST(ServerLoad, TwoThousandPlayersLeavingAtOnceAreCheap) {
    DescriptorLimit limit(8192);
    constexpr int kPlayers = 2000;
    if (limit.now.rlim_cur < 2 * kPlayers + 200) GTEST_SKIP() << "descriptor limit " << limit.now.rlim_cur;
    auto o = GameServerFixture::Defaults();
    o.maxConnectionsPerAddress = kPlayers + 10;
    GameServerFixture f(o);
    auto stayer = RawConnection::Dial(f.Port());
    ASSERT_TRUE(stayer.Handshake());
    stayer.SendRequest(1, "connector.entryHandler.enter", {{"username", "stayer"}, {"rid", "stayer"}});
    ASSERT_TRUE(stayer.ReadReply());
    std::vector<RawConnection> players;
    for (int i = 0; i < kPlayers; ++i) {
        players.push_back(RawConnection::Dial(f.Port()));
        ASSERT_TRUE(players.back().Handshake()) << i;
        auto name = "quillast" + std::to_string(1000000 + i);
        players.back().SendRequest(1, "connector.entryHandler.enter", {{"username", name}, {"rid", name}});
    }
    for (auto& p : players) ASSERT_TRUE(p.ReadReply());
    ASSERT_EQ(f.transport->Sessions().size(), static_cast<std::size_t>(kPlayers + 1));

    auto cpu = CpuSeconds();
    players.clear();
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (f.transport->ConnectionCount() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(f.transport->ConnectionCount(), 1u);
    EXPECT_LT(CpuSeconds() - cpu, 2.0);
    // Heartbeats may come; no data does.
    EXPECT_FALSE(stayer.ReadType(PackageType::Data, 300ms));
    EXPECT_TRUE(ServedTime(stayer, 2));
}

// Out of file descriptors, the accept loop waits instead of spinning, and serves again once
// descriptors are free.
TEST(ServerLoad, OutOfDescriptorsTheAcceptLoopWaitsAndRecovers) {
    auto o = GameServerFixture::Defaults();
    o.threads = 1;
    GameServerFixture f(o);
    DescriptorLimit limit(4096);
    // Sockets made while there is room, connected once there is none.
    std::vector<int> waiting;
    for (int i = 0; i < 4; ++i) waiting.push_back(::socket(AF_INET, SOCK_STREAM, 0));
    std::vector<int> filler;
    while (true) {
        int fd = ::open("/dev/null", O_RDONLY);
        if (fd < 0) break;
        filler.push_back(fd);
    }
    ASSERT_EQ(errno, EMFILE);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(f.Port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int fd : waiting) ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::this_thread::sleep_for(100ms);
    auto cpu = CpuSeconds();
    std::this_thread::sleep_for(500ms);
    // A spinning accept loop would take most of the half second.
    EXPECT_LT(CpuSeconds() - cpu, 0.15);
    for (int fd : filler) ::close(fd);
    for (int fd : waiting) {
        RawConnection c(fd);
        ASSERT_TRUE(c.Handshake());
        EXPECT_TRUE(ServedTime(c, 1));
    }
}

// A stock Pomelo client never sends a heartbeat first: it answers each of the server's, one
// heartbeat interval later. Such a client must stay connected.
TEST(ServerLoad, AClientThatOnlyAnswersHeartbeatsStaysConnected) {
    auto o = GameServerFixture::Defaults();
    o.heartbeatSeconds = 0.4;
    GameServerFixture f(o);
    auto c = RawConnection::Dial(f.Port());
    ASSERT_TRUE(c.Handshake());
    int answered = 0;
    // Past twice the interval, when a client the server does not hear from is dropped.
    auto until = std::chrono::steady_clock::now() + 1600ms;
    while (std::chrono::steady_clock::now() < until) {
        auto hb = c.ReadType(PackageType::Heartbeat, 2000ms);
        ASSERT_TRUE(hb) << "no heartbeat from the server after " << answered;
        std::this_thread::sleep_for(400ms);
        ASSERT_TRUE(c.SendPackage(PackageType::Heartbeat));
        ++answered;
    }
    EXPECT_GE(answered, 3);
    EXPECT_TRUE(ServedTime(c, 1));
}
