// Timed boosts and permanent sources of the stat sheet, through its rebuild.

#include <gtest/gtest.h>

#include "core/attribute.h"
#include "core/keys.h"
#include "platform/engine.h"
#include "platform/prefs.h"

namespace {

using Op = StatTerm::Op;

class StatBoost : public ::testing::Test {
  protected:
    void SetUp() override { Attribute::ResetToStartValues(); }
    void TearDown() override { Attribute::ResetToStartValues(); }
    platform::Prefs& prefs() { return engine.prefs(); }
    platform::Engine engine;
};

TEST_F(StatBoost, ARebuildDuringABoostKeepsItAndItsEndRestoresTheExactBase) {
    prefs().SetString(keys::kAttribute1, "3");
    prefs().SetString(keys::kAttribute10, "0.25");
    Attribute::AttributeRead();
    Attribute::StartBoost("hero frenzy", {{1, Op::Multiply, 7.3}});
    Attribute::StartBoost("partner frenzy", {{10, Op::Add, 1}});
    EXPECT_DOUBLE_EQ(Attribute::attribute1, 3 * 7.3);
    // A permanent change rebuilds the sheet while both run.
    prefs().SetString(keys::kAttribute1, "4");
    Attribute::AttributeRead();
    EXPECT_DOUBLE_EQ(Attribute::attribute1, 4 * 7.3);
    EXPECT_DOUBLE_EQ(Attribute::attribute10, 1.25);
    Attribute::EndBoost("hero frenzy");
    Attribute::EndBoost("partner frenzy");
    EXPECT_EQ(Attribute::attribute1, 4);
    EXPECT_EQ(Attribute::attribute10, 0.25);
}

TEST_F(StatBoost, StartingOrEndingTwiceIsHarmless) {
    Attribute::AttributeRead();
    Attribute::StartBoost("sign-in", {{12, Op::Multiply, 2}});
    Attribute::StartBoost("sign-in", {{12, Op::Multiply, 2}});
    EXPECT_EQ(Attribute::attribute12, 2);
    Attribute::EndBoost("sign-in");
    Attribute::EndBoost("sign-in");
    EXPECT_EQ(Attribute::attribute12, 1);
}

// A kept field (no key) with an additive boost: rebuilds must not pile the boost up, and the
// partner attack speed never ends below its base (the interval divides by it plus one).
TEST_F(StatBoost, AnAdditiveBoostOnAFieldWithoutAKeyDoesNotPileUpOverRebuilds) {
    Attribute::AttributeRead();
    Attribute::StartBoost("chance", {{21, Op::Add, 0.04}, {10, Op::Add, 1}});
    for (int i = 0; i < 5; ++i) Attribute::AttributeRead();
    EXPECT_FLOAT_EQ(Attribute::attribute21, 0.04f);
    EXPECT_EQ(Attribute::attribute10, 1);
    Attribute::EndBoost("chance");
    EXPECT_EQ(Attribute::attribute21, 0);
    EXPECT_EQ(Attribute::attribute10, 0);
}

TEST_F(StatBoost, SourcesCombineWithTheSheetsOwnKeysAndCanCapAField) {
    prefs().SetString(keys::kAttribute1, "2");  // one writer's key, e.g. a building
    prefs().SetString("shopHeroDamage", "4");   // another writer's own key
    Attribute::SetSource("shop", [](const platform::Prefs& p) {
        std::vector<StatTerm> t;
        if (p.HasKey("shopHeroDamage")) t.push_back({1, Op::Multiply, std::stod(p.GetString("shopHeroDamage"))});
        t.push_back({14, Op::AtLeast, 0.05});
        return t;
    });
    prefs().SetString(keys::kAttribute14, "0.001");
    Attribute::AttributeRead();
    EXPECT_EQ(Attribute::attribute1, 8);
    EXPECT_FLOAT_EQ(Attribute::attribute14, 0.05f);
    Attribute::SetSource("shop", nullptr);
    Attribute::AttributeRead();
    EXPECT_EQ(Attribute::attribute1, 2);
}

// A restart while a buff runs: the buff's owner starts it again from its saved state, and the
// sheet is the same as before the restart, not doubled.
TEST_F(StatBoost, ARestartDuringABuffGivesTheSameStatsAsBeforeIt) {
    prefs().SetString(keys::kAttribute13, "1.5");
    Attribute::AttributeRead();
    Attribute::StartBoost("gold buff", {{13, Op::Multiply, 2}});
    const double before = Attribute::attribute13;
    Attribute::ResetToStartValues();  // a new process
    Attribute::AttributeRead();       // scene start
    Attribute::StartBoost("gold buff", {{13, Op::Multiply, 2}});  // resumed by its owner
    Attribute::AttributeRead();
    EXPECT_EQ(Attribute::attribute13, before);
}

}  // namespace
