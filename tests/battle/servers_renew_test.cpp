// The battle controller's record update, watched at our own server on loopback.

#include <chrono>
#include <mutex>
#include <thread>

#include "battle_scene.h"
#include "core/keys.h"
#include "online/pomelo_manager.h"
#include "online/record_bodies.h"
#include "online/server_host.h"
#include "online/user_entry_request.h"
#include "server/fixture.h"
#include "support/network_frames.h"
#include "support/watched_server.h"

using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

constexpr const char* kUpdateAll = "user.userHandler.updateAll";
constexpr const char* kGetTop = "user.userHandler.getTop";

}  // namespace

// Game and server share one process: a test acts on the game, runs frames until the server has
// seen the request, then inspects the recorded body.
class ServersRenew : public BattleScene {
  protected:
    // The server is a member of this class and the driver of its base, so the server would be
    // destroyed first. Resetting here ends the game while its server still exists.
    void TearDown() override { driver.reset(); }

    bool RunUntil(const std::function<bool()>& done) { return RunFramesUntil(*driver, done); }
    // An open session is not enough; its Uid stays empty until the login is through. The empty
    // check must come first, as front() needs an element.
    bool LoggedIn() {
        return RunUntil([&] {
            auto sessions = server->transport->Sessions();
            return !sessions.empty() && !sessions.front()->Uid().empty();
        });
    }
    // Requests on one connection arrive in order: once a later one is in, an earlier one would be.
    bool SendMarkerAndWait() {
        // Counted before sending, so an earlier getTop cannot end the wait.
        const auto before = server->Bodies(kGetTop).size();
        UserEntryRequest::Create()->GetTop({{"limit", 1}});
        return RunUntil([&] { return server->Bodies(kGetTop).size() > before; });
    }

    GameOnWatchedServer server;
};

TEST_F(ServersRenew, WithoutARecordNothingIsSent) {
    Load();
    ASSERT_TRUE(LoggedIn());
    ASSERT_FALSE(prefs().HasKey(keys::kPlayID));
    gm->ServersRenew();
    // Waiting for the marker proves the absence of an update without a fixed delay.
    ASSERT_TRUE(SendMarkerAndWait());
    EXPECT_TRUE(server->Bodies(kUpdateAll).empty());
}

TEST_F(ServersRenew, SendsTheWholeRecordWithTheSavedPlayTime) {
    // The driver is made before Load so that the saved values are in place when the scene reads
    // them.
    MakeDriver();
    prefs().SetString(keys::kGoldNum, "1500");
    prefs().SetString(keys::kResourceNum, "40");
    prefs().SetInt(keys::kMaxLevelNum, 12);
    Load();
    ASSERT_TRUE(LoggedIn());
    // The record is made the way the game makes it, which also keeps its token.
    SendInsert("Ann");
    ASSERT_TRUE(RunUntil([&] { return prefs().HasKey(keys::kPlayID); }));
    const std::string id = prefs().GetString(keys::kPlayID);

    struct Case {
        const char* totalGameTime;  // nullptr: not saved
        const char* sent;
    };
    const Case cases[] = {{"3690.5", "3690.5"}, {nullptr, "0"}};
    // Updates seen so far: the wait ends only on a new one, so back() is not the previous case's
    // body.
    std::size_t sends = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        if (c.totalGameTime)
            prefs().SetString(keys::kTotalGameTime, c.totalGameTime);
        else
            prefs().DeleteKey(keys::kTotalGameTime);
        gm->ServersRenew();
        ASSERT_TRUE(RunUntil([&] { return server->Bodies(kUpdateAll).size() > sends; }));
        Json body = server->Bodies(kUpdateAll).back();
        ++sends;
        ASSERT_TRUE(body.contains("token"));
        EXPECT_TRUE(body["token"].is_string());
        // The token's value is not known here, so only its type is checked. With it removed, the
        // exact comparison also catches extra fields and numbers sent as text.
        body.erase("token");
        EXPECT_EQ(body, (Json{{"id", id},
                              {"resourceANum", "1500"},
                              {"resourceBNum", "40"},
                              {"damage", "2"},
                              {"grade", 1},
                              {"histroyLevel", 12},
                              {"histroyLevelTime", c.sent}}));
        // The server took it: the token was the record's own.
        ASSERT_TRUE(SendMarkerAndWait());
        // Flushed before the read so that storage holds this update; in the second case "0" must
        // have replaced "3690.5".
        server->service->Flush();
        auto stored = server->storage->Get(std::stoll(id));
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->histroyLevelTime, c.sent);
        EXPECT_EQ(stored->histroyLevel, 12);
    }
}
