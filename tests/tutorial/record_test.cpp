// The player's record made by the name, watched at our own server on loopback.

#include "support/network_frames.h"
#include "support/watched_server.h"
#include "tutorial_scene.h"

namespace {

constexpr const char* kInsert = "user.userHandler.insert";

class Record : public TutorialScene {
  protected:
    GameOnWatchedServer server;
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
