// The settings panel on the real scene: the switches silencing music and effects, the statistics
// block, the head image sent once per choice, the frame-rate cap and the save export.

#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "core/double2unit.h"
#include "core/keys.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/clipboard.h"
#include "platform/engine.h"
#include "settings/game_set.h"
#include "settings/save_transfer.h"
#include "village/village_scene.h"

namespace {

// Node paths in the loaded scene. kMusic and kSound lie below kPanel, while the head chooser is a
// sibling of the panel, so Shown(kPanel) and Shown(kChooser) are asked separately.
const char* kPanel = "Canvas/gameSet/gameSetPanel";
const char* kMusic = "Canvas/gameSet/gameSetPanel/dialog/music/switch";
const char* kSound = "Canvas/gameSet/gameSetPanel/dialog/sound/switch";
const char* kChooser = "Canvas/gameSet/playHeadImagePanel";

// Builds the path of one head in the chooser: Head(3) ends in "/dialog/heads/head3".
std::string Head(int i) {
    return std::string(kChooser) + "/dialog/heads/head" + std::to_string(i);
}

// Runs the village scene with the head image sender replaced by a recorder. A test that needs
// stored values calls MakeDriver(), writes prefs() and only then Load(), because the settings are
// read as the scene starts. GoogleTest builds a new fixture for each test, so sent begins empty.
class Settings : public VillageScene {
  protected:
    void SetUp() override {
        VillageScene::SetUp();
        // The hook is static and outlives the test, while the lambda holds this. TearDown()
        // therefore has to clear it, or a later call would write into a destroyed fixture.
        GameSet::sendHeadImage = [this](int n) { sent.push_back(n); };
    }
    void TearDown() override { GameSet::sendHeadImage = nullptr; }
    // The cast is to a reference, so an engine with another audio type throws std::bad_cast here
    // instead of handing back a null pointer.
    platform::SilentAudio& audio() { return dynamic_cast<platform::SilentAudio&>(driver->engine().audio()); }
    void OpenPanel() { Press("Canvas/gameSet/settingsButton"); }
    // The numbers passed to the hook, in call order, which lets a test check both how often and
    // what was sent.
    std::vector<int> sent;
};

TEST_F(Settings, TheMusicSwitchTurnsTheMusicOffAndOnAgain) {
    Load();
    EXPECT_FALSE(Shown(kPanel));  // read at start with the panel hidden
    OpenPanel();
    ASSERT_TRUE(Shown(kPanel));
    Press(kMusic);
    // The default of -1 tells a stored 0 from a key that was never written; with a default of 0 a
    // switch that stored nothing would pass.
    EXPECT_EQ(prefs().GetInt(keys::kMusic, -1), 0);
    EXPECT_FALSE(audio().MusicOn());
    EXPECT_EQ(Sprite(kMusic), "ui/toggle_off");
    // The scene's own audio source must be silent too, not just the engine's music flag.
    EXPECT_EQ(driver->Get("bgmAudio").Get<platform::AudioSource>()->volume, 0);
    Press(kMusic);
    EXPECT_EQ(prefs().GetInt(keys::kMusic), 1);
    EXPECT_TRUE(audio().MusicOn());
    EXPECT_FLOAT_EQ(audio().MusicVolume(), 0.7f);
    EXPECT_EQ(Sprite(kMusic), "ui/toggle_on");
}

TEST_F(Settings, WithEffectsOffAtStartNoEffectSoundsUntilTheSwitchIsOn) {
    MakeDriver();
    // Both switches are stored as off before Load(), so this covers the state taken from the store
    // at start rather than one reached by pressing.
    prefs().SetInt(keys::kSoundEffect, 0);
    prefs().SetInt(keys::kMusic, 0);
    Load();
    EXPECT_FALSE(game::Switches::soundEffctPlay);
    EXPECT_FALSE(audio().MusicOn());
    // Makes the same input each time, twenty taps at one world point and two tab presses, and
    // returns how many clips it caused. The record is cleared first, so clips from loading or from
    // earlier presses don't count.
    auto playSome = [&] {
        audio().ClearRecord();
        for (int i = 0; i < 20; ++i) {
            driver->PointerDownWorld({0.3f, -0.6f});
            driver->PointerUpWorld({0.3f, -0.6f});
        }
        Press("Canvas/tabBar/villageTab");
        Press("Canvas/tabBar/villageTab");
        return audio().Clips().size();
    };
    EXPECT_EQ(playSome(), 0u);
    OpenPanel();
    EXPECT_EQ(Sprite(kSound), "ui/toggle_off");
    Press(kSound);
    EXPECT_TRUE(game::Switches::soundEffctPlay);
    EXPECT_EQ(prefs().GetInt(keys::kSoundEffect), 1);
    // The first run was made before the panel was opened, so it is closed again to give the second
    // run the same conditions. The switch is then the difference between no clips and some.
    Press("Canvas/gameSet/gameSetPanel/dialog/closeButton");
    EXPECT_GT(playSome(), 0u);
}

TEST_F(Settings, TheStatisticsBlockShowsTheStoredRecords) {
    MakeDriver();
    prefs().SetInt(keys::kMaxLevelNum, 12);
    prefs().SetInt(keys::kZhuanShengNum, 4);
    prefs().SetInt(keys::kHeroMaxLevel, 321);
    // This record is kept as text, unlike the three whole numbers above it.
    prefs().SetString(keys::kHeroMaxDps, "1500000");
    prefs().SetString(keys::kPlayName, "Ann");
    Load();
    OpenPanel();
    auto stat = [&](int i) {
        return Label("Canvas/gameSet/gameSetPanel/dialog/stats/stat" + std::to_string(i) + "/value");
    };
    // The expected text comes from D2U itself, so the test checks which record lands in which row
    // and not how D2U formats numbers.
    EXPECT_EQ(stat(3), Tools::Double2Unit::D2U("12"));
    EXPECT_EQ(stat(4), Tools::Double2Unit::D2U("4"));
    EXPECT_EQ(stat(5), Tools::Double2Unit::D2U("321"));
    EXPECT_EQ(stat(6), Tools::Double2Unit::D2U("1500000"));
    EXPECT_EQ(Label("Canvas/gameSet/gameSetPanel/dialog/name"), "Ann");
}

TEST_F(Settings, ChancesAndFactorsKeepTheirDecimals) {
    MakeDriver();
    prefs().SetString(keys::kAttribute2, "2.5");
    prefs().SetString(keys::kAttribute3, "1.26");
    // 0.02 from the shop and 0.001 from the seventh sign-in day.
    prefs().SetFloat(keys::kAttribute21, 0.02f + 0.001f);
    prefs().SetString(keys::kHeroMaxDps, "12.5");
    Load();
    OpenPanel();
    auto stat = [&](int i) {
        return Label("Canvas/gameSet/gameSetPanel/dialog/stats/stat" + std::to_string(i) + "/value");
    };
    EXPECT_EQ(stat(0), "2.5%");
    EXPECT_EQ(stat(1), "1.26");
    EXPECT_EQ(stat(2), "2.1%");
    EXPECT_EQ(stat(6), "12.5");
    Press("Canvas/gameSet/gameSetPanel/dialog/closeButton");
    // The seventh day's chance alone.
    prefs().SetFloat(keys::kAttribute21, 0.001f);
    // The attributes are read again after the write and before the panel is reopened, so the row
    // is filled from the new value. 0.001 * 100 is 0.1, which rounding to whole percents would
    // turn into 0.
    Attribute::AttributeRead();
    OpenPanel();
    EXPECT_EQ(stat(2), "0.1%");
}

TEST_F(Settings, AStoredSwitchValueOtherThanZeroOrOnePlaysAsOnAndTheSwitchStillWorks) {
    // One value above the usual pair and one below it. Switching by 1 - stored would turn 2 into
    // -1 and -1 into 2, and both still count as on; the press has to store a plain 0.
    for (int stored : {2, -1}) {
        SCOPED_TRACE(stored);
        // The previous round's engine and its store are dropped first, so the second value starts
        // from a fresh profile.
        driver.reset();
        MakeDriver();
        prefs().SetInt(keys::kMusic, stored);
        prefs().SetInt(keys::kSoundEffect, stored);
        Load();
        EXPECT_TRUE(audio().MusicOn());
        EXPECT_TRUE(game::Switches::soundEffctPlay);
        OpenPanel();
        EXPECT_EQ(Sprite(kMusic), "ui/toggle_on");
        Press(kMusic);
        Press(kSound);
        // -9 is neither a switch state nor one of the seeded values, so a missing key can't pass
        // for a stored 0.
        EXPECT_EQ(prefs().GetInt(keys::kMusic, -9), 0);
        EXPECT_EQ(prefs().GetInt(keys::kSoundEffect, -9), 0);
        EXPECT_FALSE(audio().MusicOn());
        EXPECT_FALSE(game::Switches::soundEffctPlay);
        EXPECT_EQ(Sprite(kSound), "ui/toggle_off");
        Press(kMusic);
        Press(kSound);
        EXPECT_EQ(prefs().GetInt(keys::kMusic), 1);
        EXPECT_EQ(prefs().GetInt(keys::kSoundEffect), 1);
        EXPECT_TRUE(game::Switches::soundEffctPlay);
    }
}

TEST_F(Settings, TheHeadImageIsStoredShownAndSentOncePerChoice) {
    MakeDriver();
    // With a play ID stored, a choice is sent; the test without one below makes a choice and
    // expects nothing sent.
    prefs().SetString(keys::kPlayID, "record-7");
    Load();
    OpenPanel();
    Press("Canvas/gameSet/gameSetPanel/dialog/head");
    ASSERT_TRUE(Shown(kChooser));
    // No head is stored yet, so the chooser marks 18, the default.
    EXPECT_TRUE(driver->Get(Head(18)).Get<platform::Toggle>()->isOn);
    EXPECT_TRUE(sent.empty());  // filling the chooser is no choice
    Press(Head(3));
    EXPECT_EQ(prefs().GetInt(keys::kPlayHeadImageNum), 3);
    EXPECT_EQ(sent, std::vector<int>{3});
    EXPECT_EQ(Sprite("Canvas/gameSet/settingsButton/head"), "伙伴头像/3");
    EXPECT_EQ(Sprite("Canvas/gameSet/gameSetPanel/dialog/head"), "伙伴头像/3");
    Press(Head(7));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(sent, (std::vector<int>{3, 7}));
    // Opening the chooser again marks the stored choice and sends nothing.
    Press("Canvas/gameSet/playHeadImagePanel/dialog/closeButton");
    Press("Canvas/gameSet/gameSetPanel/dialog/head");
    EXPECT_TRUE(driver->Get(Head(7)).Get<platform::Toggle>()->isOn);
    // The default must lose its mark when another head is stored.
    EXPECT_FALSE(driver->Get(Head(18)).Get<platform::Toggle>()->isOn);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(Settings, NoServerRecordNoSendAndAStoredIndexOutOfRangeIsClamped) {
    MakeDriver();
    // 42 is beyond the last head, so the button and the chooser both fall back to 19.
    prefs().SetInt(keys::kPlayHeadImageNum, 42);
    Load();
    EXPECT_EQ(Sprite("Canvas/gameSet/settingsButton/head"), "伙伴头像/19");
    OpenPanel();
    Press("Canvas/gameSet/gameSetPanel/dialog/head");
    EXPECT_TRUE(driver->Get(Head(19)).Get<platform::Toggle>()->isOn);
    Press(Head(5));
    EXPECT_EQ(prefs().GetInt(keys::kPlayHeadImageNum), 5);
    // The choice of 5 was stored just above, so a missing play ID stops only the sending.
    EXPECT_TRUE(sent.empty());
}

TEST_F(Settings, TheFrameRateSwitchCapsAtThirtyAndIsKept) {
    Load();
    EXPECT_EQ(platform::Screen::targetFrameRate(), 60);
    OpenPanel();
    Press("Canvas/gameSet/gameSetPanel/dialog/frameRate/switch");
    EXPECT_EQ(platform::Screen::targetFrameRate(), 30);
    EXPECT_EQ(Label("Canvas/gameSet/gameSetPanel/dialog/frameRate/value"), "30 FPS");
    EXPECT_EQ(prefs().GetInt(keys::kFrameRateCap), 30);
    Press("Canvas/gameSet/gameSetPanel/dialog/frameRate/switch");
    EXPECT_EQ(platform::Screen::targetFrameRate(), 60);
}

}  // namespace

namespace {

TEST_F(Settings, ReducedMotionAndTheTextSizeStepReachTheScreenAndAreKept) {
    MakeDriver();
    // Step 2 is the last one, so the single press further down goes from 2 to 0 and brings the
    // scale back to 1.0.
    prefs().SetInt(keys::kTextSizeStep, 2);
    Load();
    EXPECT_FLOAT_EQ(platform::Screen::textScale(), GameSet::kTextScales[2]);
    EXPECT_FALSE(platform::Screen::reducedMotion());
    OpenPanel();
    Press("Canvas/gameSet/gameSetPanel/dialog/reducedMotion/switch");
    EXPECT_TRUE(platform::Screen::reducedMotion());
    EXPECT_EQ(prefs().GetInt(keys::kReducedMotion), 1);
    Press("Canvas/gameSet/gameSetPanel/dialog/textSize");  // larger wraps round to normal
    EXPECT_FLOAT_EQ(platform::Screen::textScale(), 1.0f);
    EXPECT_EQ(Label("Canvas/gameSet/gameSetPanel/dialog/textSize/text"), "Text A");
    // With less motion a tap makes no flash.
    Press("Canvas/gameSet/gameSetPanel/dialog/closeButton");
    driver->PointerDownWorld({0.3f, -0.6f});
    driver->PointerUpWorld({0.3f, -0.6f});
    int flashes = 0;
    // Each match adds 1, since the bool converts to int. Only clones active in the hierarchy
    // count.
    driver->engine().scenes().ForEachNode(
        [&](platform::Node& n) { flashes += n.name() == "clickBlink(Clone)" && n.activeInHierarchy(); });
    EXPECT_EQ(flashes, 0);
}

// An export goes to the clipboard and to save-export.txt, and the status says which of them
// worked: a file that could not be written is never reported as exported. What was copied
// imports back.
TEST_F(Settings, AnExportSaysWhereItWentAndTheCopyImportsBack) {
    const char* kExport = "Canvas/gameSet/gameSetPanel/dialog/exportButton";
    const char* kImport = "Canvas/gameSet/gameSetPanel/dialog/importButton";
    const char* kStatus = "Canvas/gameSet/gameSetPanel/dialog/saveStatus";
    // The process ID keeps test runs going on at the same time out of each other's folder; the
    // removal below clears what an earlier run with the same ID left.
    auto dir = std::filesystem::temp_directory_path() / ("quillast_export_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "save-export.txt");  // a folder where the file should go
    platform::HeadlessDriver::Options o;
    o.dataDir = dir;
    o.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); };
    // The driver is built by hand because the data folder has to be chosen before the engine
    // exists.
    driver = std::make_unique<platform::HeadlessDriver>(std::move(o));
    Load();
    // Set after Load(), so the export has to take the store as it is at the press.
    prefs().SetInt(keys::kMaxLevelNum, 77);
    OpenPanel();
    Press(kExport);
    EXPECT_EQ(Label(kStatus), "Copied; save-export.txt could not be written");
    const std::string copied = driver->engine().clipboard().GetText();
    EXPECT_FALSE(copied.empty());

    // With the folder gone the name is free, and the same button can now write a regular file.
    std::filesystem::remove_all(dir / "save-export.txt");
    Press(kExport);
    EXPECT_EQ(Label(kStatus), "Copied, and exported to save-export.txt");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "save-export.txt"));

    // The copy, pasted into the box, brings the record back after a change.
    prefs().SetInt(keys::kMaxLevelNum, 5);
    driver->Get("Canvas/gameSet/gameSetPanel/dialog/saveText").Get<platform::TextInput>()->text = copied;
    Press(kImport);
    EXPECT_EQ(prefs().GetInt(keys::kMaxLevelNum), 77);
    // The engine goes before the folder it keeps its data in.
    driver.reset();
    std::filesystem::remove_all(dir);
}

// The panel's Import refuses a save whose values the game never wrote, naming the key; its Backup
// puts back the backup written last, not the one whose name holds the latest date.
TEST_F(Settings, ImportNamesAValueItRefusesAndBackupRestoresTheLastWritten) {
    const char* kImport = "Canvas/gameSet/gameSetPanel/dialog/importButton";
    const char* kRestore = "Canvas/gameSet/gameSetPanel/dialog/restoreButton";
    const char* kStatus = "Canvas/gameSet/gameSetPanel/dialog/saveStatus";
    auto dir = std::filesystem::temp_directory_path() / ("quillast_import_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    platform::HeadlessDriver::Options o;
    o.dataDir = dir;
    o.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); };
    driver = std::make_unique<platform::HeadlessDriver>(std::move(o));
    Load();
    // A separate store in memory, so the bad value never enters the scene's own.
    auto bad = platform::Prefs::InMemory();
    bad.SetInt(keys::kAltar, 99);
    prefs().SetInt(keys::kMaxLevelNum, 40);
    OpenPanel();
    // Export() signs the text properly, so the refusal comes from the check on the value, 99 where
    // 0 to 10 is allowed, and not from a damaged checksum.
    driver->Get("Canvas/gameSet/gameSetPanel/dialog/saveText").Get<platform::TextInput>()->text =
        save_transfer::Export(bad);
    Press(kImport);
    EXPECT_EQ(Label(kStatus), "Not imported: \"altar\" is not a whole number from 0 to 10");
    // The whole import is dropped: the old record stays and the refused key isn't added.
    EXPECT_EQ(prefs().GetInt(keys::kMaxLevelNum), 40);
    EXPECT_FALSE(prefs().HasKey(keys::kAltar));

    // A start with the clock years ahead, then starts with it right and newer progress.
    prefs().SetInt(keys::kMaxLevelNum, 50);
    save_transfer::MakeDailyBackup(prefs(), "2030-06-01");
    prefs().SetInt(keys::kMaxLevelNum, 60);
    save_transfer::MakeDailyBackup(prefs(), "2027-01-04");
    // 1 differs from both backups, so the result shows what happened: 60 is the backup written
    // last, 50 would be the one with the latest date in its name, and 1 would mean nothing was
    // restored.
    prefs().SetInt(keys::kMaxLevelNum, 1);
    Press(kRestore);
    EXPECT_EQ(prefs().GetInt(keys::kMaxLevelNum), 60);
    driver.reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
