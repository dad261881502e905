/*
 * Plays the game by script: Play moves the finger on every call and, about once a second of play,
 * lets Think collect rewards, press skills, run the tavern, spend each currency, retry the boss
 * and perhaps start a rebirth. Anything that can be bought becomes an Option with a cost, a gain
 * in damage a second and a callback that presses the game's own buttons. Spend ranks these and
 * records what was really paid for until TakePurchases collects it. The game's objects are looked
 * up after the scene has loaded and then kept as plain pointers. With a hero-only strategy Think
 * never runs, and the finger script does the buying and challenging.
 */
#include "balance/smart_player.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "battle/game_manager.h"
#include "battle/hero_and_friend.h"
#include "battle/simulated_player.h"
#include "companions/fly_angle.h"
#include "companions/friend.h"
#include "companions/reward_box.h"
#include "companions/skill_control.h"
#include "core/attribute.h"
#include "core/data_tables.h"
#include "core/keys.h"
#include "game/game_clock.h"
#include "game/switches.h"
#include "game/wallet.h"
#include "platform/engine.h"
#include "platform/headless.h"
#include "platform/node.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "village/bar_control.h"
#include "village/daily_sign_in.h"
#include "village/rebirth.h"
#include "village/smithy_control.h"
#include "village/village_buildings.h"

namespace balance {

namespace {

using game::Currency;

// Hits a second of a finger dragged over the fruit (one every 0.0417 s).
constexpr double kDragHitsPerSecond = 24;
// Decisions are made once a second of play, not every frame.
constexpr double kThinkEvery = 1.0;
// A better purchase that the income pays within this many seconds is saved for.
constexpr double kSaveUpSeconds = 20;
// The stages have stalled when the highest stage has not moved for this long.
constexpr double kStallSeconds = 15 * 60;
// MaybeRebirth needs this hero level as well as a stall.
constexpr int kRebirthHeroLevel = 501;

// How much of the player's damage a second a purchase that is not plain damage is worth, as a
// share of the total (income, rebirth gold, cooldowns and ore turn into damage later).
constexpr double kJuiceGainWorth = 0.8;
// With a total of 1000 damage a second, a share of 0.3 makes a purchase count as a gain of 300.
constexpr double kRebirthWorth = 0.3;
constexpr double kElfBoxWorth = 0.2;
constexpr double kOfflineWorth = 0.01;  // the simulated player never leaves
constexpr double kAltarWorth = 0.15;
constexpr double kTavernWorth = 0.3;
constexpr double kSmithyWorth = 0.4;
constexpr double kSkillUnlockWorth = 0.25;
constexpr double kSkillLevelWorth = 0.05;
constexpr double kEquipmentWorth = 0.3;

const char* CurrencyName(Currency c) {
    switch (c) {
        case Currency::Juice: return "juice";
        case Currency::Gold: return "gold";
        case Currency::Ore: return "ore";
    }
    return "?";
}

// One thing the player could buy now.
struct Option {
    std::string kind, what;
    Currency currency = Currency::Juice;
    double cost = 0;
    double gain = 0;  // damage a second it adds (or its worth in that)
    std::function<int()> buy;  // the level after the purchase
    // The huge factor ranks a free option above paid ones while still ordering free ones by gain;
    // it also avoids a division by zero.
    double Ratio() const { return cost > 0 ? gain / cost : gain * 1e300; }
};

}  // namespace

struct SmartPlayer::State {
    Strategy strategy;
    BattlePlayerScript finger;  // the drag sweep and, for the hero player, its purchases
    // Turns true only once the battle controller has been found; until then Play repeats the
    // lookup and does nothing else.
    bool found = false;
    GameManager* gm = nullptr;
    std::vector<Friend*> partners;
    std::vector<SkillControl*> skills;
    VillageBuildings* village = nullptr;
    SmithyControl* smithy = nullptr;
    BarControl* bar = nullptr;
    Rebirth* rebirth = nullptr;
    DailySignIn* signIn = nullptr;
    FlyAngle* elf = nullptr;
    RewardBox* box = nullptr;

    double nextThink = 0;
    // So far back that the two-minute wait in RetryBoss cannot hold up the first challenge.
    double lastChallenge = -1e9;
    std::string signInDay;
    // Not lowered by a rebirth, so climbing back through stages already seen does not count as
    // progress.
    int highest = 0;
    double highestSince = 0;
    int rebirths = 0;
    // Income a second of each currency, smoothed, for the save-up rule.
    std::map<Currency, double> incomePerSecond;
    std::map<Currency, double> lastBalance;
    double lastIncomeAt = 0;
    std::map<std::string, Purchase> pending;  // this minute's purchases by kind and what

    // The lists are cleared first because the lookup may run more than once. The pointers found
    // are not refreshed later, so they hold only while this scene's objects live.
    void Find(platform::Engine& e) {
        partners.clear();
        skills.clear();
        auto& scenes = e.scenes();
        gm = scenes.FindBehaviour<GameManager>();
        village = scenes.FindBehaviour<VillageBuildings>();
        smithy = scenes.FindBehaviour<SmithyControl>();
        bar = scenes.FindBehaviour<BarControl>();
        rebirth = scenes.FindBehaviour<Rebirth>();
        signIn = scenes.FindBehaviour<DailySignIn>();
        elf = scenes.FindBehaviour<FlyAngle>();
        box = scenes.FindBehaviour<RewardBox>();
        scenes.ForEachNode([&](platform::Node& n) {
            if (auto* f = n.GetBehaviour<Friend>()) partners.push_back(f);
            if (auto* s = n.GetBehaviour<SkillControl>()) skills.push_back(s);
        });
        // JuiceOptions relies on this order to find the next partner to unlock, and RunTavern to
        // send the first rows first.
        std::sort(partners.begin(), partners.end(), [](Friend* a, Friend* b) { return a->friendID < b->friendID; });
        found = gm != nullptr;
    }

    double HeroDps() const {
        // The estimate assumes every drag hit lands: a damageValue of 10 with attribute1 at 2
        // gives 10 * 2 * 24 = 480 a second.
        return gm ? gm->damageValue * Attribute::attribute1 * kDragHitsPerSecond : 0;
    }
    // The average multiplier of a partner's hit, with attribute8 as a critical chance in percent.
    // With attribute7 at 1, attribute8 at 25 and attribute9 at 2 it is 1 * (1 + 0.25 * 2) = 1.5.
    // The clamp stops a chance above 100 from counting further.
    static double PartnerFactor() {
        double crit = std::clamp(static_cast<double>(Attribute::attribute8), 0.0, 100.0) / 100.0;
        return Attribute::attribute7 * (1 + crit * Attribute::attribute9);
    }
    // Partners still locked or away on a mission add nothing. One with damageValue 60, a factor of
    // 1.5 and an interval of 2 adds 45 a second.
    double PartnerDps() const {
        double sum = 0;
        for (Friend* f : partners)
            if (f->isBorn && !f->friendInfor.inMisson) sum += f->damageValue * PartnerFactor() / f->AttackInterval();
        return sum;
    }
    double TotalDps() const { return HeroDps() + PartnerDps(); }

    // Repeated purchases of one thing share an entry: ten hero levels from 5 to 15 become a count
    // of 10 with the costs summed and levelAfter 15.
    void Record(const Option& o, int levelAfter, double minute) {
        Purchase& p = pending[o.kind + "/" + o.what];
        p.minute = minute;
        p.kind = o.kind;
        p.what = o.what;
        p.count += 1;
        p.levelAfter = levelAfter;
        p.cost += o.cost;
        p.currency = CurrencyName(o.currency);
    }

    // Prices and gains are read afresh on each call, because every purchase may change them. The
    // hero is offered whenever its stored record can be read; partners and skills only if the
    // strategy uses them.
    std::vector<Option> JuiceOptions() {
        std::vector<Option> out;
        platform::Prefs& prefs = platform::Engine::Current().prefs();
        if (auto hero = HeroAndFriend::FromJson(prefs.GetString(keys::kHeroInfor))) {
            Option o{"hero", "hero", Currency::Juice, hero->needGold * static_cast<double>(Attribute::attribute4),
                     hero->nextAddNum * Attribute::attribute1 * kDragHitsPerSecond, nullptr};
            o.buy = [this] {
                // The offer's price and gain are for a single level, and the 1 passed here has to
                // match that.
                gm->UpLevelNumControl(1);
                gm->HeroUp();
                return HeroAndFriend::FromJson(platform::Engine::Current().prefs().GetString(keys::kHeroInfor))
                    .value_or(HeroAndFriend{})
                    .lvNum;
            };
            out.push_back(std::move(o));
        }
        if (strategy.partners) {
            bool offeredUnlock = false;
            for (Friend* f : partners) {
                // friendID is used as an index into partnerArray, so a partner without a manager
                // or with an id outside the table is passed over.
                if (!f->partnerManager || f->friendID < 0 ||
                    f->friendID >= static_cast<int>(f->partnerManager->partnerArray.size()))
                    continue;
                const auto& row = f->partnerManager->partnerArray[static_cast<std::size_t>(f->friendID)];
                // Turns damage a hit into damage a second, critical hits averaged in, so partners
                // compare directly with the hero.
                const double perHit = PartnerFactor() / f->AttackInterval();
                if (!f->isBorn) {
                    // Partners unlock in order: only the next one is offered.
                    if (offeredUnlock) continue;
                    offeredUnlock = true;
                    Option o{"partner", row.partnerName, Currency::Juice,
                             row.unlockCost * static_cast<double>(Attribute::attribute11), row.attackNum * perHit,
                             nullptr};
                    o.buy = [f] {
                        f->FriendUnlock();
                        return f->isBorn ? 1 : 0;
                    };
                    out.push_back(std::move(o));
                    continue;
                }
                const int lv = f->friendInfor.lvNum;
                // Only the increase counts as gain: damage going from 40 to 46 at a perHit of 1.5
                // is worth 9 a second.
                Option o{"partner", f->friendInfor.friendName, Currency::Juice, f->LevelPrice(lv),
                         (f->DamageAt(lv + 1) - f->DamageAt(lv)) * perHit, nullptr};
                o.buy = [f] {
                    // The same single-level rule as for the hero; this switch has to be set before
                    // FriendUp.
                    game::Switches::friendUpLevelNum = 1;
                    f->FriendUp();
                    // A partner's recorded level is lvNum plus one: an lvNum of 4 goes down as 5.
                    return f->friendInfor.lvNum + 1;
                };
                out.push_back(std::move(o));
            }
        }
        if (strategy.skills) {
            const double total = TotalDps();
            for (SkillControl* s : skills) {
                if (s->skillInfor.name.empty()) continue;
                if (!s->skillInfor.isUnlock) {
                    Option o{"skill", s->skillInfor.name, Currency::Juice, s->UnlockPrice(), total * kSkillUnlockWorth,
                             nullptr};
                    o.buy = [s] {
                        s->SkillUnlock();
                        return s->skillInfor.lvNum;
                    };
                    out.push_back(std::move(o));
                    continue;
                }
                const int lv = s->skillInfor.lvNum;
                const double now = s->EffectAt(lv);
                // Relative growth of the effect: 20 to 22 is 0.1, worth 1000 * 0.05 * 0.1 = 5 at a
                // total of 1000. An effect that is zero or shrinks gives no gain, and Spend then
                // leaves the skill alone.
                const double growth = now > 0 ? s->EffectAt(lv + 1) / now - 1 : 0;
                Option o{"skill", s->skillInfor.name, Currency::Juice, s->LevelPrice(lv),
                         total * kSkillLevelWorth * std::max(growth, 0.0), nullptr};
                o.buy = [this, s] {
                    gm->UpLevelNumControl(1);
                    s->SkillUpLevelButton();
                    return s->skillInfor.lvNum;
                };
                out.push_back(std::move(o));
            }
        }
        return out;
    }

    std::vector<Option> GoldOptions() {
        std::vector<Option> out;
        platform::Prefs& prefs = platform::Engine::Current().prefs();
        const double hero = HeroDps(), partner = PartnerDps(), total = hero + partner;
        if (strategy.village && village) {
            // Each building level doubles its bonus.
            const double worth[VillageBuildings::kBuildings] = {
                hero,
                strategy.rebirth ? total * kRebirthWorth : 0,
                total * kOfflineWorth,
                partner,
                strategy.elfBoxes ? total * kElfBoxWorth : 0,
                total * kJuiceGainWorth,
                strategy.rebirth ? total * kRebirthWorth : 0};
            // The position in `worth` is the building's row, so its entries must stay in the order
            // of buildingKeys. A worth of 0, as for rebirth buildings when the strategy has no
            // rebirths, takes the building off the list.
            for (int row = 0; row < VillageBuildings::kBuildings; ++row) {
                const std::string key(VillageBuildings::buildingKeys[static_cast<std::size_t>(row)]);
                const int level = prefs.GetInt(key, 0);
                if (level >= VillageBuildings::kMaxBuildingLevel || worth[row] <= 0) continue;
                Option o{"building", key, Currency::Gold, VillageBuildings::BuildingPrice(row, level), worth[row],
                         nullptr};
                o.buy = [this, key] {
                    // BuildUpLevelButton is not told which building is meant, so the panel has to
                    // be opened for the key first.
                    village->UpLevelPanelOpen(key);
                    village->BuildUpLevelButton();
                    village->UpLevelPanleClose();
                    return platform::Engine::Current().prefs().GetInt(key, 0);
                };
                out.push_back(std::move(o));
            }
            // The level indexes altarCost, so a stored value outside the range is clamped before
            // use.
            const int altar = std::clamp(prefs.GetInt(keys::kAltar, 0), 0, VillageBuildings::kMaxAltarLevel);
            int unlockedSkills = 0;
            for (SkillControl* s : skills) unlockedSkills += s->skillInfor.isUnlock ? 1 : 0;
            // The altar is worth more with more skills unlocked: at a total of 1000, two skills
            // make it 1000 * 0.15 * 2 / 5 = 60. With none it is not offered.
            if (altar < VillageBuildings::kMaxAltarLevel && unlockedSkills > 0) {
                Option o{"altar", "altar", Currency::Gold,
                         static_cast<double>(VillageBuildings::altarCost[static_cast<std::size_t>(altar)]),
                         total * kAltarWorth * unlockedSkills / 5.0, nullptr};
                o.buy = [this] {
                    // The same button as for the buildings; opening the altar is what directs it
                    // here.
                    village->AltarOpen();
                    village->BuildUpLevelButton();
                    village->UpLevelPanleClose();
                    return platform::Engine::Current().prefs().GetInt(keys::kAltar, 0);
                };
                out.push_back(std::move(o));
            }
        }
        if (strategy.tavern && bar && bar->taskManager) {
            const int level = prefs.GetInt(keys::kBarLevelNum, 0);
            const auto& tasks = bar->taskManager->taskArray;
            // The current level is the row that holds the price of the next one, so a level past
            // the last row means nothing is left to buy.
            if (level >= 0 && level < static_cast<int>(tasks.size())) {
                Option o{"tavern", "tavern", Currency::Gold, tasks[static_cast<std::size_t>(level)].taskUnlockInt,
                         total * kTavernWorth, nullptr};
                o.buy = [this] {
                    bar->BarUplevel();
                    return platform::Engine::Current().prefs().GetInt(keys::kBarLevelNum, 0);
                };
                out.push_back(std::move(o));
            }
        }
        if (strategy.smithy && smithy && smithy->smithyManager) {
            const int level = prefs.GetInt(keys::kSmithyLevelNum, 0);
            const auto& rows = smithy->smithyManager->smithyArray;
            // Works like the tavern: the row at the current level prices the next, and no row
            // means no offer.
            if (level >= 0 && level < static_cast<int>(rows.size())) {
                Option o{"smithy", "smithy", Currency::Gold, rows[static_cast<std::size_t>(level)].upgradeCost,
                         total * kSmithyWorth, nullptr};
                o.buy = [this] {
                    smithy->SmithyPanleUpLevel();
                    return platform::Engine::Current().prefs().GetInt(keys::kSmithyLevelNum, 0);
                };
                out.push_back(std::move(o));
            }
        }
        return out;
    }

    std::vector<Option> OreOptions() {
        std::vector<Option> out;
        if (!strategy.smithy || !smithy || !smithy->smithyManager) return out;
        platform::Prefs& prefs = platform::Engine::Current().prefs();
        const int level = prefs.GetInt(keys::kSmithyLevelNum, 0);
        const auto& rows = smithy->smithyManager->smithyArray;
        const double hero = HeroDps(), partner = PartnerDps(), total = hero + partner;
        // The smithy's level is the number of pieces that can be raised: at level 2 only slots 0
        // and 1 are offered. The other two limits keep the slot inside both arrays.
        for (int slot = 0; slot < level && slot < static_cast<int>(smithy->smithyArray.smithyList.size()) &&
                           slot < static_cast<int>(rows.size());
             ++slot) {
            const SmithyInfor& piece = smithy->smithyArray.smithyList[static_cast<std::size_t>(slot)];
            if (piece.lv >= rows[static_cast<std::size_t>(slot)].maxLevel) continue;
            // The first two pieces raise hero and partner damage; the others a stat of their own.
            const double worth = slot == 0 ? hero * 0.1 : slot == 1 ? partner * 0.1 : total * kEquipmentWorth * 0.1;
            // At 1000 damage a second each, the hero's piece counts as 100, the partners' as 100,
            // and any other as 3% of the total of 2000, so 60. A nameless piece gets its slot
            // number as a name, which keeps its purchases apart from others.
            Option o{"equipment", piece.name.empty() ? "piece " + std::to_string(slot) : piece.name, Currency::Ore,
                     piece.needGold, worth, nullptr};
            o.buy = [this, slot] {
                smithy->equipmentUpLevel(slot);
                return smithy->smithyArray.smithyList[static_cast<std::size_t>(slot)].lv;
            };
            out.push_back(std::move(o));
        }
        return out;
    }

    // Buys the best purchase per unit of cost while the balance pays it, saving up for a better
    // one that the income reaches soon.
    void Spend(Currency c, const std::function<std::vector<Option>()>& options, double minute) {
        std::vector<std::string> refused;  // bought nothing this second: not tried again
        // The limit ends the loop even if there is always something more to buy; whatever is left
        // waits for the next decision.
        for (int guard = 0; guard < 5000; ++guard) {
            // Rebuilt after each purchase, since the last one may have changed prices and gains.
            // `best` and `bestAffordable` point into this list and are good for this pass only.
            std::vector<Option> all = options();
            const double balance = game::Wallet::Balance(c);
            const Option* best = nullptr;
            const Option* bestAffordable = nullptr;
            for (const Option& o : all) {
                // Leaves out options that bring nothing and those whose cost is negative, infinite
                // or not a number.
                if (o.gain <= 0 || !std::isfinite(o.cost) || o.cost < 0) continue;
                if (std::find(refused.begin(), refused.end(), o.kind + o.what) != refused.end()) continue;
                if (!best || o.Ratio() > best->Ratio()) best = &o;
                if (o.cost <= balance && (!bestAffordable || o.Ratio() > bestAffordable->Ratio())) bestAffordable = &o;
            }
            if (!bestAffordable) return;
            if (best != bestAffordable) {
                const double income = incomePerSecond[c];
                // If the best costs 1000, the balance is 400 and the income 50 a second, it is 12
                // s away, so nothing is bought now. At 20 a second it is 30 s away, and the
                // affordable option is taken. Without a measured income there is no waiting.
                if (income > 0 && (best->cost - balance) / income < kSaveUpSeconds) return;
            }
            const Option chosen = *bestAffordable;
            const double before = balance;
            const int levelAfter = chosen.buy();
            // The game's methods report no success here, so a lower balance is the proof of
            // purchase. An option that did not lower it is set aside for this call, or it would be
            // chosen again and again.
            if (!(game::Wallet::Balance(c) < before)) {
                refused.push_back(chosen.kind + chosen.what);
                continue;
            }
            Record(chosen, levelAfter, minute);
        }
    }

    void UpdateIncome(double t) {
        const double dt = t - lastIncomeAt;
        // Looks at least 10 s apart even out short bursts; until then the old estimate stands.
        if (dt < 10) return;
        for (Currency c : {Currency::Juice, Currency::Gold, Currency::Ore}) {
            const double now = game::Wallet::Balance(c);
            // Purchases only lower a balance, so growth between looks is a floor of the income.
            const double rate = std::max(now - lastBalance[c], 0.0) / dt;
            // Weighs the old estimate at 70%: from 100 a second, a new rate of 200 moves it to
            // 130, so one lucky stretch does not set off long saving.
            incomePerSecond[c] = 0.7 * incomePerSecond[c] + 0.3 * rate;
            lastBalance[c] = now;
        }
        lastIncomeAt = t;
    }

    // A skill already active or still cooling down is left alone and looked at again on the next
    // decision.
    void PressReadySkills() {
        for (SkillControl* s : skills)
            if (s->skillInfor.isUnlock && !s->isActive && s->coolTime <= 0) s->SkillClick();
    }

    void RunTavern() {
        if (!bar) return;
        // The tavern's level is also its number of mission slots.
        const int slots = platform::Engine::Current().prefs().GetInt(keys::kBarLevelNum, 0);
        auto running = [&](int slot) {
            for (const auto& m : bar->missionConrolArray.missionControlArray)
                if (m.missionNum == slot && m.inMission) return true;
            return false;
        };
        for (int slot = 0; slot < slots; ++slot) {
            // A mission may still be running after this call, so the slot is checked again before
            // a new one is started.
            if (running(slot)) bar->MissonComplete(slot);
            if (running(slot)) continue;
            // Names the slot first, because ChooseFriendToMission is given only the partner's row.
            // Partners are then tried in turn until the slot reports a running mission; if none
            // can go, it stays empty.
            bar->MissionBegin(slot);
            // The weakest partner goes: it is missed least in the fight.
            for (int row = 0; row < static_cast<int>(partners.size()) && !running(slot); ++row)
                bar->ChooseFriendToMission(row);
            bar->ChooseClose();
        }
    }

    void TakeSignIn() {
        if (!signIn) return;
        const std::string today = game::GameClock::TodayText();
        if (today == signInDay) return;
        // Noted before the attempt, so the sign-in is looked at once for each day of the game's
        // clock, whether or not a reward was there.
        signInDay = today;
        signIn->QianDaoRead();
        // Confirms only if the panel is showing after the read.
        if (signIn->qianDaoSys && signIn->qianDaoSys->activeSelf()) {
            signIn->QianDaoComfirm();
            signIn->Close();
        }
    }

    void TakeElfBox() {
        if (elf && elf->isFlying && !elf->isFreeBox) elf->BoxFree();
        // The box's offers want a video; this player closes them.
        if (box) box->OfferClose();
    }

    void RetryBoss(double t) {
        if (gm->bossState != 2 || gm->isChange) return;
        const double hp = gm->Formula(3, gm->levelNums);
        // Challenges at once if 25 seconds of the estimated damage cover the boss's health: 1000 a
        // second is enough for 25000. A stronger boss is still tried every two minutes or so,
        // since the estimate can be too low.
        const bool canBeat = TotalDps() * 25 >= hp;
        if (canBeat || t - lastChallenge > 120) {
            lastChallenge = t;
            gm->ChallengeBossButton();
        }
    }

    int HeroLevel() const {
        auto hero = HeroAndFriend::FromJson(platform::Engine::Current().prefs().GetString(keys::kHeroInfor));
        // A missing or unreadable hero record counts as level 1, which also rules out a rebirth.
        return hero ? hero->lvNum : 1;
    }

    void MaybeRebirth(double t) {
        if (!strategy.rebirth || !rebirth) return;
        // Both conditions are needed: 15 minutes without a new highest stage, and the hero level
        // reached.
        if (t - highestSince < kStallSeconds || HeroLevel() < kRebirthHeroLevel) return;
        rebirth->ZhuanShengOpen();
        rebirth->ZhuanShengButton();
        rebirths += 1;
        // Since `highest` stays as it was, only this restart keeps the next decision from seeing
        // the same stall.
        highestSince = t;  // give the new run time before the next one
    }

    void Think(double t) {
        const double minute = std::floor(t / 60);
        // Comes before any spending, so this second's purchases do not hide what was earned since
        // the last look.
        UpdateIncome(t);
        if (gm->levelNums > highest) {
            highest = gm->levelNums;
            highestSince = t;
        }
        if (strategy.signIn) TakeSignIn();
        if (strategy.elfBoxes) TakeElfBox();
        if (strategy.skills) PressReadySkills();
        if (strategy.tavern) RunTavern();
        // Passed as a function, not a list, because Spend asks for new options after each
        // purchase.
        Spend(Currency::Juice, [this] { return JuiceOptions(); }, minute);
        Spend(Currency::Gold, [this] { return GoldOptions(); }, minute);
        Spend(Currency::Ore, [this] { return OreOptions(); }, minute);
        // After the spending, so the damage estimate already includes what was just bought.
        RetryBoss(t);
        MaybeRebirth(t);
    }
};

SmartPlayer::SmartPlayer(Strategy strategy) : st_(std::make_unique<State>()) {
    st_->strategy = std::move(strategy);
    SimulatedPlayerOptions finger;
    // Read from the stored strategy, because the parameter has been moved from. Other strategies
    // keep the finger to dragging, so that Think alone buys and challenges.
    finger.buyHeroLevels = st_->strategy.heroOnly;
    finger.challengeBosses = st_->strategy.heroOnly;
    st_->finger = SimulatedPlayer(finger);
}

SmartPlayer::~SmartPlayer() = default;

// Must be called before the scene is loaded, as Simulate does.
void SmartPlayer::PrepareStore(platform::HeadlessDriver& d) const {
    if (st_->strategy.heroOnly) return;  // today's scripted run, unchanged
    // As a player who went through the lessons: every system is open.
    platform::Prefs& prefs = d.engine().prefs();
    prefs.SetInt(keys::kTeacher, 5);
    prefs.SetInt(keys::kTeacherOver, 1);
    prefs.SetInt(keys::kTeacherOver2, 1);
    prefs.SetInt(keys::kTeacherOver3, 1);
}

void SmartPlayer::Play(platform::HeadlessDriver& d, double seconds) {
    State& s = *st_;
    if (!s.found) {
        s.Find(d.engine());
        if (!s.found) return;
    }
    s.finger(d, seconds);
    // The finger moves on every call, but the decisions wait for nextThink, which starts at 0 so
    // that the first comes at once.
    if (s.strategy.heroOnly || seconds < s.nextThink) return;
    s.nextThink = seconds + kThinkEvery;
    s.Think(seconds);
}

SmartPlayer::Progress SmartPlayer::Unlocked(platform::HeadlessDriver& d) {
    // Simulate asks for the starting hero level before the first Play, so the lookup may have to
    // happen here.
    if (!st_->found) st_->Find(d.engine());
    Progress p;
    p.heroLevel = st_->HeroLevel();
    for (Friend* f : st_->partners) p.partners += f->isBorn ? 1 : 0;
    for (SkillControl* s : st_->skills) p.skills += s->skillInfor.isUnlock ? 1 : 0;
    return p;
}

DamageEstimate SmartPlayer::Damage() const {
    if (!st_->found) return {};
    return {st_->HeroDps(), st_->PartnerDps()};
}

// Hands over the entries and empties the list, so each purchase is reported once. They come sorted
// by kind and name, not by time, and all carry the minute given here.
std::vector<Purchase> SmartPlayer::TakePurchases(double minute) {
    std::vector<Purchase> out;
    for (auto& [key, p] : st_->pending) {
        p.minute = minute;
        out.push_back(p);
    }
    st_->pending.clear();
    return out;
}

int SmartPlayer::Rebirths() const {
    return st_->rebirths;
}

}  // namespace balance
