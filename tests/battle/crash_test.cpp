// A crash at any commit of a scripted run loses nothing: juice plus what it bought never drops.

#include <chrono>
#include <filesystem>

#include "battle/hero_and_friend.h"
#include "battle/simulated_player.h"
#include "battle_scene.h"
#include "core/keys.h"
#include "core/number_text.h"

namespace {

struct CrashAtCommit {};

class CrashAtEveryCommit : public BattleScene {
  protected:
    void SetUp() override {
        BattleScene::SetUp();
        // Every commit is synced; in memory-backed /dev/shm that costs nothing.
        std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        dir = base / ("quillast-crash-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Plays the scripted run on a profile that starts with 100,000 juice, the store crashing at
    // commit `crashAt` (0: never). Returns how many commits were made or tried.
    long Play(long crashAt) {
        std::filesystem::remove_all(dir);
        platform::Prefs(dir).SetString(keys::kGoldNum, "100000");
        Attribute::ResetToStartValues();
        platform::HeadlessDriver::Options o;
        o.dataDir = dir;
        o.registerTypes = [](platform::Registry& r) { app::RegisterAll(r); };
        driver = std::make_unique<platform::HeadlessDriver>(std::move(o));
        long commits = 0;
        driver->engine().prefs().SetCommitHook([&](long n) {
            commits = n;
            if (crashAt > 0 && n >= crashAt) throw CrashAtCommit{};
        });
        auto script = SimulatedPlayer();
        try {
            driver->LoadScene("main");
            for (int frame = 0; frame < kFrames; ++frame) {
                script(*driver, frame * driver->step());
                driver->RunFrames(1);
            }
        } catch (const CrashAtCommit&) {
        }
        driver.reset();
        return commits;
    }

    // Juice on disk plus the price of every hero level bought, as a restart would find them.
    double Worth(GameManager& prices) {
        platform::Prefs store(dir);
        double juice = Tools::TryParseDouble(store.GetString(keys::kGoldNum, "0")).value_or(-1);
        int level = 1;
        if (auto hero = HeroAndFriend::FromJson(store.GetString(keys::kHeroInfor))) level = hero->lvNum;
        double bought = 0;
        for (int lv = 1; lv < level; ++lv) bought += prices.CountNumGet(1, lv);
        lastLevel = level;
        return juice + bought;
    }

    // 20 s of drag play: coins land and the juice buys hero levels at 15 s.
    static constexpr int kFrames = 20 * 60;
    std::filesystem::path dir;
    int lastLevel = 1;
};

TEST_F(CrashAtEveryCommit, JuicePlusWhatItBoughtNeverDrops) {
    const long total = Play(0);
    ASSERT_GT(total, 20) << "the run commits often enough to be worth crashing";
    RecordProperty("commits", static_cast<int>(total));
    // A battle controller for the price formula (its hero price does not depend on the state).
    Load();
    auto pricesEngine = std::move(driver);
    GameManager& prices = *gm;

    double previous = 100000;
    int highestLevel = 1;
    for (long n = 1; n <= total + 1; ++n) {
        SCOPED_TRACE("crash at commit " + std::to_string(n));
        Play(n);
        const double worth = Worth(prices);
        ASSERT_GE(worth, previous) << "level " << lastLevel;
        previous = worth;
        highestLevel = std::max(highestLevel, lastLevel);
    }
    EXPECT_GT(highestLevel, 1) << "the run bought hero levels, so a purchase was crashed at";
}

}  // namespace
