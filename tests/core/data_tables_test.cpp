/*
 * Checks the shipped data tables and the loader's error messages. Most tests call ClearTableCache,
 * build a platform::Resources and go through LoadTable, which turns a table name into a file path,
 * reads it and caches the result under that path. The bad-input test instead edits JSON in memory
 * and hands the text to ParseTable, so neither the cache nor the disk holds a spoilt table. The
 * cache is shared by the whole process, so a test must clear it before it relies on what a load
 * reads.
 */
#include "core/data_tables.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/keys.h"
#include "platform/resources.h"

using namespace OrvaneData;
using nlohmann::json;

namespace {

// Reads the raw JSON past the loader and its cache, so each caller gets a document of its own that
// it may edit. A file that can't be opened reads as empty input, on which json::parse throws.
json Shipped(const char* file) {
    std::ifstream in(std::string(QUILLAST_ASSETS_DIR) + "/data/" + file);
    return json::parse(in);
}

TEST(DataTables, ShippedTablesLoadWithTheirRowCounts) {
    ClearTableCache();
    platform::Resources res;
    EXPECT_EQ(LoadTable<PartnerManager>(res, "partner")->partnerArray.size(), std::size_t(kPartnerSlots));
    EXPECT_EQ(LoadTable<SkillManager>(res, "Skill")->skillArray.size(), std::size_t(kSkillSlots));
    EXPECT_EQ(LoadTable<SmithyManager>(res, "Smithy")->smithyArray.size(), 14u);
    EXPECT_EQ(LoadTable<TaskManager>(res, "Task")->taskArray.size(), std::size_t(kTavernSlots));
    auto shop = LoadTable<ShopManager>(res, "Shop");
    // ShopIndexOf turns an id into a row index; comparing the row's own id with the one asked for
    // proves the lookup without relying on row order.
    for (int id = 1; id <= 20; ++id) EXPECT_EQ(shop->shopArray[ShopIndexOf(*shop, id)].id, id);
    // An id that no row has gives 0, which is also the index of the first row, so the result alone
    // doesn't tell a miss from a hit there.
    EXPECT_EQ(ShopIndexOf(*shop, 99), 0);
    EXPECT_EQ(shop->shopArray[ShopIndexOf(*shop, 16)].shopType, 3);
}

TEST(DataTables, BothPartnerPathsShareOneTable) {
    ClearTableCache();
    platform::Resources res;
    auto a = LoadTable<PartnerManager>(res, "Partner");
    auto b = LoadTable<PartnerManager>(res, "partner");
    // Comparing addresses, not contents: both spellings lead to data/partner.json, so the second
    // load must return the object already cached, not an equal copy.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(TableFile("Partner"), "data/partner.json");
    EXPECT_EQ(a->partnerArray[3].partnerName, b->partnerArray[3].partnerName);
}

// Keys built from partner, skill and shop names share one store with the fixed keys, so all of
// them go into one set. Renaming a row in a table can therefore break this test even when the
// names within that table are still unique.
TEST(DataTables, NamesThatBecomeStoreKeysNeverCollide) {
    ClearTableCache();
    platform::Resources res;
    std::set<std::string> used;
    for (const auto& k : keys::kFixedKeys) used.insert(std::string(k.name));
    auto add = [&used](const std::string& key) {
        // insert reports false for a key already in the set; the expectation doesn't stop the
        // test, so one run lists every clash.
        EXPECT_TRUE(used.insert(key).second) << "key used twice: " << key;
    };
    for (const auto& p : LoadTable<PartnerManager>(res, "partner")->partnerArray)
        add(keys::PartnerKey(p.partnerName));
    const auto skills = LoadTable<SkillManager>(res, "Skill");
    for (std::size_t i = 0; i < skills->skillArray.size(); ++i) {
        add(keys::SkillKey(skills->skillArray[i].name));
        // The row index is part of the cool-down key: "Heavy Blow" in row 0 gives "Heavy Blow0".
        // Moving a skill to another row changes the key its cool-down is kept under.
        add(keys::SkillCoolDownKey(skills->skillArray[i].name, static_cast<int>(i)));
    }
    for (const auto& s : LoadTable<ShopManager>(res, "Shop")->shopArray) {
        add(keys::ShopCountKey(s.name));
        add(keys::ShopTimeKey(s.name));
        add(keys::ShopTotalTimeKey(s.name));
    }
}

TEST(DataTables, PartnersUnlockOneAfterAnother) {
    ClearTableCache();
    platform::Resources res;
    // The pointer returned by LoadTable is gone after this statement, and the reference relies on
    // the cache to keep the table alive. Don't clear the cache before the loops below are done.
    const auto& rows = LoadTable<PartnerManager>(res, "partner")->partnerArray;
    // Starts at 1 because each row is compared with the one before it; equal neighbours fail too,
    // as the rise must be strict.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_GT(rows[i].unlockCost, rows[i - 1].unlockCost) << i;
        EXPECT_GT(rows[i].attackNum, rows[i - 1].attackNum) << i;
    }
    for (const auto& p : rows) {
        EXPECT_GT(p.attackUpRate, 1.0f);
        // With the line above this also keeps upLevelCostRate over 1.
        EXPECT_GT(p.upLevelCostRate, p.attackUpRate);
        EXPECT_LT(p.creatDamageTime, p.coolDownTime);
    }
}

// The first neutral level: a locked smithy slot writes its level-0 bonus, which must not change
// the stat it is tied to.
TEST(DataTables, SmithyLevelZeroBonusesAreNeutral) {
    ClearTableCache();
    platform::Resources res;
    const auto& rows = LoadTable<SmithyManager>(res, "Smithy")->smithyArray;
    const std::set<int> additive = {2, 3, 4, 5, 6};  // chances and bonuses, added from 0
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Comparing two booleans checks both directions at once. Slot 2 is in the set, so its
        // calculateType must not be 2; slot 0 is not in the set, so its calculateType must be 2.
        EXPECT_EQ(rows[i].calculateType == 2, !additive.count(static_cast<int>(i))) << "slot " << i;
        EXPECT_NE(rows[i].instruction.find("{0}"), std::string::npos) << "slot " << i;
    }
}

// One way to spoil a table: spoil edits a fresh copy of the shipped document, and every text in
// mustName has to occur somewhere in the resulting error, in any order.
struct BadCase {
    const char* file;
    std::function<void(json&)> spoil;
    std::vector<std::string> mustName;
};

// Returns the loader's message, or an empty string when the table is accepted. A file name without
// a branch here also gives an empty string, so a case for a new table needs its own line.
// Exceptions other than DataTableError pass through to the test.
std::string ErrorOf(const char* file, const json& doc) {
    const std::string text = doc.dump();
    const std::string name = std::string("data/") + file;
    try {
        const std::string f = file;
        if (f == "partner.json") ParseTable<PartnerManager>(text, name);
        if (f == "skill.json") ParseTable<SkillManager>(text, name);
        if (f == "smithy.json") ParseTable<SmithyManager>(text, name);
        if (f == "shop.json") ParseTable<ShopManager>(text, name);
        if (f == "task.json") ParseTable<TaskManager>(text, name);
    } catch (const DataTableError& e) {
        return e.what();
    }
    return "";
}

TEST(DataTables, BadTablesAreRefusedNamingFileRowAndField) {
    const BadCase cases[] = {
        {"partner.json",
         [](json& d) { d["partnerArray"][3].erase("attackNum"); },
         {"data/partner.json", "row 3", "\"attackNum\"", "missing"}},
        {"partner.json",
         [](json& d) { d["partnerArray"][0]["partnerName"] = 7; },
         {"data/partner.json", "row 0", "\"partnerName\"", "string"}},
        {"skill.json",
         [](json& d) { d["skillArray"][2]["basicValue"] = 1.5; },
         {"data/skill.json", "row 2", "\"basicValue\"", "whole number"}},
        {"skill.json",
         [](json& d) { d["skillArray"][1]["duration"] = "15"; },
         {"data/skill.json", "row 1", "\"duration\"", "number"}},
        {"smithy.json", [](json& d) { d["smithyArray"].erase(13); }, {"data/smithy.json", "13 rows", "14"}},
        {"smithy.json",
         [](json& d) { d["smithyArray"][4]["maxLevl"] = 3; },
         {"data/smithy.json", "row 4", "\"maxLevl\"", "not a field"}},
        {"shop.json",
         [](json& d) { d["shopArray"][6]["id"] = 3; },
         {"data/shop.json", "row 6", "\"id\"", "repeats id 3", "row 2"}},
        {"shop.json",
         [](json& d) { d["shopArray"][19]["id"] = 21; },
         {"data/shop.json", "row 19", "\"id\"", "21"}},
        {"shop.json",
         [](json& d) { d["shopArray"][0]["buyLimit"] = nullptr; },
         {"data/shop.json", "row 0", "\"buyLimit\""}},
        {"task.json",
         [](json& d) { d["taskArray"].push_back(d["taskArray"][0]); },
         {"data/task.json", "6 rows", "5"}},
        {"task.json",
         [](json& d) {
             // The right side is built from the old rows before d is replaced, which leaves good
             // rows under the wrong top-level name.
             d = json{{"tasks", d["taskArray"]}};
         },
         {"data/task.json", "\"taskArray\"", "missing"}},
        {"task.json", [](json& d) { d["taskArray"][2] = 5; }, {"data/task.json", "row 2", "object"}},
        {"partner.json",
         [](json& d) { d["partnerArray"][1]["attackUpRate"] = 1e300; },
         {"data/partner.json", "row 1", "\"attackUpRate\""}},
        // as a long long this would wrap to -1 and pass
        {"smithy.json",
         [](json& d) { d["smithyArray"][5]["maxLevel"] = 18446744073709551615ull; },
         {"data/smithy.json", "row 5", "\"maxLevel\"", "whole number"}},
        {"task.json",
         [](json& d) { d["taskArray"][1]["taskID"] = 2147483648ll; },
         {"data/task.json", "row 1", "\"taskID\""}},
    };
    // The unedited document has to load first, so that a later refusal can only come from the one
    // edit. For example, erasing index 13 from the smithy rows leaves 13 where 14 are required,
    // and giving shop row 6 the id 3 must also name row 2, which already has it.
    for (const auto& c : cases) {
        json doc = Shipped(c.file);
        ASSERT_EQ(ErrorOf(c.file, doc), "") << c.file << " should load as shipped";
        c.spoil(doc);
        const std::string message = ErrorOf(c.file, doc);
        ASSERT_FALSE(message.empty()) << c.file << ": a spoilt table was accepted";
        for (const auto& part : c.mustName)
            EXPECT_NE(message.find(part), std::string::npos) << message << " / " << part;
    }
}

// A file asked for as the wrong table is read as that table and refused, not handed out as the
// table cached under the same path.
TEST(DataTables, OnePathAskedForAsAnotherTableIsRefused) {
    ClearTableCache();
    platform::Resources res;
    auto partners = LoadTable<PartnerManager>(res, "Partner");
    ASSERT_EQ(partners->partnerArray.size(), std::size_t(kPartnerSlots));
    try {
        // Resolves to the path that already holds a cached PartnerManager, so the loader has to
        // notice the differing type before it hands anything out.
        LoadTable<TaskManager>(res, "partner");
        FAIL() << "the partner table was handed out as the task table";
    } catch (const DataTableError& e) {
        EXPECT_NE(std::string(e.what()).find("data/partner.json"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("\"taskArray\""), std::string::npos) << e.what();
    }
    // The refused request must not evict or replace the good entry: the same object comes back.
    EXPECT_EQ(LoadTable<PartnerManager>(res, "partner").get(), partners.get());
    ClearTableCache();
}

TEST(DataTables, MissingOrMalformedFilesStopTheLoad) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto root =
        std::filesystem::temp_directory_path() / ("quillast-core-tables-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "data");
    // The temporary stream closes at the end of the statement, so the text is on disk before any
    // load. No task.json is written, which sets up the missing-file case.
    std::ofstream(root / "data" / "skill.json") << "{ \"skillArray\": [ ";
    // a number past a double is the JSON reader's own error, which must still name the file
    std::ofstream(root / "data" / "shop.json") << "{ \"shopArray\": [ { \"id\": 1e400 } ] }";
    // A table cached by an earlier test could otherwise be returned without looking at the files
    // written here.
    ClearTableCache();
    platform::Resources res(root);
    try {
        LoadTable<TaskManager>(res, "Task");
        FAIL();
    } catch (const DataTableError& e) {
        EXPECT_NE(std::string(e.what()).find("data/task.json: missing"), std::string::npos) << e.what();
    }
    try {
        LoadTable<SkillManager>(res, "Skill");
        FAIL();
    } catch (const DataTableError& e) {
        EXPECT_NE(std::string(e.what()).find("data/skill.json: not valid JSON"), std::string::npos)
            << e.what();
    }
    try {
        LoadTable<ShopManager>(res, "Shop");
        FAIL();
    } catch (const DataTableError& e) {
        EXPECT_NE(std::string(e.what()).find("data/shop.json: not valid JSON"), std::string::npos)
            << e.what();
    }
    ClearTableCache();
    std::filesystem::remove_all(root);
}

}  // namespace
