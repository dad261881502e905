// Cloud save in the real settings panel against our server: a player uploads on one phone and
// gets the progress back on another with the restore code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "core/keys.h"
#include "online/pomelo_manager.h"
#include "online/server_host.h"
#include "platform/components.h"
#include "server/cloud_saves.h"
#include "server/fixture.h"
#include "settings/cloud_save.h"
#include "settings/game_set.h"
#include "settings/save_transfer.h"
#include "support/network_frames.h"
#include "village/village_scene.h"

namespace {

const char* kCloud = "Canvas/gameSet/cloudPanel/dialog";

class CloudSavePanel : public VillageScene {
  protected:
    void SetUp() override {
        VillageScene::SetUp();
        server = std::make_unique<GameServerFixture>();
        server->service->EnableCloudSaves(server::OpenSqliteSaves(":memory:"));
        ServerHost::ip = "127.0.0.1";
        ServerHost::ports = {server->Port(), server->Port(), server->Port()};
    }
    void TearDown() override {
        PomeloManager::Instance().Close();
        driver.reset();
        server.reset();
        ServerHost::ports = {4050, 4051, 4052};
    }
    // A phone: its own data folder, the main scene, online.
    void Phone(const std::string& name) {
        PomeloManager::Instance().Close();
        driver.reset();
        platform::HeadlessDriver::Options o;
        o.startTime = "2026-01-05 09:00:00";
        o.dataDir = folder.File(name);
        o.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); };
        driver = std::make_unique<platform::HeadlessDriver>(std::move(o));
    }
    void Online() {
        Load();
        PomeloManager::Instance().Init();
    }
    void OpenCloud() {
        Press("Canvas/gameSet/settingsButton");
        Press("Canvas/gameSet/gameSetPanel/dialog/cloudButton");
        ASSERT_TRUE(Shown("Canvas/gameSet/cloudPanel"));
    }
    // A phone whose player has a server record; returns the record's id.
    std::string PhoneWithRecord(const std::string& phone, const std::string& name, const std::string& token) {
        server::PlayerRecord rec;
        rec.braveId = name;
        auto id = std::to_string(server->service->AddRecord(rec, token));
        Phone(phone);
        prefs().SetString(keys::kPlayID, id);
        prefs().SetString(keys::kPlayToken, token);
        return id;
    }
    std::string Status() { return Label(std::string(kCloud) + "/status"); }
    bool Until(const std::function<bool()>& done) { return RunFramesUntil(*driver, done); }

    // The phones' data folders, removed after.
    struct Folder {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("quillast-cloud-" + std::to_string(::getpid()) + "-" +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ~Folder() { std::filesystem::remove_all(path); }
        std::filesystem::path File(const std::string& name) const { return path / name; }
    } folder;
    std::unique_ptr<GameServerFixture> server;
};

}  // namespace

TEST_F(CloudSavePanel, UploadOnOnePhoneAndRestoreOnASecond) {
    const std::string token(64, 'f');
    auto id = PhoneWithRecord("first", "Ann", token);
    prefs().SetString(keys::kPlayName, "Ann");
    prefs().SetString(keys::kGoldNum, "123456");
    prefs().SetInt(keys::kMaxLevelNum, 42);
    Online();
    OpenCloud();
    const std::regex shape(id + "-[0-9A-Z]{4}-[0-9A-Z]{4}-[0-9A-Z]{4}");
    ASSERT_TRUE(Until([&] { return std::regex_match(Label(std::string(kCloud) + "/code"), shape); }))
        << Label(std::string(kCloud) + "/code");
    auto code = Label(std::string(kCloud) + "/code");
    EXPECT_EQ(prefs().GetString(keys::kCloudCode), code);
    Press(std::string(kCloud) + "/uploadButton");
    ASSERT_TRUE(Until([&] { return Status() == "Saved to the cloud"; })) << Status();
    // What went up holds neither secret.
    auto upload = cloud_save::MakeUpload(prefs());
    ASSERT_TRUE(upload.why.empty()) << upload.why;
    auto scratch = platform::Prefs::InMemory();
    ASSERT_EQ(save_transfer::Import(scratch, upload.text, {}), "");
    EXPECT_FALSE(scratch.HasKey(keys::kPlayToken));
    EXPECT_FALSE(scratch.HasKey(keys::kCloudCode));
    EXPECT_EQ(scratch.GetString(keys::kGoldNum), "123456");

    // The new phone has played a little on its own.
    Phone("second");
    prefs().SetString(keys::kGoldNum, "7");
    Online();
    OpenCloud();
    auto* input = driver->Get(std::string(kCloud) + "/codeInput").Get<platform::TextInput>();
    ASSERT_NE(input, nullptr);
    // A code with a wrong letter changes nothing.
    auto wrong = code;
    wrong.back() = wrong.back() == 'A' ? 'B' : 'A';
    input->text = wrong;
    Press(std::string(kCloud) + "/restoreButton");
    ASSERT_TRUE(Until([&] { return Status().rfind("Not restored", 0) == 0; })) << Status();
    EXPECT_EQ(Status(), "Not restored: bad restore code");
    EXPECT_EQ(prefs().GetString(keys::kGoldNum), "7");
    EXPECT_FALSE(prefs().HasKey(keys::kPlayID));

    input->text = code;
    Press(std::string(kCloud) + "/restoreButton");
    ASSERT_TRUE(Until([&] { return prefs().GetString(keys::kGoldNum) == "123456"; })) << Status();
    EXPECT_EQ(prefs().GetInt(keys::kMaxLevelNum), 42);
    EXPECT_EQ(prefs().GetString(keys::kPlayID), id);
    EXPECT_EQ(prefs().GetString(keys::kPlayToken), token);
    EXPECT_EQ(prefs().GetString(keys::kCloudCode), code);
    // What the restore replaced is kept.
    bool backup = false;
    for (auto& f : std::filesystem::directory_iterator(save_transfer::BackupDir(prefs())))
        backup |= f.path().filename().string().rfind("replaced-", 0) == 0;
    EXPECT_TRUE(backup) << "no backup of the replaced store";
    // The game started again on the restored store: the panels of the old scene are gone.
    driver->RunFrames(2);
    EXPECT_FALSE(Shown("Canvas/gameSet/cloudPanel"));
    EXPECT_FALSE(Shown("Canvas/gameSet/gameSetPanel"));
}

// Without a record, nothing is sent and the panel says why.
TEST_F(CloudSavePanel, WithoutARecordNothingGoesUp) {
    Phone("alone");
    Online();
    OpenCloud();
    Press(std::string(kCloud) + "/uploadButton");
    EXPECT_EQ(Status(), "No server record yet");
    EXPECT_EQ(Label(std::string(kCloud) + "/code"), "Not online yet");
}

// Five minutes of play upload the save by themselves, closing the game uploads it once more, and
// a save past the server's limit is not sent at all.
TEST_F(CloudSavePanel, UploadsByItselfWhileOnlineAndWhenClosing) {
    const std::string token(64, 'e');
    auto id = PhoneWithRecord("only", "Bo", token);
    prefs().SetString(keys::kGoldNum, "500");
    Online();
    server::GameService::Json owner = {{"id", id}, {"token", token}};
    struct Local : pomelo::Session {
        Local() : pomelo::Session(99, "127.0.0.1") {}
        void Push(std::string, const nlohmann::json&) override {}
        void Kick(std::string) override {}
        void Close() override {}
    } local;
    auto code = server->service->Handle(local, "user.userHandler.restoreCode", owner)["result"]["code"];
    auto newest = [&] {
        return server->service->Handle(local, "user.userHandler.restoreSave", {{"code", code}});
    };
    EXPECT_EQ(newest()["msg"], "no save uploaded yet");

    // Just short of five minutes nothing has gone up; just past, it has.
    driver->RunSeconds(cloud_save::kUploadEverySeconds - 5);
    EXPECT_EQ(newest()["msg"], "no save uploaded yet");
    driver->RunSeconds(10);
    ASSERT_TRUE(Until([&] { return newest()["code"] == 200; })) << newest().dump();
    auto first = newest()["result"]["savedAt"].get<std::int64_t>();

    prefs().SetString(keys::kGoldNum, "900");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(cloud_save::UploadBeforeExit(prefs(), std::chrono::seconds(2)));
    auto last = newest()["result"];
    EXPECT_GT(last["savedAt"].get<std::int64_t>(), first);
    auto scratch = platform::Prefs::InMemory();
    ASSERT_EQ(save_transfer::Import(scratch, last["save"], {}), "");
    EXPECT_EQ(scratch.GetString(keys::kGoldNum), "900");

    // A store grown past what the server takes stays here, and says so.
    prefs().SetString("bulk", std::string(60 * 1024, 'x'));
    EXPECT_EQ(cloud_save::MakeUpload(prefs()).why, "The save is too large to upload");
    EXPECT_FALSE(cloud_save::UploadBeforeExit(prefs(), std::chrono::seconds(2)));
}

// A save from the server is checked as an import is, value by value: one the game's rules refuse
// changes nothing, not even the record it would take over.
TEST_F(CloudSavePanel, ARestoredSaveTheImportRefusesChangesNothing) {
    Phone("careful");
    Load();
    prefs().SetString(keys::kGoldNum, "10");
    auto bad = platform::Prefs::InMemory();
    bad.SetString(keys::kGoldNum, "999");
    bad.SetInt(keys::kTeacher, 2147483647);
    auto why = cloud_save::ApplyRestore(prefs(), "5", std::string(64, 'b'), save_transfer::Export(bad),
                                        "5-0000-0000-0000");
    EXPECT_NE(why.find(std::string(keys::kTeacher)), std::string::npos) << why;
    EXPECT_EQ(prefs().GetString(keys::kGoldNum), "10");
    EXPECT_FALSE(prefs().HasKey(keys::kPlayID));
    EXPECT_FALSE(prefs().HasKey(keys::kCloudCode));
}
