// The one damage entry and the level formulas.

#include <algorithm>
#include <cmath>

#include "battle/game_manager.h"
#include "core/attribute.h"
#include "core/double2unit.h"
#include "core/number_text.h"
#include "platform/clock.h"
#include "platform/engine.h"

namespace {

// The single-precision constants of the formulas, widened: their rounding shows in the results.
constexpr double k1_2f = static_cast<double>(1.2f);
constexpr double k1_053f = static_cast<double>(1.053f);
constexpr double k1_06f = static_cast<double>(1.06f);
constexpr double k1_045f = static_cast<double>(1.045f);
constexpr double k1_1f = static_cast<double>(1.1f);
constexpr double k0_2f = static_cast<double>(0.2f);

double Pow2(int n) {
    return std::ldexp(1.0, n);
}

// Fruit hit points before the multiplier and the spread.
double FruitBase(int L) {
    // Held as a double, so the square below cannot overflow an int. Level 1 gives 24, level 2
    // about 35.44.
    double l1 = L - 1;
    return 24 * std::pow(k1_06f, l1) + 5 * l1 + 5 * l1 * l1;
}

}  // namespace

double GameManager::CountNumGet(int whichNum, int levelNum) {
    const int L = levelNum;
    switch (whichNum) {
        case 0: {
            // Integer division: k steps up at levels 10, 30, 50. The first exponent, (L + 9) / 20,
            // steps one level later, which is harmless because the remainder is 0 there. Level 9
            // gives 11, level 10 gives 24, level 11 gives 27.
            int k = (L + 10) / 20;
            return std::ceil(k1_2f * Pow2((L + 9) / 20) * ((L + 10) % 20) + 12 * Pow2(k) +
                             12 * (Pow2(k) + 1) * (k - 1));
        }
        case 1:
            return std::ceil((std::pow(k1_053f, L - 1) + 10.0 * L) * 30);
        case 2: {
            // Drawn anew on each call, so the caller must keep the result: ChangeFruit stores it
            // in fruitHp.
            float r = platform::Engine::Current().random().Range(0.7f, 1.3f);
            return std::ceil(FruitBase(L) * static_cast<double>(Attribute::attribute14) *
                             static_cast<double>(r));
        }
        case 3:
            return std::ceil(FruitBase(L) * static_cast<double>(Attribute::attribute14) * 10);
        case 4:
            // Flat up to level 609, then one more factor per ten levels. With attribute13 at 1,
            // level 610 gives 12, as the widened 1.1f lands just above 11.
            return std::ceil(std::pow(k1_1f, (std::max(L, 600) - 600) / 10) * 10 * Attribute::attribute13);
        case 5: {
            double v = std::max(std::ceil((std::pow(k1_045f, L - 1) + 10.0 * L) * k0_2f), 1.0) *
                       Attribute::attribute12;
            // The tenfold amount is paid once: the call that sees the flag also clears it.
            if (isBoss) {
                isBoss = false;
                return v * 10;
            }
            return v;
        }
        case 6:
            return std::max(std::ceil(std::pow(k1_045f, L - 1) + 10.0 * L), 1.0) * Attribute::attribute12;
        case 7:
            return std::max(std::ceil((std::pow(k1_045f, L - 1) + 10.0 * L) * 500), 1.0) *
                   Attribute::attribute12;
        default:
            return 0;
    }
}

void GameManager::GameInforControl(double i, bool isShow) {
    // Hits are dropped while targets change, so one target cannot be beaten twice.
    if (isChange) return;
    if (i > 0) {
        if (fruitFly) fruitFly->Play();
        damageNum += i;
        DPSnum += i;
        if (isShow) {
            DamageTextUp(i);
            AttackLine();
            FruitFlySkill();
        }
    } else {
        AttackLine();
        FruitFlySkill();
        double base = damageValue * Attribute::attribute1;
        damageNum += base;
        DPSnum += base;
        // One roll from 0 to 99 serves both checks. With attribute21 at 0.25 and attribute2 at 40,
        // 0 to 24 finishes a fruit and 25 to 39 adds the extra damage; against a boss, 0 to 39
        // adds it.
        int r = platform::Engine::Current().random().Range(0, 100);
        if (bossState != 1 && Attribute::attribute21 * 100 > static_cast<float>(r)) {
            damageNum += fruitHp;
            DPSnum += fruitHp;
            DamageTextUp3(damageNum);
        } else if (Attribute::attribute2 > static_cast<float>(r)) {
            double extra = damageValue * Attribute::attribute1 * Attribute::attribute3;
            damageNum += extra;
            DPSnum += extra;
            DamageTextUp2(damageValue * Attribute::attribute1 * (Attribute::attribute3 + 1));
        } else {
            DamageTextUp(base);
        }
    }

    if (damageNum < fruitHp) {
        double left = fruitHp - damageNum;
        fruitHpText->text = Tools::Double2Unit::D2U(Tools::NumberText(left)) + " HP";
        bloodSlider->fillAmount = Tools::TryParseFloat(Tools::NumberText(left / fruitHp)).value_or(0.0f);
        return;
    }
    // Damage beyond the hit points is not carried over to the next target.
    damageNum = 0;
    // Must come before ChangeFruitOrBoss, which resets bossState to 0.
    if (bossState == 1) LevelAdvance();
    // Emptied before the change starts, because ChangeFruit and ChangeBoss drop coins only when
    // the bar is below 0.2.
    bloodSlider->fillAmount = 0;
    isChange = true;
    ChangeFruitOrBoss();
}
