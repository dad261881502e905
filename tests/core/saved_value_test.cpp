// Saved values of another kind are read when they convert exactly; the rest are reported, not 0.

#include "core/saved_value.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <variant>

#include "core/keys.h"

#include "platform/notice.h"
#include "platform/prefs.h"

namespace {

TEST(SavedValue, LevelsConvertExactlyOrAreUnusable) {
    platform::Prefs p = platform::Prefs::InMemory();
    p.SetString("asText", "23");
    p.SetFloat("asFloat", 23.0f);
    p.SetInt("asInt", 23);
    p.SetString("fraction", "23.5");
    p.SetString("empty", "");
    p.SetString("junk", "12abc");
    // A whole number, but past the largest int, 2147483647, so it must be refused and not wrapped
    // or cut to fit.
    p.SetString("huge", "1e10");
    p.SetInt("intMax", std::numeric_limits<int>::max());
    p.SetInt("zero", 0);
    p.SetInt("negative", -3);
    for (const char* key : {"asText", "asFloat", "asInt"}) {
        auto v = saved::ReadLevel(p, key);
        EXPECT_TRUE(v.usable()) << key;
        EXPECT_EQ(v.value, 23) << key;
    }
    // Present but unfit is a state of its own, apart from absent below, and Or then yields the
    // caller's fallback, here 1. Zero fails because it is below the least level, unless the caller
    // passes a lower one.
    for (const char* key : {"fraction", "empty", "junk", "huge", "intMax", "zero", "negative"}) {
        auto v = saved::ReadLevel(p, key);
        EXPECT_EQ(v.state, saved::State::Unusable) << key;
        EXPECT_EQ(v.Or(1), 1) << key;
    }
    EXPECT_TRUE(saved::ReadLevel(p, "zero", 0).usable()) << "a record of levels reached may be 0";
    EXPECT_TRUE(saved::ReadLevel(p, "missing").absent());
    EXPECT_TRUE(p.GetString("junk") == "12abc") << "reading never writes";
}

TEST(SavedValue, AmountsAreFiniteAndNotNegative) {
    platform::Prefs p = platform::Prefs::InMemory();
    p.SetString("text", "1.5E+20");
    p.SetInt("int", 250);
    p.SetFloat("float", 2.5f);
    // Each bad text is stored under itself as the key, so a failure message that prints the key
    // also shows the stored text.
    for (const char* bad : {"", "nan", "NaN", "12abc", "Infinity", "-Infinity", "-5"}) p.SetString(bad, bad);
    EXPECT_EQ(saved::ReadAmount(p, "text").value, 1.5e20);
    EXPECT_EQ(saved::ReadAmount(p, "int").value, 250);
    EXPECT_EQ(saved::ReadAmount(p, "float").value, 2.5);
    for (const char* bad : {"", "nan", "NaN", "12abc", "Infinity", "-Infinity", "-5"})
        EXPECT_EQ(saved::ReadAmount(p, bad).state, saved::State::Unusable) << '"' << bad << '"';
}

// The reads go by the key's rule in the table, the same rule an import checks with: what one
// refuses the other cannot use, and the edges of each range are used by both.
TEST(SavedValue, KeysAreReadByTheirRuleInTheTable) {
    struct Case {
        std::string key;
        platform::PrefValue value;
        bool fits;
    };
    // Pairs on both sides of a limit show where a range ends: 10 fits kAltar and 11 does not. The
    // kind counts as well as the size: kLevelNum takes the text 23, while kAttribute6 refuses the
    // int 1.
    const Case cases[] = {
        {std::string(keys::kAltar), 10, true},
        {std::string(keys::kAltar), 11, false},
        {std::string(keys::kVillageHead), 5000, false},
        {std::string(keys::kLevelNum), std::string("23"), true},
        {std::string(keys::kLevelNum), 2147483647, false},
        {std::string(keys::kMaxLevelNum), 0, true},
        {std::string(keys::kQianDaoNum), -1, false},
        {std::string(keys::kAttribute6), 0.05f, true},
        {std::string(keys::kAttribute6), 50.0f, false},
        {std::string(keys::kAttribute6), 1, false},  // a float entry only
        {std::string(keys::kGoldNum), std::string("1.5E+20"), true},
        {std::string(keys::kGoldNum), std::string("-5"), false},
        {keys::QianDaoKey(5), 30, true},
        {keys::QianDaoKey(6), -30, true},  // no such tile: no rule, the game never reads it
        {keys::SkillCoolDownKey("Heavy Blow", 0), -1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " = " + ::testing::PrintToString(c.value));
        // An empty result from Unfit means the value fits. This is the verdict of the rule itself;
        // the read further down must agree with it in both directions.
        EXPECT_EQ(saved::Unfit(c.key, c.value).empty(), c.fits);
        // A fresh store for each case, since keys such as kLevelNum come up more than once with
        // different values.
        auto p = platform::Prefs::InMemory();
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // The constexpr branches are needed because v has a different type in each
                // instantiation: with a plain if, passing a string to SetInt would have to compile
                // too.
                if constexpr (std::is_same_v<T, int>)
                    p.SetInt(c.key, v);
                else if constexpr (std::is_same_v<T, float>)
                    p.SetFloat(c.key, v);
                else
                    p.SetString(c.key, v);
            },
            c.value);
        const auto rule = saved::RuleFor(c.key);
        // A key without a rule passes Unfit but has no form to choose a reader by, so the read is
        // skipped. QianDaoKey(6) takes this way.
        if (!rule) continue;
        const bool usable = rule->form == keys::Form::Int ? saved::ReadWhole(p, c.key).usable()
                                                          : saved::ReadNumber(p, c.key).usable();
        EXPECT_EQ(usable, c.fits);
    }
}

TEST(SavedValue, AnUnusableValueIsReportedOnceNamingTheKey) {
    // Empties the queue of notices that earlier tests may have left, such as those for unusable
    // levels; they would otherwise be counted below.
    platform::TakeNotices();
    platform::Prefs p = platform::Prefs::InMemory();
    p.SetString("reportedLevel", "level five");
    saved::ReadLevel(p, "reportedLevel");
    // The second read must add no notice. The key is one that no other test here uses, so an
    // earlier report cannot silence the first read.
    saved::ReadLevel(p, "reportedLevel");
    auto notices = platform::TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("\"reportedLevel\""), std::string::npos) << notices[0];
}

}  // namespace
