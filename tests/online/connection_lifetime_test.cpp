// The connection's network thread ends with the dispatcher that carries its replies, so no test
// or run leaves it going into the process's exit (where it used freed error categories).

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "online/pomelo_manager.h"
#include "online/server_host.h"
#include "platform/dispatcher.h"
#include "platform/headless.h"
#include "server/fixture.h"

using namespace std::chrono_literals;

namespace {

int ThreadsOfThisProcess() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
    return -1;
}

// Waits until the thread count falls to at most `most`, as threads leave a moment after a join.
bool ThreadsFallTo(int most) {
    for (int i = 0; i < 500 && ThreadsOfThisProcess() > most; ++i) std::this_thread::sleep_for(2ms);
    return ThreadsOfThisProcess() <= most;
}

class ConnectionLifetime : public ::testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<GameServerFixture>();
        ServerHost::ip = "127.0.0.1";
        ServerHost::ports = {server->Port(), server->Port(), server->Port()};
    }
    void TearDown() override {
        manager.Close();
        manager.SetDispatcher(nullptr);
        ServerHost::ports = {4050, 4051, 4052};
    }
    bool HandshakeDone(const std::function<void()>& frame) {
        for (int i = 0; i < 2500; ++i) {
            frame();
            if (auto c = manager.PClient(); c && c->HandshakeDone()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    PomeloManager& manager = PomeloManager::Instance();
    std::unique_ptr<GameServerFixture> server;
};

TEST_F(ConnectionLifetime, EndsWithTheEngineWhoseDispatcherCarriesTheReplies) {
    const int before = ThreadsOfThisProcess();
    {
        platform::HeadlessDriver driver;
        manager.Init();
        ASSERT_TRUE(HandshakeDone([&] { driver.RunFrames(1); }));
        EXPECT_GT(ThreadsOfThisProcess(), before);
    }
    EXPECT_EQ(manager.PClient(), nullptr);
    EXPECT_TRUE(ThreadsFallTo(before)) << ThreadsOfThisProcess() << " threads, " << before << " before";
}

TEST_F(ConnectionLifetime, EndsWithAPinnedDispatcherButNotWhenThePumpMovesOn) {
    const int before = ThreadsOfThisProcess();
    auto first = std::make_unique<platform::MainThreadDispatcher>();
    manager.SetDispatcher(first.get());
    manager.Init();
    ASSERT_TRUE(HandshakeDone([&] { first->Drain(); }));
    // A dispatcher given up for another one leaves the connection alone.
    platform::MainThreadDispatcher second;
    manager.SetDispatcher(&second);
    manager.Init();
    first.reset();
    ASSERT_TRUE(HandshakeDone([&] { second.Drain(); }));
    EXPECT_NE(manager.PClient(), nullptr);
    second.Clear();  // the pump's carrier dropped it: nothing would hand replies over any more
    EXPECT_EQ(manager.PClient(), nullptr);
    EXPECT_TRUE(ThreadsFallTo(before)) << ThreadsOfThisProcess() << " threads, " << before << " before";
}

}  // namespace
