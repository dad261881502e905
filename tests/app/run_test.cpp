#include "app/run.h"

#include <gtest/gtest.h>

#include <SDL_image.h>

#include "core/keys.h"
#include "platform/clock.h"
#include "platform/prefs.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace {

// Options are built by hand here and do not go through ParseOptions, so the flag that goes with
// seconds has to be set as well. Tests change the mode or add fields afterwards.
app::Options Headless(double seconds) {
    app::Options o;
    o.mode = app::Mode::Headless;
    o.seconds = seconds;
    o.secondsGiven = true;
    return o;
}

TEST(HeadlessRun, LoadsTheLoadingSceneThenTheBattleAndReportsIt) {
    std::ostringstream out, err;
    ASSERT_EQ(app::RunHeadless(Headless(7), out, err), 0) << err.str();
    const std::string text = out.str();
    EXPECT_NE(text.find("scene loaded: begin"), std::string::npos) << text;
    EXPECT_NE(text.find("scene loaded: main"), std::string::npos) << text;
    // 7 seconds at 60 frames a second make 420 frames.
    EXPECT_NE(text.find("frames run: 420"), std::string::npos) << text;
    EXPECT_NE(text.find("labels:\n  Canvas/"), std::string::npos) << text;  // the battle screen's own labels
}

TEST(HeadlessRun, AMissingSceneIsOneClearMessageNotACrash) {
    app::Options o = Headless(1);
    o.scene = "no_such_scene";
    std::ostringstream out, err;
    EXPECT_EQ(app::RunHeadless(o, out, err), 1);
    EXPECT_NE(err.str().find("no_such_scene"), std::string::npos) << err.str();
}

// On a real profile the run lives on real dates, so play time and time away advance between runs.
TEST(HeadlessRun, ARealProfileRunsOnTheWallClock) {
    auto dir = std::filesystem::temp_directory_path() / ("quillast_profile_" + std::to_string(::getpid()));
    // A directory left by an earlier process with the same id could hold an old begin time, which
    // would fail the check against before.
    std::filesystem::remove_all(dir);
    app::Options o = Headless(1);
    o.scene = "main";
    o.dataDir = dir;
    o.dataDirGiven = true;
    std::ostringstream out, err;
    // The two seconds of slack on either side let a stored time that has lost its fraction of a
    // second still pass.
    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(2);
    ASSERT_EQ(app::RunHeadless(o, out, err), 0) << err.str();
    std::string begin;
    {
        // The profile is opened again once the run has returned, so the value comes from what was
        // stored on disk. The block ends the Prefs object before its directory is deleted.
        platform::Prefs prefs(dir);
        begin = prefs.GetString(keys::kGameBeginTime);
    }
    std::filesystem::remove_all(dir);
    auto t = platform::ParseDateTime(begin);
    ASSERT_TRUE(t) << begin;
    EXPECT_GE(*t, before);
    EXPECT_LE(*t, std::chrono::system_clock::now() + std::chrono::seconds(2));
}

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A store damaged on disk never stops a start: a text row with one flipped bit is set aside with
// its key named, a store that cannot be read at all is moved aside, and either way the player is
// told on the terminal and on screen where the old save is kept, and the day's backup is made.
TEST(HeadlessRun, ADamagedStoreStartsAndSaysSoOnTheTerminalAndOnScreen) {
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* told;  // a part of the notice
    };
    const Case cases[] = {
        {"one flipped bit in a name",
         [](std::string& bytes) {
             const auto at = bytes.find("Annabel");
             ASSERT_NE(at, std::string::npos);
             bytes[at + 1] = static_cast<char>(bytes[at + 1] ^ 0x80);
         },
         "(playname) set aside"},
        {"cut short", [](std::string& bytes) { bytes.resize(bytes.size() / 2); }, "a new game was started"},
        {"damaged header", [](std::string& bytes) { bytes[5] ^= 0x20; }, "a new game was started"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dir =
            std::filesystem::temp_directory_path() / ("quillast_damaged_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        {
            platform::Prefs prefs(dir);
            prefs.SetString(keys::kPlayName, "Annabel");
            prefs.SetInt(keys::kLevelNum, 4);
            for (int i = 0; i < 300; ++i)
                prefs.SetString("filler" + std::to_string(i), std::string(100, 'x'));
        }
        const auto file = dir / platform::Prefs::kDefaultFileName;
        std::string bytes = ReadAll(file);
        c.damage(bytes);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

        app::Options o = Headless(1);
        o.scene = "main";
        o.dataDir = dir;
        o.dataDirGiven = true;
        std::ostringstream out, err;
        ::testing::internal::CaptureStderr();
        const int rc = app::RunHeadless(o, out, err);
        const std::string terminal = ::testing::internal::GetCapturedStderr() + err.str();
        EXPECT_EQ(rc, 0) << terminal;
        std::string kept;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.find(".corrupt-") != std::string::npos ||
                name.find(".unreadable-rows-") != std::string::npos)
                kept = e.path().string();
        }
        ASSERT_FALSE(kept.empty()) << "no copy of the old store kept";
        EXPECT_NE(terminal.find(c.told), std::string::npos) << terminal;
        EXPECT_NE(terminal.find(kept), std::string::npos) << terminal;
        EXPECT_EQ(terminal.find("json.exception"), std::string::npos) << terminal;
        // On screen: the notice board over the game, naming the copy.
        const std::string screen = out.str();
        const auto notice = screen.find("NoticeBoard/panel/card/text: ");
        ASSERT_NE(notice, std::string::npos) << screen;
        const std::string shown = screen.substr(notice, screen.find('\n', notice) - notice);
        EXPECT_NE(shown.find(c.told), std::string::npos) << shown;
        EXPECT_NE(shown.find(kept), std::string::npos) << shown;
        EXPECT_FALSE(std::filesystem::is_empty(dir / "backups")) << "the day's backup was made";
        std::filesystem::remove_all(dir);
    }
}

// Store values from the command line keep what they say: a balance too big for an int is not
// wrapped into an unusable number, nor rounded through a float.
TEST(HeadlessRun, CommandLineStoreValuesKeepBigBalancesWhole) {
    struct Case {
        const char* value;
        const char* shown;
    };
    // 2147483648 is one more than the largest 32-bit int and shows as 2.15b. The first two cases
    // are one amount written in two ways and must show alike.
    const Case cases[] = {{"1000000000000", "1.00t"}, {"1E+12", "1.00t"}, {"2147483648", "2.15b"}, {"1234", "1.23k"}};
    for (const Case& c : cases) {
        app::Options o = Headless(0.5);
        o.scene = "main";
        o.prefs = {{"teacherOver3", "1"}, {std::string(keys::kGoldNum), c.value}};
        std::ostringstream out, err;
        ASSERT_EQ(app::RunHeadless(o, out, err), 0) << err.str();
        // The line break at the end makes the match cover the whole value, so a longer text that
        // merely starts the same way does not pass.
        EXPECT_NE(out.str().find("juicePill/value: " + std::string(c.shown) + "\n"), std::string::npos) << c.value << "\n" << out.str();
        EXPECT_EQ(out.str().find("is not a number the game can use"), std::string::npos) << c.value;
    }
}

TEST(ScreenshotRun, WritesAFullSizePng) {
    auto file =
        std::filesystem::temp_directory_path() / ("quillast_shot_" + std::to_string(::getpid()) + ".png");
    app::Options o = Headless(6);
    o.mode = app::Mode::Screenshot;
    o.screenshot = file.string();
    std::ostringstream out, err;
    ASSERT_EQ(app::RunScreenshot(o, out, err), 0) << err.str();
    SDL_Surface* png = IMG_Load(file.string().c_str());
    ASSERT_NE(png, nullptr) << IMG_GetError();
    // No size was given, so the picture has the default 720 by 1280.
    EXPECT_EQ(png->w, 720);
    EXPECT_EQ(png->h, 1280);
    SDL_FreeSurface(png);
    std::filesystem::remove(file);
    // A file that cannot be written is reported, not claimed as done.
    o.screenshot = "/nonexistent-dir/x.png";
    std::ostringstream out2, err2;
    EXPECT_EQ(app::RunScreenshot(o, out2, err2), 1);
    EXPECT_NE(err2.str().find("/nonexistent-dir/x.png"), std::string::npos) << err2.str();
}

// At the window's size, with a panel opened by its button first.
TEST(ScreenshotRun, TakesTheGivenSizeAndPressesButtonsFirst) {
    auto file =
        std::filesystem::temp_directory_path() / ("quillast_shot_small_" + std::to_string(::getpid()) + ".png");
    app::Options o = Headless(6);
    o.mode = app::Mode::Screenshot;
    o.screenshot = file.string();
    // The size counts as asked for only with this flag; the test above leaves it false and gets
    // 720 by 1280. 405 by 720 has the same shape, since both ratios are 0.5625.
    o.sizeGiven = true;
    o.settings.windowWidth = 405;
    o.settings.windowHeight = 720;
    o.press = {"Canvas/GameRange/rangeButton"};
    std::ostringstream out, err;
    ASSERT_EQ(app::RunScreenshot(o, out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    SDL_Surface* png = IMG_Load(file.string().c_str());
    ASSERT_NE(png, nullptr) << IMG_GetError();
    EXPECT_EQ(png->w, 405);
    EXPECT_EQ(png->h, 720);
    SDL_FreeSurface(png);
    std::filesystem::remove(file);
    // A press path that finds no button must fail the run and name the path, so that a mistyped
    // one does not pass unnoticed.
    o.press = {"Canvas/noSuchButton"};
    std::ostringstream out2, err2;
    EXPECT_EQ(app::RunScreenshot(o, out2, err2), 1);
    EXPECT_NE(err2.str().find("noSuchButton"), std::string::npos) << err2.str();
}

}  // namespace
