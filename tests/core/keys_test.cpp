/*
 * Checks the names and the storage of the saved keys. Write gives each fixed key a value of the
 * form its KeyInfo declares, and the restart test compares snapshots taken before and after the
 * store is reopened from the same folder. The name test also pins the exact text of several built
 * keys, since saved data is found again only under the same text.
 */
#include "core/keys.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/number_text.h"
#include "platform/prefs.h"

namespace {

// A value of the key's form, different for every key so a mix-up shows.
void Write(platform::Prefs& p, const keys::KeyInfo& k, int i) {
    using keys::Form;
    // A new Form needs a case here, or its keys are left unwritten and the restart test says
    // nothing about them.
    switch (k.form) {
        case Form::Int:
        case Form::Presence:
            p.SetInt(k.name, i + 1);
            break;
        case Form::Float:
            p.SetFloat(k.name, 0.5f + static_cast<float>(i));
            break;
        case Form::NumberText:
            // At least 1.5e15 for any index, so the text is always in exponent form.
            p.SetString(k.name, Tools::NumberText(1.5e15 * (i + 1)));
            break;
        case Form::DateTimeText:
            // Seconds stay within 10 to 59, always two digits and a valid time.
            p.SetString(k.name, "2026-01-05 09:00:" + std::to_string(10 + i % 50));
            break;
        case Form::ShortDateText:
            // Days run from 10 to 27, so the date needs no padding and exists in January.
            p.SetString(k.name, "2026-01-" + std::to_string(10 + i % 18));
            break;
        case Form::RecordJson:
            p.SetString(k.name, R"({"n":)" + std::to_string(i) + "}");
            break;
        case Form::Text:
            p.SetString(k.name, "name " + std::to_string(i));
            break;
    }
}

TEST(SavedKeys, NamesAreUnique) {
    std::set<std::string_view> names;
    for (const auto& k : keys::kFixedKeys) EXPECT_TRUE(names.insert(k.name).second) << k.name;
    EXPECT_EQ(keys::SkillCoolDownKey("Heavy Blow", 0), "Heavy Blow0");
    EXPECT_EQ(keys::QianDaoKey(3), "qianDao3");
    EXPECT_EQ(keys::ShopTotalTimeKey("Gold Rush"), "Gold Rushtotaltime");
    EXPECT_EQ(keys::LimiteChooseNumKey(17), "limiteChooseNum17");
    EXPECT_EQ(keys::ShowLimiteButtonTimeKey(20), "showlimiteButtonTime20");
    EXPECT_EQ(keys::BylKey(18), "byl18");
}

TEST(SavedKeys, EveryKeySurvivesARestart) {
    const auto dir = std::filesystem::temp_directory_path() / ("quillast-keys-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::map<std::string, platform::PrefValue, std::less<>> written;
    {
        // The block destroys this store before the folder is opened again, so the second one can't
        // share its memory.
        platform::Prefs p(dir);
        int i = 0;
        for (const auto& k : keys::kFixedKeys) Write(p, k, i++);
        written = p.Snapshot();
    }
    platform::Prefs reopened(dir);
    EXPECT_EQ(reopened.Snapshot(), written);
    // a balance beyond 10^15 comes back in its exponent form and parses to the same value
    const std::string juice = reopened.GetString(keys::kGoldNum);
    // Write stores 1.5e15 * (i + 1), so this text holds only while kGoldNum is the first fixed
    // key; in second place it would read "3E+15".
    EXPECT_EQ(juice, "1.5E+15");
    EXPECT_EQ(*Tools::TryParseDouble(juice), 1.5e15);
    std::filesystem::remove_all(dir);
}

}  // namespace
