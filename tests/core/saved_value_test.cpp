// Saved values of another kind are read when they convert exactly; the rest are reported, not 0.

#include "core/saved_value.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/notice.h"
#include "platform/prefs.h"

namespace {

// A level may be stored as text, float or int. What counts is that the value converts to a whole
// number in range, so "23", 23.0f and 23 read alike while "23.5" is refused rather than cut to 23.
TEST(SavedValue, LevelsConvertExactlyOrAreUnusable) {
    platform::Prefs p = platform::Prefs::InMemory();
    p.SetString("asText", "23");
    p.SetFloat("asFloat", 23.0f);
    p.SetInt("asInt", 23);
    p.SetString("fraction", "23.5");
    p.SetString("empty", "");
    p.SetString("junk", "12abc");
    p.SetString("huge", "1e10");
    // This fits an int and is still refused below, so the range for levels ends somewhere under
    // the int maximum.
    p.SetInt("intMax", std::numeric_limits<int>::max());
    p.SetInt("zero", 0);
    p.SetInt("negative", -3);
    for (const char* key : {"asText", "asFloat", "asInt"}) {
        auto v = saved::ReadLevel(p, key);
        EXPECT_TRUE(v.usable()) << key;
        EXPECT_EQ(v.value, 23) << key;
    }
    for (const char* key : {"fraction", "empty", "junk", "huge", "intMax", "zero", "negative"}) {
        auto v = saved::ReadLevel(p, key);
        EXPECT_EQ(v.state, saved::State::Unusable) << key;
        EXPECT_EQ(v.Or(1), 1) << key;
    }
    // The extra argument 0 makes the same stored 0 usable that the default call refused in the
    // loop above.
    EXPECT_TRUE(saved::ReadLevel(p, "zero", 0).usable()) << "a record of levels reached may be 0";
    EXPECT_TRUE(saved::ReadLevel(p, "missing").absent());
    EXPECT_TRUE(p.GetString("junk") == "12abc") << "reading never writes";
}

TEST(SavedValue, AmountsAreFiniteAndNotNegative) {
    platform::Prefs p = platform::Prefs::InMemory();
    p.SetString("text", "1.5E+20");
    p.SetInt("int", 250);
    p.SetFloat("float", 2.5f);
    // Each text is stored under itself as key, so the loop below needs one string for both lookup
    // and failure message.
    for (const char* bad : {"", "nan", "NaN", "12abc", "Infinity", "-Infinity", "-5"}) p.SetString(bad, bad);
    EXPECT_EQ(saved::ReadAmount(p, "text").value, 1.5e20);
    EXPECT_EQ(saved::ReadAmount(p, "int").value, 250);
    // 2.5 is exact in a float, so widening it to double leaves no rounding error and plain
    // equality holds.
    EXPECT_EQ(saved::ReadAmount(p, "float").value, 2.5);
    for (const char* bad : {"", "nan", "NaN", "12abc", "Infinity", "-Infinity", "-5"})
        EXPECT_EQ(saved::ReadAmount(p, bad).state, saved::State::Unusable) << '"' << bad << '"';
}

TEST(SavedValue, AnUnusableValueIsReportedOnceNamingTheKey) {
    // Notices are collected outside any Prefs object, so those raised by earlier tests must be
    // drained before counting.
    platform::TakeNotices();
    platform::Prefs p = platform::Prefs::InMemory();
    p.SetString("reportedLevel", "level five");
    saved::ReadLevel(p, "reportedLevel");
    saved::ReadLevel(p, "reportedLevel");
    auto notices = platform::TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("\"reportedLevel\""), std::string::npos) << notices[0];
}

}  // namespace
