// What one hit does: the shared draw of the instant kill and the critical hit, the three damage
// texts and their pools, and a partner's silent amount.

#include <algorithm>
#include <cmath>
#include <set>

#include "battle_scene.h"
#include "core/double2unit.h"
#include "core/keys.h"
#include "core/number_text.h"

namespace {

// The copies of a damage-text template made so far.
std::vector<platform::Node*> CopiesOf(const platform::Node& templ) {
    std::vector<platform::Node*> out;
    for (platform::Node* n : templ.parent()->children())
        if (n->name() == templ.name() + "(Clone)") out.push_back(n);
    return out;
}

bool Holds(const std::deque<platform::NodeHandle>& pool, const platform::Node* n) {
    for (const auto& h : pool)
        if (h.Get() == n) return true;
    return false;
}

}  // namespace

class Damage : public BattleScene {
  protected:
    struct Outcomes {
        int kills = 0;
        int crits = 0;
    };
    // Hero hits of 2 each (a critical adds 2 more) on a target whose hit points are far below
    // zero damage, so an instant kill shows as a jump of the full hit points without ending it.
    Outcomes HitMany(int rounds) {
        constexpr double kHp = 1e6;
        constexpr int kPerRound = 1000;
        Attribute::attribute3 = 1;
        Outcomes o;
        for (int round = 0; round < rounds; ++round) {
            gm->fruitHp = kHp;
            const double start = -1e12;
            gm->damageNum = start;
            for (int i = 0; i < kPerRound; ++i) gm->GameInforControl(-1, true);
            const double extra = gm->damageNum - start - 2.0 * kPerRound;
            const int kills = static_cast<int>(std::floor(extra / kHp));
            o.kills += kills;
            o.crits += static_cast<int>((extra - kills * kHp) / 2);
            driver->RunSeconds(2.4);  // the texts go back to their pools
        }
        return o;
    }
};

TEST_F(Damage, TheInstantKillAndTheCriticalHitShareOneDrawTheKillFirst) {
    Load();
    // Draws 0..49 kill, 50..74 are critical, the rest plain. Two separate draws would make
    // three in eight hits critical instead of one in four.
    Attribute::attribute21 = 0.5f;
    Attribute::attribute2 = 75;
    Outcomes o = HitMany(8);  // 8000 hits
    EXPECT_NEAR(o.kills, 4000, 250);
    EXPECT_NEAR(o.crits, 2000, 200);

    // In a boss fight no hit kills at once; the same draws make three in four critical.
    gm->bossState = 1;
    o = HitMany(4);
    EXPECT_EQ(o.kills, 0);
    EXPECT_NEAR(o.crits, 3000, 200);
    gm->bossState = 0;
}

TEST_F(Damage, BelowOnePercentOnlyADrawOfZeroKills) {
    Load();
    struct Case {
        float chance;
        int expected;  // of 8000 hits
        int spread;
    };
    const Case cases[] = {{0.005f, 80, 40}, {0.01f, 80, 40}, {0.02f, 160, 60}, {0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chance);
        Attribute::attribute21 = c.chance;
        Attribute::attribute2 = 0;
        Outcomes o = HitMany(8);
        EXPECT_NEAR(o.kills, c.expected, c.spread);
        EXPECT_EQ(o.crits, 0);
    }
}

TEST_F(Damage, EachKindOfDamageTextShowsItsValueAndGoesBackToItsOwnPool) {
    MakeDriver();
    prefs().SetString(keys::kAttribute14, "100000");  // fruits that stand a plain or critical hit
    Load();
    struct Case {
        float critChance, killChance;
        platform::Node* GameManager::*templ;
        std::deque<platform::NodeHandle> GameManager::*pool;
    };
    const Case cases[] = {
        {0, 0, &GameManager::damageTextFather, &GameManager::damageTextPool},
        {100, 0, &GameManager::damageTextFather2, &GameManager::damageTextPool2},
        {100, 1, &GameManager::damageTextFather3, &GameManager::damageTextPool3},
    };
    Attribute::attribute3 = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.critChance + c.killChance);
        ASSERT_TRUE(WaitForTarget());
        Attribute::attribute2 = c.critChance;
        Attribute::attribute21 = c.killChance;
        const double hp = gm->fruitHp;
        Tap();
        auto copies = CopiesOf(*(gm->*c.templ));
        ASSERT_EQ(copies.size(), 1u);
        platform::Node* text = copies[0];
        EXPECT_TRUE(text->activeSelf());
        // Plain: the base 2; critical: 2 x (1 + 4); kill shot: the damage with the hit points.
        const std::string shown = c.killChance > 0   ? Tools::Double2Unit::D2U(Tools::NumberText(2 + hp))
                                  : c.critChance > 0 ? "10"
                                                     : "2";
        EXPECT_EQ(text->Find("damageText")->Get<platform::Text>()->text, shown);
        driver->RunSeconds(2.2);
        EXPECT_FALSE(Holds(gm->*c.pool, text));
        driver->RunSeconds(0.2);
        EXPECT_TRUE(Holds(gm->*c.pool, text));
        for (auto other :
             {&GameManager::damageTextPool, &GameManager::damageTextPool2, &GameManager::damageTextPool3})
            if (other != c.pool) {
                EXPECT_FALSE(Holds(gm->*other, text));
            }
        // The next text of that kind reuses it.
        Attribute::attribute21 = 0;
        ASSERT_TRUE(WaitForTarget());
        Attribute::attribute21 = c.killChance;
        Tap();
        EXPECT_EQ(CopiesOf(*(gm->*c.templ)).size(), 1u);
        EXPECT_FALSE(Holds(gm->*c.pool, text));
    }
}

TEST_F(Damage, APartnerAmountHitsSilentlyButStillSplashesJuice) {
    MakeDriver();
    prefs().SetString(keys::kAttribute14, "100000");
    Load();
    gm->fruitFly->Stop(true);
    const int slash = gm->frui2num;
    const double hp = gm->fruitHp;
    gm->GameInforControl(7, false);
    EXPECT_EQ(gm->damageNum, 7);
    EXPECT_EQ(gm->DPSnum, 7);
    EXPECT_TRUE(gm->fruitFly->playing);
    EXPECT_EQ(gm->frui2num, slash);
    EXPECT_TRUE(CopiesOf(*gm->damageTextFather).empty());
    EXPECT_EQ(Label("Canvas/hpFrame/hpText"), Tools::Double2Unit::D2U(Tools::NumberText(hp - 7)) + " HP");

    // A skill's amount shows its plain text and a slash.
    gm->GameInforControl(9, true);
    auto copies = CopiesOf(*gm->damageTextFather);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->Find("damageText")->Get<platform::Text>()->text, "9");
    EXPECT_NE(gm->frui2num, slash);
    EXPECT_EQ(gm->damageNum, 16);
}

// A fast run of hits: the numbers start spread round the target and drift apart, the older
// plain ones fade, and a critical number draws over the plain ones.
TEST_F(Damage, FastHitsSpreadTheirNumbersAndACriticalOneStaysOnTop) {
    MakeDriver();
    prefs().SetString(keys::kAttribute14, "100000");
    Load();
    for (int i = 0; i < 8; ++i) {
        gm->GameInforControl(1, true);
        driver->RunFrames(2);
    }
    auto plain = CopiesOf(*gm->damageTextFather);
    ASSERT_EQ(plain.size(), 8u);
    std::set<int> columns;
    for (auto* n : plain) columns.insert(static_cast<int>(n->rect().anchoredPosition.x / 10));
    EXPECT_GE(columns.size(), 6u) << "not one column";
    const float target = platform::WorldToCanvas(gm->TargetPosition(), {}).x;
    for (auto* n : plain) EXPECT_NEAR(n->rect().anchoredPosition.x, target, 90) << "near the target still";
    auto alpha = [](platform::Node* n) { return n->Find("damageText")->Get<platform::Text>()->color.a; };
    EXPECT_LT(alpha(plain.front()), alpha(plain.back())) << "the oldest fades";
    EXPECT_EQ(alpha(plain.back()), 1.0f);

    gm->DamageTextUp2(50);
    auto crit = CopiesOf(*gm->damageTextFather2);
    ASSERT_EQ(crit.size(), 1u);
    gm->GameInforControl(1, true);  // a plain one after it still goes under it
    const auto& siblings = crit[0]->parent()->children();
    auto at = [&](platform::Node* n) { return std::find(siblings.begin(), siblings.end(), n) - siblings.begin(); };
    for (auto* n : CopiesOf(*gm->damageTextFather)) EXPECT_LT(at(n), at(crit[0]));
}
