// The player's record made by the name, watched at our own server on loopback.

#include "online/pomelo_manager.h"
#include "online/server_host.h"
#include "support/network_frames.h"
#include "support/watched_server.h"
#include "tutorial_scene.h"

namespace {

constexpr const char* kInsert = "user.userHandler.insert";

class Record : public TutorialScene {
  protected:
    void SetUp() override {
        TutorialScene::SetUp();
        PomeloManager::Instance().Close();
        server = std::make_unique<WatchedServer>();
        const int port = server->transport->Ports().at(0);
        ServerHost::ip = "127.0.0.1";
        ServerHost::ports = {port, port, port};
    }
    void TearDown() override {
        PomeloManager::Instance().Close();
        TutorialScene::TearDown();
        server.reset();
        ServerHost::ports = {4050, 4051, 4052};
    }
    std::unique_ptr<WatchedServer> server;
};

TEST_F(Record, ADoubleConfirmMakesOneRecordWithTheNameAsData) {
    Load();
    const std::string name = "Ann \"the\" {0} \\ Bold";
    NameThePlayer(name);
    // Pressed again (and called again): still one record, one greeting.
    teacher->NameInputConfirm();
    EXPECT_EQ(teacher->speaknum, 3);
    ASSERT_TRUE(RunFramesUntil(*driver, [&] { return prefs().HasKey(keys::kPlayID); }));
    // Later requests would have arrived by now on the same connection.
    driver->RunFrames(30);
    auto bodies = server->Bodies(kInsert);
    ASSERT_EQ(bodies.size(), 1u);
    const auto& b = bodies[0];
    EXPECT_EQ(b["braveId"], name);
    EXPECT_EQ(b["resourceANum"], "1000");
    EXPECT_EQ(b["resourceBNum"], "0");
    EXPECT_EQ(b["imgIndex"], 18);
    EXPECT_TRUE(b["grade"].is_number());
    EXPECT_TRUE(b["histroyLevelTime"].is_string());
    EXPECT_FALSE(prefs().GetString(keys::kPlayID).empty());
}

}  // namespace
