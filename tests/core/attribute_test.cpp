/*
 * Checks how AttributeRead rebuilds the process-wide fields of Attribute from a Prefs store. Each
 * test fills the store, sometimes sets fields by hand, calls AttributeRead and then compares the
 * fields and, for bad entries, the captured log. Two kinds of field behave differently:
 * multipliers are recomputed as products starting from 1, while additive values and the flag keep
 * what they hold when their key gives nothing usable. Because the fields outlive a test, they have
 * to be reset around each one.
 */
#include "core/attribute.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "core/keys.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace {

class AttributeSheet : public ::testing::Test {
  protected:
    // Kept fields would otherwise carry one test's values into the next when both run in the same
    // process. The store needs no such reset, as gtest builds a new fixture, and so a new
    // in-memory store, for each test.
    void SetUp() override { Attribute::ResetToStartValues(); }
    void TearDown() override { Attribute::ResetToStartValues(); }
    platform::Prefs prefs = platform::Prefs::InMemory();
};

TEST_F(AttributeSheet, FreshInstallGivesDefaults) {
    // dirty every field first: the read must set the multipliers and keep the chances
    Attribute::attribute1 = 5;
    Attribute::attribute4 = 5;
    Attribute::attribute19 = 5;
    Attribute::attribute22 = 5;
    Attribute::AttributeRead(prefs);
    // The double() casts give the braced list a single element type, which the range-for needs to
    // deduce it. Exact comparison is fine because 1 has no rounding error in float or double.
    for (double v : {Attribute::attribute1, double(Attribute::attribute4), double(Attribute::attribute5),
                     double(Attribute::attribute6), Attribute::attribute7, double(Attribute::attribute11),
                     Attribute::attribute12, Attribute::attribute13, double(Attribute::attribute14),
                     Attribute::attribute15, double(Attribute::attribute19), Attribute::attribute20,
                     Attribute::attribute22}) {
        EXPECT_EQ(v, 1.0);
    }
    // Nothing above wrote to these six, so their zeros are the start values from SetUp that the
    // read left in place.
    for (double v : {double(Attribute::attribute2), Attribute::attribute3, double(Attribute::attribute8),
                     Attribute::attribute9, Attribute::attribute10, double(Attribute::attribute21)}) {
        EXPECT_EQ(v, 0.0);
    }
    EXPECT_FALSE(Attribute::attribute26);
}

TEST_F(AttributeSheet, FactorsMultiplyTheirMainKey) {
    prefs.SetString(keys::kAttribute1, "8");
    prefs.SetString(keys::kAttribute1_2, "1.5");
    // The main key of attribute12 is not stored and counts as 1, so the result is 1 x 3 x 2 = 6.
    // Fields 7 and 22 below likewise end up equal to their lone factor.
    prefs.SetString(keys::kAttribute12_2, "3");
    prefs.SetString(keys::kAttribute12_3, "2");
    prefs.SetString(keys::kAttribute13, "2");
    prefs.SetString(keys::kAttribute13_2, "1.5");
    prefs.SetString(keys::kAttribute13_3, "2");
    prefs.SetString(keys::kAttribute19, "0.8");
    // This factor is stored as a float while its main key is text; the two still multiply, 0.8 x
    // 0.5 = 0.4.
    prefs.SetFloat(keys::kAttribute19_1, 0.5f);
    prefs.SetString(keys::kAttribute22_2, "2");
    prefs.SetString(keys::kAttribute7_2, "1.25");
    Attribute::AttributeRead(prefs);
    EXPECT_DOUBLE_EQ(Attribute::attribute1, 12);
    EXPECT_DOUBLE_EQ(Attribute::attribute12, 6);
    EXPECT_DOUBLE_EQ(Attribute::attribute13, 6);
    EXPECT_FLOAT_EQ(Attribute::attribute19, 0.4f);
    EXPECT_DOUBLE_EQ(Attribute::attribute22, 2);
    EXPECT_DOUBLE_EQ(Attribute::attribute7, 1.25);
}

TEST_F(AttributeSheet, EveryKeyReachesItsField) {
    prefs.SetString(keys::kAttribute2, "30");
    prefs.SetString(keys::kAttribute3, "2.5");
    prefs.SetString(keys::kAttribute4, "0.9");
    prefs.SetString(keys::kAttribute5, "0.8");
    prefs.SetFloat(keys::kAttribute6, 0.6f);
    prefs.SetString(keys::kAttribute8, "12");
    prefs.SetString(keys::kAttribute9, "1.5");
    // The text passes through a float, giving about 0.1000000015, so the check below compares with
    // the widened float; a comparison with the double 0.1 would fail.
    prefs.SetString(keys::kAttribute10, "0.1");
    prefs.SetString(keys::kAttribute11, "0.7");
    prefs.SetString(keys::kAttribute14, "0.9");
    prefs.SetString(keys::kAttribute15, "3");
    prefs.SetString(keys::kAttribute20, "4");
    prefs.SetFloat(keys::kAttribute21, 0.15f);
    prefs.SetInt(keys::kAttribute26, 1);
    Attribute::AttributeRead(prefs);
    EXPECT_FLOAT_EQ(Attribute::attribute2, 30);
    EXPECT_DOUBLE_EQ(Attribute::attribute3, 2.5);
    EXPECT_FLOAT_EQ(Attribute::attribute4, 0.9f);
    EXPECT_FLOAT_EQ(Attribute::attribute5, 0.8f);
    EXPECT_FLOAT_EQ(Attribute::attribute6, 0.6f);
    EXPECT_FLOAT_EQ(Attribute::attribute8, 12);
    EXPECT_DOUBLE_EQ(Attribute::attribute9, 1.5);
    // read as a float, then widened
    EXPECT_EQ(Attribute::attribute10, static_cast<double>(0.1f));
    EXPECT_FLOAT_EQ(Attribute::attribute11, 0.7f);
    EXPECT_FLOAT_EQ(Attribute::attribute14, 0.9f);
    EXPECT_DOUBLE_EQ(Attribute::attribute15, 3);
    EXPECT_DOUBLE_EQ(Attribute::attribute20, 4);
    EXPECT_FLOAT_EQ(Attribute::attribute21, 0.15f);
    EXPECT_TRUE(Attribute::attribute26);
}

TEST_F(AttributeSheet, KeptFieldsSurviveARebuildWithoutTheirKeys) {
    prefs.SetString(keys::kAttribute1, "4");
    Attribute::AttributeRead(prefs);
    // temporary effects on fields whose keys are absent stay; a keyed field is rebuilt
    Attribute::attribute1 *= 3;
    // These six stand for values changed during play. A second read alone does not clear them, so
    // code that wants a clean sheet has to reset first.
    Attribute::attribute2 = 7;
    Attribute::attribute3 = 1.5;
    Attribute::attribute8 = 9;
    Attribute::attribute9 = 2;
    Attribute::attribute10 = 1;
    Attribute::attribute21 = 0.04f;
    Attribute::AttributeRead(prefs);
    // The tripled 12 is discarded and the field is 4 again: a read starts its product afresh, so
    // repeated reads do not compound.
    EXPECT_DOUBLE_EQ(Attribute::attribute1, 4);
    EXPECT_FLOAT_EQ(Attribute::attribute2, 7);
    EXPECT_DOUBLE_EQ(Attribute::attribute3, 1.5);
    EXPECT_FLOAT_EQ(Attribute::attribute8, 9);
    EXPECT_DOUBLE_EQ(Attribute::attribute9, 2);
    EXPECT_DOUBLE_EQ(Attribute::attribute10, 1);
    EXPECT_FLOAT_EQ(Attribute::attribute21, 0.04f);
}

TEST_F(AttributeSheet, DragFlagOnlyEverTurnsOn) {
    // A stored 0 acts like a missing key: it neither sets the flag nor clears one that is already
    // true.
    prefs.SetInt(keys::kAttribute26, 0);
    Attribute::AttributeRead(prefs);
    EXPECT_FALSE(Attribute::attribute26);
    Attribute::attribute26 = true;
    Attribute::AttributeRead(prefs);
    EXPECT_TRUE(Attribute::attribute26);
}

TEST_F(AttributeSheet, UnreadableTextIsSkippedAndNamed) {
    prefs.SetString(keys::kAttribute1, "lots");
    prefs.SetString(keys::kAttribute1_2, "2");
    prefs.SetString(keys::kAttribute3, "");
    // The whole text has to be a number. Reading just the leading digits would make attribute12
    // equal 2 instead of 1.
    prefs.SetString(keys::kAttribute12_3, "2x");
    Attribute::attribute3 = 0.5;
    platform::LogCapture log;
    Attribute::AttributeRead(prefs);
    EXPECT_DOUBLE_EQ(Attribute::attribute1, 2);    // as if "Attribute1" were absent
    EXPECT_DOUBLE_EQ(Attribute::attribute3, 0.5);  // kept, as when absent
    EXPECT_DOUBLE_EQ(Attribute::attribute12, 1);   // the bad factor is ignored
    // The quotes are part of the searched text, so this cannot be satisfied by a line naming
    // "Attribute12_3".
    EXPECT_TRUE(log.Contains("\"Attribute1\""));
    EXPECT_TRUE(log.Contains("\"Attribute3\""));
    EXPECT_TRUE(log.Contains("\"Attribute12_3\""));
    EXPECT_FALSE(log.Contains("\"Attribute1_2\""));
}

// The float entries kept as another kind: read as floats they would be 0, a zero cooldown and
// zero mission time. They count as absent, as unreadable text does.
TEST_F(AttributeSheet, FloatEntriesOfAnotherKindAreSkippedAndNamed) {
    prefs.SetString(keys::kAttribute6, "0.5");
    prefs.SetString(keys::kAttribute19, "0.8");
    // Using or skipping this 1 gives 0.8 either way, so it is the log check that shows it was
    // skipped.
    prefs.SetInt(keys::kAttribute19_1, 1);
    prefs.SetString(keys::kAttribute21, "0.1");
    // A value that is neither the start value 0 nor the stored 0.1 tells keeping apart from both
    // resetting and reading.
    Attribute::attribute21 = 0.04f;
    platform::LogCapture log;
    Attribute::AttributeRead(prefs);
    EXPECT_FLOAT_EQ(Attribute::attribute6, 1);
    EXPECT_FLOAT_EQ(Attribute::attribute19, 0.8f);
    EXPECT_FLOAT_EQ(Attribute::attribute21, 0.04f);
    EXPECT_TRUE(log.Contains("\"Attribute6\""));
    EXPECT_TRUE(log.Contains("\"Attribute19_1\""));
    EXPECT_TRUE(log.Contains("\"attribute21\""));
    EXPECT_FALSE(log.Contains("\"Attribute19\""));
}

// A factor outside the range its key may hold (an altar factor of 50: cooldowns fifty times
// longer; a negative damage factor) is skipped like unreadable text, by the same rule an import
// is refused with.
TEST_F(AttributeSheet, FactorsOutsideTheirRangeAreSkippedAndNamed) {
    prefs.SetFloat(keys::kAttribute6, 50.0f);
    prefs.SetString(keys::kAttribute1, "-2");
    prefs.SetFloat(keys::kAttribute21, 3.0f);
    prefs.SetFloat(keys::kAttribute19_1, 0.5f);  // at the edge: used
    Attribute::attribute21 = 0.04f;
    platform::LogCapture log;
    Attribute::AttributeRead(prefs);
    // A rejected entry falls back by kind of field: the multipliers 6 and 1 return to 1, while
    // attribute21 keeps its 0.04.
    EXPECT_FLOAT_EQ(Attribute::attribute6, 1);
    EXPECT_DOUBLE_EQ(Attribute::attribute1, 1);
    EXPECT_FLOAT_EQ(Attribute::attribute21, 0.04f);
    EXPECT_FLOAT_EQ(Attribute::attribute19, 0.5f);
    for (const char* key : {"\"Attribute6\"", "\"Attribute1\"", "\"attribute21\""})
        EXPECT_TRUE(log.Contains(key)) << key;
}

TEST_F(AttributeSheet, ReadsFromAStoreOnDisk) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("quillast-attr-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    {
        // The inner scope destroys the first store before the second opens the folder, so the
        // values checked must have come from disk. Exponent text is accepted too: 1E+15 x 2 =
        // 2e15.
        platform::Prefs disk(dir);
        disk.SetString(keys::kAttribute7, "1E+15");
        disk.SetString(keys::kAttribute7_2, "2");
    }
    platform::Prefs reopened(dir);
    Attribute::AttributeRead(reopened);
    // EXPECT rather than ASSERT lets a failed comparison still reach the folder removal below.
    EXPECT_DOUBLE_EQ(Attribute::attribute7, 2e15);
    std::filesystem::remove_all(dir);
}

}  // namespace
