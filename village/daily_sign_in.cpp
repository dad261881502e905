/*
 * Offers one tile of a seven-day calendar per new date, pays its reward when claimed, and counts
 * down the timed buffs that some claims start. Progress lives in the store as the number of
 * claimed tiles, the date of the last offer and the minutes left of each buff. QianDaoRead opens
 * the panel and revives unfinished buffs; QianDaoComfirm commits a claim and starts a new one.
 * Both check counting_ before they call StartBuff, so a buff does not get two countdowns.
 */
#include "village/daily_sign_in.h"

#include <string>

#include "core/attribute.h"
#include "core/keys.h"
#include "game/battle_port.h"
#include "game/drag_attack.h"
#include "game/game_clock.h"
#include "game/wallet.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace {

platform::Prefs& Store() {
    return platform::Engine::Current().prefs();
}

// The timed boost of tiles 2 to 5, each doubling one field of the stat sheet.
std::string BoostId(int tile) {
    return "signIn" + std::to_string(tile);
}

// Tile 1 is no stat boost and ApplyBuff handles it before asking here; 0 is the fallback for a
// tile without a field.
int BoostedField(int tile) {
    switch (tile) {
        case 2: return 1;   // hero tap damage
        case 3: return 7;   // partner damage
        case 4: return 12;  // juice gain
        case 5: return 13;  // rebirth gold
        default: return 0;
    }
}

bool IsBuffTile(int tile) {
    return tile >= 1 && tile <= 5;
}

}  // namespace

void DailySignIn::Bind(platform::RefTable& t) {
    t.Ref("qianDaoSys", qianDaoSys);
    t.Refs("qianDaoButtons", qianDaoButtons);
    t.Refs("qianDaoMask", qianDaoMask);
    t.Optional("claimFx", claimFx);
}

void DailySignIn::Start() {
    QianDaoRead();
}

void DailySignIn::MarkTile(int i, bool withMask) {
    auto k = static_cast<std::size_t>(i);
    if (k < qianDaoButtons.size() && qianDaoButtons[k]) qianDaoButtons[k]->color = platform::Color::White();
    if (withMask && k < qianDaoMask.size() && qianDaoMask[k]) qianDaoMask[k]->SetActive(true);
}

void DailySignIn::QianDaoRead() {
    auto& prefs = Store();
    // Without this key nothing below runs: no tile is offered and no buff is restored.
    if (!prefs.HasKey(keys::kTeacherOver2)) return;
    if (!prefs.HasKey(keys::kQianDaoNum)) {
        prefs.SetString(keys::kQianDaoTime, game::GameClock::TodayText());
        if (qianDaoSys) qianDaoSys->SetActive(true);
        prefs.SetInt(keys::kQianDaoNum, 0);
        MarkTile(0, false);
    } else if (prefs.HasKey(keys::kQianDaoTime)) {
        int n = prefs.GetInt(keys::kQianDaoNum, 0);
        // A clock moved back offers nothing; a clock moved forward offers one tile for each
        // calendar day the offer moves to, never a second one on the same date.
        bool newDay = !game::GameClock::MovedBack() &&
                      game::GameClock::DaysSince(prefs.GetString(keys::kQianDaoTime)) >= 1;
        // The count is also the index of the next tile: with n = 3, tiles 0 to 2 get their overlay
        // and tile 3 is offered. At n = 7 nothing is left to offer.
        if (n >= 0 && n <= kDays - 1 && newDay) {
            if (qianDaoSys) qianDaoSys->SetActive(true);
            for (int i = 0; i < n; ++i) MarkTile(i, true);
            MarkTile(n, false);
            // Stamped at the offer, not at the claim, so a second start on the same date offers
            // nothing. The count stays, so an unclaimed tile comes up again on the next new day.
            prefs.SetString(keys::kQianDaoTime, game::GameClock::TodayText());
        }
    }
    for (int d = 1; d <= 5; ++d) {
        if (counting_[static_cast<std::size_t>(d)]) continue;  // restored or claimed earlier in this start
        std::string key = keys::QianDaoKey(d);
        if (!prefs.HasKey(key)) continue;
        if (prefs.GetInt(key, 0) <= 0) continue;  // an ended buff leaves no trace
        StartBuff(d);
    }
}

void DailySignIn::QianDaoComfirm() {
    if (isQIanDao) return;
    auto& prefs = Store();
    int n = prefs.GetInt(keys::kQianDaoNum, 0);
    if (n >= 0 && n <= kDays - 1) {
        // The count and the reward are stored in one commit, so a quit cannot keep one without the
        // other.
        platform::Prefs::Transaction tx(prefs);
        prefs.SetInt(keys::kQianDaoNum, n + 1);
        if (n == 0) {
            game::Wallet::Add(game::Currency::Juice, kDayOneJuice);
        } else if (IsBuffTile(n)) {
            prefs.SetInt(keys::QianDaoKey(n), kBuffMinutes);
        } else {
            // The chance adds to what is already stored: 0.002 becomes 0.003.
            float chance = prefs.HasKey(keys::kAttribute21) ? prefs.GetFloat(keys::kAttribute21) : 0.0f;
            prefs.SetFloat(keys::kAttribute21, chance + kDaySevenKillChance);
        }
        tx.Commit();
        auto k = static_cast<std::size_t>(n);
        if (k < qianDaoMask.size() && qianDaoMask[k]) qianDaoMask[k]->SetActive(true);
        if (claimFx) claimFx->SetTrigger("levelUp");
        // Started after the commit because the countdown takes its minutes from the store. A loop
        // already running reads the fresh 1440 after its current wait.
        if (IsBuffTile(n) && !counting_[k]) StartBuff(n);
        if (n == kDays - 1) Attribute::AttributeRead();
        if (auto* battle = game::BattlePort::Current()) battle->Refresh();
    }
    // Runs even when no tile was left to claim, so the press still closes the panel.
    StartRoutine("QianDaoCancel", QianDaoCancel());
}

void DailySignIn::Close() {
    if (qianDaoSys) qianDaoSys->SetActive(false);
}

bool DailySignIn::BuffCounting(int tile) const {
    return IsBuffTile(tile) && counting_[static_cast<std::size_t>(tile)];
}

platform::Routine DailySignIn::QianDaoCancel() {
    isQIanDao = true;
    co_await platform::Wait(1);
    if (qianDaoSys) qianDaoSys->SetActive(false);
}

void DailySignIn::StartBuff(int tile) {
    counting_[static_cast<std::size_t>(tile)] = true;
    ApplyBuff(tile, true);
    StartRoutine("QianDaoTimeDown", QianDaoTimeDown(tile));
}

void DailySignIn::ApplyBuff(int tile, bool on) {
    if (tile == 1) {
        game::DragAttack::SetSource(game::DragAttack::kSignIn, on);
    } else if (on) {
        Attribute::StartBoost(BoostId(tile), {{BoostedField(tile), StatTerm::Op::Multiply, 2}});
    } else {
        Attribute::EndBoost(BoostId(tile));
    }
}

platform::Routine DailySignIn::QianDaoTimeDown(int qiandaonum) {
    if (!IsBuffTile(qiandaonum)) co_return;
    std::string key = keys::QianDaoKey(qiandaonum);
    int r = Store().GetInt(key, 0);
    while (r > 0) {
        // Minutes of play: game time, so time outside the game does not shorten a buff.
        co_await platform::Wait(60);
        // Read again after each wait, so minutes written meanwhile count. From 1440 this makes
        // 1440 waits of 60 seconds, 24 hours of play; a minute cut short by a quit is not taken
        // off.
        r = Store().GetInt(key, r) - 1;
        Store().SetInt(key, r);
    }
    ApplyBuff(qiandaonum, false);
    counting_[static_cast<std::size_t>(qiandaonum)] = false;
}
