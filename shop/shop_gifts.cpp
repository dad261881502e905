// The shop's timed gifts: limited offers, the 30-day card's daily award, the off-line award, the
// free gift and the new-hand gift.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/attribute.h"
#include "core/double2unit.h"
#include "core/keys.h"
#include "core/number_text.h"
#include "game/battle_port.h"
#include "game/drag_attack.h"
#include "game/game_clock.h"
#include "game/wallet.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "shop/shop_control.h"
#include "shop/shop_ui.h"

namespace {

using game::Currency;
using game::Wallet;
using namespace shop_ui;

// Offer ids map to list positions by subtracting this one: offer 17 uses entry 0 of the buttons,
// sprites and name sprites, and offer 20 uses entry 3. Changing it shifts all three lists.
constexpr int kFirstOffer = 17;
constexpr int kLastOffer = 20;
// Offer 20 is never raised: it reads the hero's percent critical chance as a fraction.
constexpr int kLastRaisedOffer = 19;
constexpr int kOffer19Takes = 5;
constexpr double kOfflineMinimumMinutes = 10;
// Caps only the minutes that are paid. The full absence is still stored and shown to the player.
constexpr double kOfflineCountedMinutes = 480;
constexpr float kFreeGiftMinutes = 60;

platform::Node* OfferButton(const std::vector<platform::Node*>& buttons, int id) {
    // An id below 17 wraps to a huge index here, so the id test on the next line must stay. The
    // result is null for an id with no button, which SetActive ignores.
    auto i = static_cast<std::size_t>(id - kFirstOffer);
    return id >= kFirstOffer && i < buttons.size() ? buttons[i] : nullptr;
}

bool CardRunning(const platform::Prefs& p, const std::string& cardName) {
    const std::string key = keys::ShopTimeKey(cardName);
    // A missing key and a stored value of exactly 2 both count as not running.
    return p.HasKey(key) && p.GetFloat(key) > 2;
}

}  // namespace

// Limited offers.

void ShopControl::LimiteTimeGiftClick(int id) {
    auto& p = Store();
    if (!p.HasKey(keys::kTeacherOver3) || id < kFirstOffer || id > kLastRaisedOffer) return;
    const std::string cold = keys::LimiteColdTimeKey(id);
    // Counted in days from the stored date: an offer raised on the 1st is refused on the 2nd and
    // 3rd and can be raised again on the 4th.
    if (p.HasKey(cold) && game::GameClock::DaysSince(p.GetString(cold)) < 3) return;
    if (game::GameClock::MovedBack()) return;  // a clock moved back does not end a cool-down
    p.SetInt(keys::LimiteChooseNumKey(id), id);
    p.SetString(cold, game::GameClock::TodayText());
    p.SetString(keys::ShowLimiteButtonTimeKey(id), game::GameClock::NowText());
    p.DeleteKey(keys::OfferTakenKey(id));  // a new raise is a new offer
    SetActive(OfferButton(limiteButtons, id), true);
    SetActive(limiteControlButton, true);
    // The panel opens by itself only the first time an offer is raised. Later raises just show its
    // button, because this key is not removed here.
    if (!p.HasKey(keys::BylKey(id))) {
        LimiteAwardOpen(id);
        p.SetInt(keys::BylKey(id), 1);
    }
}

void ShopControl::LimiteAwardTest() {
    auto& p = Store();
    bool any = false;
    for (int id = kFirstOffer; id <= kLastOffer; ++id) {
        const std::string shown = keys::ShowLimiteButtonTimeKey(id);
        const std::string chosen = keys::LimiteChooseNumKey(id);
        if (!p.HasKey(shown) || !p.HasKey(chosen) || p.GetInt(chosen) < 11) continue;
        if (game::GameClock::SecondsSince(p.GetString(shown), 86400) < 86400) continue;
        bool hidden = (id == 20 && p.HasKey(keys::kShop20)) ||
                      (id == 19 && p.GetInt(keys::kShop19, 0) >= kOffer19Takes) ||
                      ((id == 17 || id == 18) && p.HasKey(keys::OfferTakenKey(id)));
        SetActive(OfferButton(limiteButtons, id), !hidden);
        // One visible offer is enough to show the control button. When none is visible the button
        // is left as it was, not hidden.
        any = any || !hidden;
    }
    if (any) SetActive(limiteControlButton, true);
}

void ShopControl::LimiteAwardOpen(int id) {
    if (!Store().HasKey(keys::kTeacherOver) || id < kFirstOffer || id > kLastOffer || !limiteAward) return;
    const OrvaneData::Shop* rec = Record(id);
    if (!rec) return;
    NumGet();
    platform::Node* bg = limiteAward->Find("bg");
    SetLabel(bg, "limiteInstruct", Description(*rec, true));
    SetLabel(bg, "price", Tools::NumberText(rec->price));
    // The reward request reads the offer's id from the icon's name.
    if (platform::Node* icon = bg ? bg->Find(iconName) : nullptr) {
        icon->SetName(std::to_string(id));
        // The icon is looked up by its current name, which the line above has just changed.
        // Without keeping the new name, the next opening would search for the old one and not find
        // the icon.
        iconName = icon->name();
    }
    // LimiteAwardClick accepts only this id, so it has to be set before the panel is shown.
    limiteChooseNum = rec->id;
    auto i = static_cast<std::size_t>(id - kFirstOffer);
    // With too few sprites the image keeps what it showed before. The index cannot be negative,
    // since ids below 17 were turned away at the top.
    if (limiteIcon && i < limitSprites.size()) limiteIcon->sprite = limitSprites[i];
    if (limiteNameImage && i < limitNameSprites.size()) limiteNameImage->sprite = limitNameSprites[i];
    limiteAward->SetActive(true);
}

bool ShopControl::LimiteAwardClick(int id) {
    // Only the offer the open panel shows, and only while it may be taken.
    if (!limiteAward || !limiteAward->activeSelf() || id != limiteChooseNum) return false;
    auto& p = Store();
    // Checked before anything is written, so a sixth take of offer 19 changes neither the factor
    // nor the count.
    if (id == 19 && p.GetInt(keys::kShop19, 0) >= kOffer19Takes) return false;
    if (id < kFirstOffer || id > kLastRaisedOffer) return false;
    platform::Prefs::Transaction tx(p);
    NumGet();
    switch (id) {
        case 17:
            // The field names do not match the currencies: juice is paid from addgoldnum and gold
            // from addresourcenum. The daily award's label pairs them the same way.
            Wallet::Add(Currency::Juice, addgoldnum);
            p.SetInt(keys::OfferTakenKey(id), 1);
            break;
        case 18:
            Wallet::Add(Currency::Gold, addresourcenum);
            p.SetInt(keys::OfferTakenKey(id), 1);
            break;
        case 19: {
            // A missing key means the first take and gives 0.9, and unreadable text counts as 1
            // and also gives 0.9. Subtracting tenths in binary drifts, for example 0.8 - 0.1 gives
            // 0.7000000000000001, which the rounding below brings back to 0.7.
            double v = p.HasKey(keys::kShopFruitHp)
                           ? Tools::TryParseDouble(p.GetString(keys::kShopFruitHp)).value_or(1) - 0.1
                           : 0.9;
            // Tenths, so five takes land on the floor exactly.
            v = std::max(std::round(v * 10) / 10, kFruitHpFloor);
            p.SetString(keys::kShopFruitHp, Tools::NumberText(v));
            p.SetInt(keys::kShop19, p.GetInt(keys::kShop19, 0) + 1);
            break;
        }
        // Not reached with the present ids, because the range test above lets through only 17 to
        // 19. Raising kLastRaisedOffer needs a new case here.
        default: return false;
    }
    Attribute::AttributeRead();
    limiteAward->SetActive(false);
    SetActive(OfferButton(limiteButtons, id), false);
    SetActive(buySuccess, true);
    Celebrate();
    if (auto* port = game::BattlePort::Current()) port->Refresh();
    tx.Commit();
    return true;
}

void ShopControl::LimiteButtonPanelControl() {
    // isMove is true while the panel rests and false while it slides, so a press during a slide is
    // ignored and two slides never fight over the position.
    if (!isMove || !limiteButtonPanel) return;
    StartRoutine("LimiteButtonSlide", LimiteButtonSlide());
}

platform::Routine ShopControl::LimiteButtonSlide() {
    isMove = false;
    const platform::Vec2 target = isOut ? platform::Vec2{0, 0} : platform::Vec2{110, 0};
    SetActive(limiteControlButton2, !isOut);
    // The panel can be destroyed while the routine waits for a frame. Asking the handle again on
    // each pass ends the loop then, instead of using a dead pointer.
    auto handle = limiteButtonPanel->handle();
    while (platform::Node* panel = handle.Get()) {
        platform::Vec2& pos = panel->rect().anchoredPosition;
        float dx = target.x - pos.x, dy = target.y - pos.y;
        // Each step covers only a share of the remaining distance and may never land exactly, so
        // being within one unit counts as arrived.
        if (std::sqrt(dx * dx + dy * dy) <= 1) break;
        // At 60 frames a second t is about 0.17, so the first step of a 110 unit slide moves about
        // 18 units and later steps shrink. The clamp keeps a frame longer than 0.1 s from
        // overshooting the target.
        float t = std::clamp(static_cast<float>(platform::Time::deltaTime()) * 10, 0.0f, 1.0f);
        pos = {pos.x + dx * t, pos.y + dy * t};
        co_await platform::NextFrame();
    }
    // Flipped only after the slide, since the target and the second button are chosen from the old
    // value at the start.
    isOut = !isOut;
    isMove = true;
}

// The 30-day card's daily award.

void ShopControl::EverDayAward() {
    auto& p = Store();
    // An award shown and not collected (the game was closed meanwhile) is shown again, once.
    if (p.HasKey(keys::kEverDayAwardPending)) {
        ShowEverDayPanel();
        return;
    }
    if (!CardRunning(p, ItemName(16))) return;
    // Without kEverDayAward no award was ever taken and the first is due at once. After that the
    // stored date decides, and at least one day must have passed.
    const bool due = !p.HasKey(keys::kEverDayAward) ||
                     (p.HasKey(keys::kEverDayAwardTime) &&
                      game::GameClock::DaysSince(p.GetString(keys::kEverDayAwardTime)) >= 1);
    if (!due) return;
    {
        // The day is taken and its award kept in one commit.
        platform::Prefs::Transaction tx(p);
        p.SetString(keys::kEverDayAwardTime, game::GameClock::TodayText());
        p.SetInt(keys::kEverDayAwardPending, 1);
        if (!p.HasKey(keys::kEverDayAward)) p.SetInt(keys::kEverDayAward, 0);
        tx.Commit();
    }
    ShowEverDayPanel();
}

void ShopControl::ShowEverDayPanel() {
    // With no panel the pending mark stays stored, so a later EverDayAward call tries to show the
    // award again.
    if (!everdayAward) return;
    NumGet();
    everdayAward->SetActive(true);
    SetLabel(everdayAward, "bg/awardText",
             "(" + Unit(addgoldnum) + " juice)(" + Unit(addresourcenum) + " gold)(" + Unit(addstonenum) + " ore)");
}

void ShopControl::EveryDayConfirm() {
    // One award per day taken, paid once.
    auto& p = Store();
    // The open panel is the first guard against double payment: the first press hides it, so a
    // second one stops here.
    if (!everdayAward || !everdayAward->activeSelf()) return;
    everdayAward->SetActive(false);
    if (!p.HasKey(keys::kEverDayAwardPending)) return;
    platform::Prefs::Transaction tx(p);
    NumGet();
    AddPack(addgoldnum, addresourcenum, addstonenum);
    // Removed in the same commit as the payment, so the stored award and the stored balance change
    // together.
    p.DeleteKey(keys::kEverDayAwardPending);
    tx.Commit();
    Celebrate();
}

// The off-line award.

std::string ShopControl::AwayText(double minutes) {
    // Part minutes are dropped: 125.7 becomes "2 h 5 min" and 59.9 becomes "59 min".
    int whole = static_cast<int>(std::floor(minutes));
    std::string away = whole >= 60 ? std::to_string(whole / 60) + " h " + std::to_string(whole % 60) + " min"
                                   : std::to_string(whole) + " min";
    return "You were away " + away + ". At most 8 hours count.";
}

void ShopControl::MeasureOffline() {
    auto& p = Store();
    if (!p.HasKey(keys::kTeacherOver3)) return;
    // A measured award waits until it is collected; new fruits do not change it.
    if (p.HasKey(keys::kOfflineAwardPending)) return;
    // The first call only sets the starting point, as there is no earlier time to measure from.
    if (!p.HasKey(keys::kOutlineAwardTime)) {
        p.SetString(keys::kOutlineAwardTime, game::GameClock::NowText());
        return;
    }
    if (game::GameClock::MovedBack()) return;  // a clock moved back grants nothing
    double minutes = game::GameClock::SecondsSince(p.GetString(keys::kOutlineAwardTime), 1e12) / 60;
    // The start time is left alone here, so short spells add up: 6 minutes now and 6 more by the
    // next call are measured as 12.
    if (minutes < kOfflineMinimumMinutes) return;
    // Must come before attribute15 is used in the product below.
    Attribute::AttributeRead();
    const int level = p.GetInt(keys::kLevelNum, 1);
    // At level 1 with attribute15 at 1, an absence of 600 minutes pays 480 x 1.04 x 4, about 1997
    // juice. Each further level multiplies the award by 1.04.
    const double award = std::min(minutes, kOfflineCountedMinutes) *
                         std::pow(static_cast<double>(1.04f), level) * 4 * Attribute::attribute15;
    platform::Prefs::Transaction tx(p);
    // Moved forward together with saving the award, so the same minutes are not counted twice.
    p.SetString(keys::kOutlineAwardTime, game::GameClock::NowText());
    p.SetString(keys::kOfflineAwardPending, Tools::NumberText(award));
    p.SetString(keys::kOfflineAwardMinutes, Tools::NumberText(minutes));
    tx.Commit();
}

void ShopControl::OutLineAwardTest() {
    auto& p = Store();
    if (!p.HasKey(keys::kOfflineAwardPending) || !outLineAward) return;
    auto award = Tools::TryParseDouble(p.GetString(keys::kOfflineAwardPending));
    // An amount that cannot be read, is not finite or is not positive is discarded. Left in place,
    // its key would keep MeasureOffline from ever measuring again.
    if (!award || !std::isfinite(*award) || *award <= 0) {
        p.DeleteKey(keys::kOfflineAwardPending);
        return;
    }
    // OutlineClick pays from this field, not from the store, so the award can be collected only
    // after this method has loaded it.
    outLineNum = *award;
    double minutes = Tools::TryParseDouble(p.GetString(keys::kOfflineAwardMinutes)).value_or(0);
    const int level = p.GetInt(keys::kLevelNum, 1);
    platform::Node* bg = outLineAward->Find("bg");
    SetLabel(bg, "num", Unit(outLineNum));
    SetLabel(bg, "away", AwayText(minutes));
    char made[160];
    // Shows the counted minutes, so a 600 minute absence reads "480 min" here while the away label
    // says 10 h. snprintf cuts the text to fit the buffer.
    std::snprintf(made, sizeof made, "%d min x 4 juice x 1.04^%d (level) x %s (bell tower)",
                  static_cast<int>(std::min(minutes, kOfflineCountedMinutes)), level,
                  Tools::NumberText(std::round(Attribute::attribute15 * 100) / 100).c_str());
    SetLabel(bg, "madeOf", made);
    outLineAward->SetActive(true);
}

void ShopControl::OutlineClick(int i) {
    auto& p = Store();
    if (!p.HasKey(keys::kOfflineAwardPending) || outLineNum <= 0) return;
    platform::Prefs::Transaction tx(p);
    // Only choice 2 doubles the award; every other value pays it once.
    Wallet::Add(Currency::Juice, outLineNum * (i == 2 ? 2 : 1));
    p.DeleteKey(keys::kOfflineAwardPending);
    p.DeleteKey(keys::kOfflineAwardMinutes);
    // The player is here now: the next absence counts from the collect.
    p.SetString(keys::kOutlineAwardTime, game::GameClock::NowText());
    tx.Commit();
    outLineNum = 0;
    SetActive(outLineAward, false);
    Celebrate();
}

// The free gift.

void ShopControl::FreeGiftTest() {
    auto& p = Store();
    // kFreeGiftTime doubles as the mark that the gift was taken. It stays stored at 0 after the
    // countdown, so the button does not come back.
    if (!game::DragAttack::IsOn() && p.HasKey(keys::kTeacherOver3) && !p.HasKey(keys::kFreeGiftTime)) {
        SetActive(freeGiftButton, true);
        return;
    }
    SetActive(freeGiftButton, false);
    // While item 4 has its own time key, the gift's countdown stops and its buff icon is hidden.
    // The minutes left remain stored.
    if (p.HasKey(keys::ShopTimeKey(ItemName(4)))) {
        StopRoutine("FreeTimeDown");
        if (buffs.size() > 5) buffs[5]->SetActive(false);
    } else if (p.HasKey(keys::kFreeGiftTime) && p.GetInt(keys::kFreeGiftTime) >= 1) {
        // An earlier countdown is stopped first, because two running at once would take off two
        // minutes for each one that passes.
        StopRoutine("FreeTimeDown");
        StartRoutine("FreeTimeDown", FreeTimeDown());
    }
}

void ShopControl::FreeGiftGet() {
    auto& p = Store();
    if (p.HasKey(keys::kFreeGiftTime)) return;  // once
    SetActive(freeGiftButton, false);
    // Stored before the routine starts, since FreeTimeDown reads its length from this key.
    p.SetInt(keys::kFreeGiftTime, static_cast<int>(kFreeGiftMinutes));
    Celebrate();
    StopRoutine("FreeTimeDown");
    StartRoutine("FreeTimeDown", FreeTimeDown());
}

platform::Routine ShopControl::FreeTimeDown() {
    auto& p = Store();
    int t = p.GetInt(keys::kFreeGiftTime, 0);
    game::DragAttack::SetSource(game::DragAttack::kFreeGift, true);
    ShowBuff(5, static_cast<float>(t), kFreeGiftMinutes);
    while (t > 0) {
        co_await platform::Wait(60);
        t -= 1;
        // Saved after every full minute, so a restarted countdown resumes from the last whole
        // minute and a minute cut short begins again.
        p.SetInt(keys::kFreeGiftTime, t);
        ShowBuff(5, static_cast<float>(t), kFreeGiftMinutes);
    }
}

// The new-hand gift.

void ShopControl::NewHandGiftTest() {
    if (Store().HasKey(keys::kNewHand)) SetActive(newHandButton, false);
}

void ShopControl::NewHandOpen() {
    SetActive(newHandAward, true);
}

bool ShopControl::NewHandClick(int id) {
    auto& p = Store();
    if (p.HasKey(keys::kNewHand)) return false;
    // The purchase and the mark that the gift is used share one transaction, so the mark is
    // committed along with what ShopBuy stores.
    platform::Prefs::Transaction tx(p);
    ShopBuy(id);
    p.SetInt(keys::kNewHand, 1);
    tx.Commit();
    SetActive(newHandAward, false);
    SetActive(newHandButton, false);
    if (auto* port = game::BattlePort::Current()) port->Refresh();
    return true;
}
