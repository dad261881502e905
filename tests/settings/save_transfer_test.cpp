// The save as text and the daily backups: an export read into a fresh profile gives the same
// store and stats, a damaged text changes nothing, a backup comes back.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <variant>

#include "core/keys.h"
#include "platform/prefs.h"
#include "settings/save_transfer.h"

namespace {

namespace fs = std::filesystem;

// Holds a folder path for one test and removes whatever is there at both ends. It can be made only
// while a test is running, because current_test_info is null otherwise.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("quillast-save-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The path is initialised before this body runs. Removing it clears what an aborted run may
    // have left, and a missing folder is no error. The folder itself is not created here.
    TempDir() { fs::remove_all(path); }
    ~TempDir() { fs::remove_all(path); }
};

// Mixes strings, integers and floats, with quotes and non-ASCII text in the name, so a round trip
// must keep both the value types and the escaping.
void FillProfile(platform::Prefs& p) {
    p.SetString(keys::kGoldNum, "123456.5");
    p.SetString(keys::kResourceNum, "40");
    p.SetInt(keys::kVillageHead, 3);
    p.SetString(keys::kAttribute1, "8");
    p.SetFloat(keys::kAttribute6, 0.9f);
    p.SetInt(keys::kZhuanShengNum, 2);
    p.SetString(keys::kPlayName, "Ann \"the\" 苹果");
}

void Put(platform::Prefs& p, const std::string& key, int v) {
    p.SetInt(key, v);
}
void Put(platform::Prefs& p, const std::string& key, float v) {
    p.SetFloat(key, v);
}
void Put(platform::Prefs& p, const std::string& key, const std::string& v) {
    p.SetString(key, v);
}

TEST(SaveTransfer, AnExportImportedIntoAFreshProfileGivesTheSameStore) {
    auto a = platform::Prefs::InMemory();
    FillProfile(a);
    std::string text = save_transfer::Export(a);
    auto b = platform::Prefs::InMemory();
    b.SetInt(keys::kLevelNum, 99);  // replaced, not merged
    // An empty string means success; any other text is the reason for the refusal.
    EXPECT_EQ(save_transfer::Import(b, text, {}), "");
    EXPECT_EQ(b.Snapshot(), a.Snapshot());
    // Line breaks a copy may add do not matter.
    auto c = platform::Prefs::InMemory();
    EXPECT_EQ(save_transfer::Import(c, text.substr(0, 20) + "\n" + text.substr(20) + "\n", {}), "");
    EXPECT_EQ(c.Snapshot(), a.Snapshot());
}

TEST(SaveTransfer, ADamagedTextIsRefusedWithTheStoreUntouched) {
    auto a = platform::Prefs::InMemory();
    FillProfile(a);
    std::string good = save_transfer::Export(a);
    std::string flipped = good;
    // Picks a letter that differs from the one there, so the text is sure to change even if it
    // already holds an 'A'.
    flipped[30] = flipped[30] == 'A' ? 'B' : 'A';
    // This profile is exported properly, so its text is well formed; the negative gold is what
    // must get it refused.
    auto bad = platform::Prefs::InMemory();
    bad.SetString(keys::kGoldNum, "-5");
    // In order: empty, not an export, cut short by three characters, one character changed, the
    // part after the last dot replaced by 0, and a well-formed export with a bad value.
    const std::string cases[] = {"", "hello", good.substr(0, good.size() - 3), flipped,
                                 good.substr(0, good.rfind('.')) + ".0", save_transfer::Export(bad)};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        auto b = platform::Prefs::InMemory();
        // A store with something in it shows whether a refused import wiped it first; an empty one
        // would look the same either way.
        b.SetInt(keys::kLevelNum, 7);
        auto before = b.Snapshot();
        EXPECT_NE(save_transfer::Import(b, text, {}), "");
        EXPECT_EQ(b.Snapshot(), before);
    }
}

// A save whose checksum is right can still hold values the game never wrote. Each is refused by
// the rule the game reads that key with, naming the key, and nothing of the store changes.
TEST(SaveTransfer, AnImportIsCheckedValueByValueWithTheRulesTheGameReadsBy) {
    using V = platform::PrefValue;
    const std::string partner = keys::PartnerKey("Steelman");
    const std::string goodPartner =
        R"({"isBorn":true,"friendName":"Steelman","friendIconStr":"x","lvNum":12,"attackNum":5.0,)"
        R"("attackUpRate":1.1,"unlockCost":200.0,"upLevelCostRate":1.15,"inMisson":false})";
    struct Case {
        std::string key;
        V value;
    };
    const Case bad[] = {
        {std::string(keys::kLevelNum), V(2147483647)},
        {std::string(keys::kLevelNum), V(std::string("eleven"))},
        {std::string(keys::kVillageHead), V(5000)},
        {std::string(keys::kAltar), V(99)},
        {std::string(keys::kQianDaoNum), V(-1)},
        {std::string(keys::kAttribute6), V(50.0f)},
        {std::string(keys::kAttribute6), V(std::string("0.5"))},  // a float entry, not text
        {std::string(keys::kGoldNum), V(std::string("lots"))},
        {std::string(keys::kAttribute1), V(std::string("-2"))},
        {std::string(keys::kBigImageNumStr), V(2.5f)},
        {std::string(keys::kMusic), V(7)},
        {std::string(keys::kOutlineAwardTime), V(std::string("yesterday"))},
        {std::string(keys::kQianDaoTime), V(3)},
        {std::string(keys::kHeroInfor), V(std::string(R"({"lvNum":2147483647})"))},
        {std::string(keys::kMissionControlArray), V(std::string(R"({"missionControlArray":5})"))},
        {partner, V(std::string("{{{"))},
        {partner, V(std::string(R"({"lvNum":-4})"))},
        {keys::SkillCoolDownKey("Heavy Blow", 0), V(-30.0f)},
        {keys::ShopCountKey("Reaper Blade"), V(-1)},
        {keys::QianDaoKey(2), V(std::string("an hour"))},
        {keys::LimiteChooseNumKey(18), V(3)},
    };
    auto base = platform::Prefs::InMemory();
    FillProfile(base);
    base.SetString(partner, goodPartner);
    base.SetString(std::string(keys::kHeroInfor),
                   R"({"lvNum":40,"damageNum":1,"nextAddNum":1,"needGold":1})");
    base.SetInt(keys::kAltar, 10);
    base.SetFloat(keys::kAttribute6, 0.05f);
    base.SetInt(keys::kQianDaoNum, 7);
    base.SetString(keys::kOutlineAwardTime, "2026-01-05 01:00:00");
    base.SetString(keys::kQianDaoTime, "2026-01-05");
    base.SetFloat(keys::SkillCoolDownKey("Heavy Blow", 0), 12.5f);
    base.SetInt(keys::LimiteChooseNumKey(18), 18);
    base.SetString("a key the game does not read", "kept as it is");
    // Every value at the edge of its range comes in.
    {
        auto into = platform::Prefs::InMemory();
        EXPECT_EQ(save_transfer::Import(into, save_transfer::Export(base), {}), "");
        EXPECT_EQ(into.Snapshot(), base.Snapshot());
    }
    for (const Case& c : bad) {
        SCOPED_TRACE(c.key + " = " + ::testing::PrintToString(c.value));
        auto save = platform::Prefs::InMemory();
        for (const auto& [k, v] : base.Snapshot())
            std::visit([&, k = k](const auto& x) { Put(save, k, x); }, v);
        std::visit([&](const auto& x) { Put(save, c.key, x); }, c.value);
        auto into = platform::Prefs::InMemory();
        into.SetInt(keys::kLevelNum, 7);
        const std::string why = save_transfer::Import(into, save_transfer::Export(save), {});
        EXPECT_NE(why.find("\"" + c.key + "\""), std::string::npos) << why;
        EXPECT_EQ(into.Snapshot().size(), 1u);
        EXPECT_EQ(into.GetInt(keys::kLevelNum), 7);
    }
}

// Numbers beyond what a store entry holds are refused, not wrapped on the way in.
TEST(SaveTransfer, AnEntryBeyondAnIntOrAFloatIsRefused) {
    auto a = platform::Prefs::InMemory();
    a.SetString("placeholder", "x");
    const std::string text = save_transfer::Export(a);
    // The body carries one entry; swap it for an oversized one and sign it again as a save would be.
    for (const char* entry : {R"({"i":4294967297})", R"({"i":-4294967297})", R"({"f":1e300})"}) {
        SCOPED_TRACE(entry);
        const std::string body = std::string(R"({"keys":{"someCount":)") + entry + "}}";
        auto b = platform::Prefs::InMemory();
        EXPECT_EQ(save_transfer::Import(b, save_transfer::SaveText(body), {}), "bad entry someCount");
        EXPECT_TRUE(b.Snapshot().empty());
    }
}

TEST(SaveTransfer, DailyBackupsRotateAndTheLatestComesBackAfterAnImportKeptWhatItReplaced) {
    TempDir dir;
    platform::Prefs p(dir.path);
    FillProfile(p);
    // Seven days against a limit of kKeep: days 07 down to 03 stay, newest first, and 01 and 02
    // are dropped.
    for (int day = 1; day <= 7; ++day) save_transfer::MakeDailyBackup(p, "2026-01-0" + std::to_string(day));
    auto backups = save_transfer::DailyBackups(save_transfer::BackupDir(p));
    ASSERT_EQ(backups.size(), save_transfer::kKeep);
    EXPECT_EQ(backups.front().filename(), "store-2026-01-07.txt");
    EXPECT_EQ(backups.back().filename(), "store-2026-01-03.txt");
    auto saved = p.Snapshot();

    auto other = platform::Prefs::InMemory();
    other.SetInt(keys::kLevelNum, 1);
    // Passing the backup folder makes the import save the store it is about to replace; the tests
    // above pass an empty path.
    EXPECT_EQ(save_transfer::Import(p, save_transfer::Export(other), save_transfer::BackupDir(p)), "");
    EXPECT_EQ(p.Snapshot(), other.Snapshot());
    int replaced = 0;
    // Searching backwards from position 0 can match only at the start, so this counts names that
    // begin with "replaced-".
    for (auto& e : fs::directory_iterator(save_transfer::BackupDir(p)))
        replaced += e.path().filename().string().rfind("replaced-", 0) == 0;
    EXPECT_EQ(replaced, 1);

    EXPECT_EQ(save_transfer::RestoreBackup(p, "latest"), "");
    EXPECT_EQ(p.Snapshot(), saved);
    // No backup has this date, so the call must return a message.
    EXPECT_NE(save_transfer::RestoreBackup(p, "2025-12-31"), "");
}

// One start with the clock set forward writes a backup named for a day years ahead. It is neither
// the one "latest" restores once newer progress was backed up, nor kept for good by the rotation.
TEST(SaveTransfer, BackupsGoByTheOrderTheyWereWrittenNotByTheDateInTheirName) {
    TempDir dir;
    platform::Prefs p(dir.path);
    const auto backups = [&] {
        std::vector<std::string> names;
        for (auto& b : save_transfer::DailyBackups(save_transfer::BackupDir(p)))
            names.push_back(b.filename().string());
        return names;
    };
    p.SetInt(keys::kLevelNum, 10);
    save_transfer::MakeDailyBackup(p, "2027-01-02");
    p.SetInt(keys::kLevelNum, 20);
    save_transfer::MakeDailyBackup(p, "2030-06-01");  // the clock set forward for one start
    p.SetInt(keys::kLevelNum, 30);
    save_transfer::MakeDailyBackup(p, "2027-01-03");  // set right again, and newer progress
    EXPECT_EQ(backups(), (std::vector<std::string>{"store-2027-01-03.txt", "store-2030-06-01.txt",
                                                   "store-2027-01-02.txt"}));
    p.SetInt(keys::kLevelNum, 99);
    EXPECT_EQ(save_transfer::RestoreBackup(p, "latest"), "");
    EXPECT_EQ(p.GetInt(keys::kLevelNum), 30);
    // A backup asked for by its date still comes back.
    EXPECT_EQ(save_transfer::RestoreBackup(p, "2030-06-01"), "");
    EXPECT_EQ(p.GetInt(keys::kLevelNum), 20);

    for (int day = 4; day <= 7; ++day) save_transfer::MakeDailyBackup(p, "2027-01-0" + std::to_string(day));
    EXPECT_EQ(backups(), (std::vector<std::string>{"store-2027-01-07.txt", "store-2027-01-06.txt",
                                                   "store-2027-01-05.txt", "store-2027-01-04.txt",
                                                   "store-2027-01-03.txt"}))
        << "the five written last are kept";
}

// Backups written before they carried their order count as older than any that do, and go by
// when their files were written among themselves.
TEST(SaveTransfer, BackupsWithoutAnOrderAreOlderThanAnyWithOne) {
    TempDir dir;
    platform::Prefs p(dir.path);
    p.SetInt(keys::kLevelNum, 5);
    const auto backupDir = save_transfer::BackupDir(p);
    fs::create_directories(backupDir);
    const auto now = fs::file_time_type::clock::now();
    const std::pair<const char*, int> old[] = {{"store-2030-01-01.txt", -3}, {"store-2026-12-30.txt", -1}};
    for (auto [name, hours] : old) {
        std::ofstream(backupDir / name) << save_transfer::Export(p) << "\n";
        fs::last_write_time(backupDir / name, now + std::chrono::hours(hours));
    }
    p.SetInt(keys::kLevelNum, 6);
    save_transfer::MakeDailyBackup(p, "2026-12-31");
    const auto all = save_transfer::DailyBackups(backupDir);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].filename(), "store-2026-12-31.txt");
    EXPECT_EQ(all[1].filename(), "store-2026-12-30.txt");
    EXPECT_EQ(all[2].filename(), "store-2030-01-01.txt");
    // An old backup still restores (it has no second line).
    EXPECT_EQ(save_transfer::RestoreBackup(p, "2030-01-01"), "");
    EXPECT_EQ(p.GetInt(keys::kLevelNum), 5);
}

}  // namespace
