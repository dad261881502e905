/*
 * Takes one skill from purchase through firing to cooldown. Start restores the saved record, or
 * builds one from the table, and resumes a saved cooldown. SkillClick switches the effect on and
 * starts the Active routine, which waits out the duration, ends the effect and hands over to
 * StartCoolDown; the CoolDown routine then counts down and frees the button. Juice comes from the
 * shared wallet, and effects reach the battle through Attribute boosts, the fruitIsFly switch and
 * the battle port. The record and the remaining cooldown are kept in prefs under separate keys.
 */
#include "companions/skill_control.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "companions/labels.h"
#include "companions/level_purchase.h"
#include "core/attribute.h"
#include "core/data_tables.h"
#include "core/keys.h"
#include "game/battle_port.h"
#include "game/signals.h"
#include "game/wallet.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/time.h"

using companions::Big;
using Tools::StatText;
using companions::LabelAt;
using companions::SetText;
using platform::Engine;

namespace {

// No effect grows past this, so a multiplied stat stays a finite number.
constexpr double kEffectCap = 1e100;
// Skill 2 strikes once per step of this length, so changing it changes the skill's total damage.
// The other skills use kActiveStep, which only paces the mask.
constexpr double kRapidHitStep = 0.05;
constexpr double kActiveStep = 0.1;

// StartBoost and EndBoost must be given the same text, for instance "skill4" for id 4, or the
// boost would not be ended.
std::string BoostId(int id) {
    return "skill" + std::to_string(id);
}

}  // namespace

SkillControl::~SkillControl() {
    // The coin switch is process-wide and must not outlive the skill that set it (the stat
    // sheet's boosts are cleared with the sheet).
    if (isActive && id == 3) fruitIsFly = false;
}

void SkillControl::Bind(platform::RefTable& t) {
    t.Ref("skillButton", skillButton);
    t.Ref("skillPanel", skillPanel);
    t.Field("id", id);
    t.Field("isHaveAnim", isHaveAnim);
    t.Optional("attackAnim", attackAnim);
    t.Optional("skillSound", skillSound);
}

// Grows geometrically: basicValue 10 and effectRation 1.5 give 22.5 at level 2. Zero times an
// overflowed power is NaN and becomes 1; that test must come before std::min, which would pass NaN
// through.
double SkillControl::EffectAt(int n) const {
    double e = skillInfor.basicValue * std::pow(static_cast<double>(skillInfor.effectRation), n);
    if (std::isnan(e)) return 1;
    return std::min(e, kEffectCap);
}

double SkillControl::UnlockPrice() const {
    return static_cast<double>(skillInfor.unlockCost) * static_cast<double>(Attribute::attribute5);
}

// Price of going from level n to n + 1. With unlockCost 100, upLevelRotation 1.5 and attribute5 at
// 1, level 2 to 3 costs 225. At n = 0 it equals UnlockPrice.
double SkillControl::LevelPrice(int n) const {
    return static_cast<double>(skillInfor.unlockCost) *
           std::pow(static_cast<double>(skillInfor.upLevelRotation), n) * static_cast<double>(Attribute::attribute5);
}

std::string SkillControl::CountdownText(float seconds) {
    // Fractions are cut off, so 125.9 shows two minutes and five seconds. The upper bound keeps
    // the conversion to int in range; negative and non-finite values show as zero.
    int s = std::isfinite(seconds) && seconds > 0 ? static_cast<int>(std::min(seconds, 3.6e6f)) : 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d：%02d", s / 60, s % 60);
    return buf;
}

// Uses the name inside the record, so skillInfor must be filled before a remainder is read or
// saved.
std::string SkillControl::CoolDownKey() const {
    return keys::SkillCoolDownKey(skillInfor.name, id);
}

// A stored 0 means ready: Start resumes a cooldown only from a value above zero.
void SkillControl::SaveRemainder(float seconds) {
    Engine::Current().prefs().SetFloat(CoolDownKey(), std::max(seconds, 0.0f));
}

void SkillControl::SaveRecord() {
    Engine::Current().prefs().SetString(keys::SkillKey(skillName), skillInfor.ToJson());
}

void SkillControl::Start() {
    unlockButton = skillPanel->Find("unlockButton");
    upLevelButton = skillPanel->Find("upSkillButton");
    unlockImage = unlockButton ? unlockButton->Get<platform::Image>() : nullptr;
    upLevelImage = upLevelButton ? upLevelButton->Get<platform::Image>() : nullptr;
    if (platform::Node* fx = skillPanel->Find("headImage/headImageEffect")) upLevelAnim = fx->Get<platform::Animator>();
    upSkillTexts = {LabelAt(skillPanel, "upSkillButton/skiiUpText"), LabelAt(skillPanel, "upSkillButton/attackAddText"),
                    LabelAt(skillPanel, "upSkillButton/skiiUpNeedGold/needGoldText")};
    // Entries 3 to 5 are the same labels as upSkillTexts. FillLabels writes them for one level and
    // Preview for the chosen number of levels, so Preview has to run last.
    SkillInforTexts = {LabelAt(skillPanel, "skillName"),
                       LabelAt(skillPanel, "lvText"),
                       LabelAt(skillPanel, "DMGText"),
                       upSkillTexts[0],
                       upSkillTexts[1],
                       upSkillTexts[2],
                       LabelAt(skillPanel, "unlockButton/skiiUpNeedGold/needGoldText")};

    skillManager = OrvaneData::LoadTable<OrvaneData::SkillManager>("Skill");
    if (platform::Node* t = skillButton->Find("timeText")) timeText = t->Get<platform::Text>();
    if (platform::Node* m = skillButton->Find("mask")) mask = m->Get<platform::Image>();
    button = skillButton->Get<platform::Button>();
    // The row is picked by its position in the array, not by its own id; at() throws when id lies
    // outside the table.
    const auto& row = skillManager->skillArray.at(static_cast<std::size_t>(id));
    skillName = row.name;

    auto& prefs = Engine::Current().prefs();
    std::optional<SkillInfor> rec;
    if (prefs.HasKey(keys::SkillKey(skillName))) {
        rec = SkillInfor::FromJson(prefs.GetString(keys::SkillKey(skillName)));
        if (!rec) platform::Log("unreadable skill record under ", skillName);
    }
    // A fresh record is not saved here. SkillUnlock writes it first, which is why Preview can
    // treat a missing key as nothing to show.
    skillInfor = rec ? *rec : SkillInfor::FromTableRow(row, id);
    if (timeText) timeText->node().SetActive(false);
    if (skillInfor.isUnlock) {
        skillButton->SetActive(true);
        if (platform::Node* panelMask = skillPanel->Find("mask")) panelMask->SetActive(false);
        // A cooldown left at quit resumes at what was saved, already shortened by the altar.
        float left = prefs.GetFloat(CoolDownKey(), 0);
        // Passing false keeps attribute6 from being applied twice: 60 seconds at a factor of 0.5
        // is saved as 30 and must resume at 30, not 15.
        if (std::isfinite(left) && left > 0) StartCoolDown(left, false);
    }
    if (skillInfor.isUnlock) {
        if (unlockButton) unlockButton->SetActive(false);
        if (upLevelButton) upLevelButton->SetActive(true);
    } else {
        if (unlockButton) unlockButton->SetActive(true);
        if (upLevelButton) upLevelButton->SetActive(false);
        skillButton->SetActive(false);
        if (auto* port = game::BattlePort::Current()) port->ButtonColorChange(unlockImage, UnlockPrice(), false);
    }
    FillLabels();
    if (skillInfor.isUnlock) Preview();
}

void SkillControl::FillLabels() {
    const int n = skillInfor.lvNum;
    std::string text = skillInfor.description;
    // Only the first {0} is replaced, and a description without one is shown unchanged.
    if (auto at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, StatText(EffectAt(n)));
    SetText(SkillInforTexts[0], skillInfor.name);
    SetText(SkillInforTexts[1], std::to_string(n));
    SetText(SkillInforTexts[2], text);
    SetText(SkillInforTexts[3], "Level+1");
    // Shows the gain, not the new value: 22.5 rising to 33.75 reads as a gain of 11.25. Once both
    // levels reach the cap the gain is 0.
    SetText(SkillInforTexts[4], "Effect+" + StatText(EffectAt(n + 1) - EffectAt(n)));
    SetText(SkillInforTexts[5], Big(LevelPrice(n)));
    SetText(SkillInforTexts[6], Big(UnlockPrice()));
}

void SkillControl::Update() {
    uplevelTestnum += platform::Time::deltaTime();
    if (uplevelTestnum <= 0.6f) return;
    uplevelTestnum = 0;
    const int n = game::Switches::upLevelNum;
    const double juice = game::Wallet::Balance(game::Currency::Juice);
    // Exact comparison works because fruitnum is a plain copy of the last balance seen. Labels are
    // redone only when the balance or the chosen level count has changed.
    if (n == upLevelNumControl && juice == fruitnum) return;
    if (skillInfor.isUnlock) {
        Preview();
        return;
    }
    if (juice < UnlockPrice())
        if (auto* port = game::BattlePort::Current()) port->ButtonColorChange(unlockImage, UnlockPrice(), false);
    upLevelNumControl = n;
    fruitnum = juice;
}

void SkillControl::Preview() {
    const int n = game::Switches::upLevelNum;
    const double juice = game::Wallet::Balance(game::Currency::Juice);
    // Remembered before the early return below, so Update does not call again until one of the two
    // changes.
    upLevelNumControl = n;
    fruitnum = juice;
    if (!Engine::Current().prefs().HasKey(keys::SkillKey(skillName))) return;
    const int lv = skillInfor.lvNum;
    LevelWalk w = WalkLevels(juice, lv, n, [this](int k) { return LevelPrice(k); });
    // When not even one level can be bought, the labels still show the next level and its price.
    if (w.levels == 0) {
        w = {1, LevelPrice(lv)};
        if (auto* port = game::BattlePort::Current()) port->ButtonColorChange(upLevelImage, w.total, false);
    }
    SetText(upSkillTexts[0], "Level+：" + std::to_string(w.levels));
    SetText(upSkillTexts[1], "Effect+" + StatText(EffectAt(lv + w.levels) - EffectAt(lv)));
    SetText(upSkillTexts[2], Big(w.total));
}

void SkillControl::SkillUnlock() {
    if (skillInfor.isUnlock) return;
    // The checks below short-circuit with Pay last, so no payment is tried once an earlier one
    // fails. Payment and record share one transaction, and a refusal returns before its commit.
    const double price = UnlockPrice();
    auto& prefs = Engine::Current().prefs();
    {
        platform::Prefs::Transaction tx(prefs);
        // A balance equal to the price is not enough.
        if (!HasJuiceKey() || !PayablePrice(price) ||
            !(game::Wallet::Balance(game::Currency::Juice) > price) ||
            !game::Wallet::Pay(game::Currency::Juice, price)) {
            game::Wallet::ReportShort(game::Currency::Juice);
            game::signals().offerRequested.Emit(17);
            return;
        }
        // Both fields must be set before SaveRecord, which writes skillInfor as it stands.
        skillInfor.lvNum = 1;
        skillInfor.isUnlock = true;
        SaveRecord();
        tx.Commit();
    }
    if (unlockButton) unlockButton->SetActive(false);
    if (upLevelButton) upLevelButton->SetActive(true);
    skillButton->SetActive(true);
    if (platform::Node* panelMask = skillPanel->Find("mask")) panelMask->SetActive(false);
    FillLabels();
    Preview();
}

void SkillControl::SkillUpLevelButton() {
    if (!skillInfor.isUnlock) return;
    int bought = BuyLevels(skillInfor.lvNum, game::Switches::upLevelNum, [this](int k) { return LevelPrice(k); },
                           upLevelImage, [&](int levels) {
                               // Works on a copy because skillInfor.lvNum is raised after
                               // BuyLevels returns; raising it here too would count the levels
                               // twice.
                               SkillInfor next = skillInfor;
                               next.lvNum += levels;
                               Engine::Current().prefs().SetString(keys::SkillKey(skillName), next.ToJson());
                           });
    skillInfor.lvNum += bought;
    FillLabels();
    Preview();
    if (bought > 0 && upLevelAnim) upLevelAnim->SetTrigger("levelUp");
}

void SkillControl::SkillClick() {
    if (!skillInfor.isUnlock || isActive) return;
    // The countdown label doubles as the cooldown flag: CoolDown shows it at the start and hides
    // it at the end, so hiding it elsewhere would let the skill fire early.
    if (timeText && timeText->node().activeSelf()) return;
    const double E = EffectAt(skillInfor.lvNum);
    double factor = 1;
    auto* port = game::BattlePort::Current();
    switch (id) {
        case 0:
            factor = 1;
            break;
        case 1:
            factor = E;
            Attribute::StartBoost(BoostId(id), {{1, StatTerm::Op::Multiply, E}});
            break;
        case 2:
            // Damage per hit is fixed at the press: hero damage 200 and E 1.5 make every hit 300.
            // The clamp turns an overflowed product into the largest finite double.
            factor = std::clamp((port ? port->HeroDamage() : 0) * E, 0.0, DBL_MAX);
            break;
        case 3:
            factor = E;
            fruitIsFly = true;
            // E is a percentage here, so 150 is passed on as 1.5.
            if (port) port->SetFruitFlyFactor(E / 100);
            break;
        case 4:
            factor = E;
            Attribute::StartBoost(BoostId(id), {{7, StatTerm::Op::Multiply, E}, {10, StatTerm::Op::Add, 1}});
            break;
        default:
            // An id without an effect turns its button off and leaves before isActive is set, so
            // no routine or cooldown starts.
            if (button) button->interactable = false;
            return;
    }
    if (port && (id == 1 || id == 4)) port->Refresh();
    if (button) button->interactable = false;
    isActive = true;
    skipCoolDown_ = false;
    // Saved now, so a quit while the skill is active does not find it ready at the next start.
    SaveRemainder(skillInfor.coolDownTime * Attribute::attribute6);
    if (skillSound && game::Switches::soundEffctPlay) skillSound->Play();
    StartRoutine("Active", Active(id, factor));
}

platform::Routine SkillControl::Active(int skillId, double factor) {
    // A zero becomes 1, so skill 2 still hits for 1 when the hero's damage is 0 at the press.
    if (factor == 0) factor = 1;
    factor_ = factor;
    if (isHaveAnim && attackAnim) {
        attackAnim->SetBool("skill", true);
        attackAnim->SetBool("attack", true);
    }
    if (skillId == 0 && attackAnim) attackAnim->SetTrigger("attack1");
    const double duration = skillInfor.duration;
    // A duration of 5 gives skill 2 its 100 hits and the others 50 mask steps. A partial step
    // rounds up, and the small subtraction below stops rounding noise from adding an extra one.
    const double step = skillId == 2 ? kRapidHitStep : kActiveStep;
    // Counted in whole steps, so the number of hits does not drift with rounding.
    const int steps = duration > 0 ? static_cast<int>(std::ceil(duration / step - 1e-6)) : 0;
    if (mask) mask->fillAmount = duration > 0 ? 1.0f : 0.0f;
    for (int k = 1; k <= steps; ++k) {
        co_await platform::Wait(static_cast<float>(step));
        // The port is fetched again after each wait instead of being held across it; a step
        // without one deals no hit.
        if (skillId == 2)
            if (auto* port = game::BattlePort::Current()) port->Hit(factor, true);
        double left = std::max(duration - k * step, 0.0);
        if (mask) mask->fillAmount = static_cast<float>(left / duration);
    }
    // The big hit lands once, after the duration has run out, with the hero damage and level of
    // that moment, not those of the press.
    if (skillId == 0)
        if (auto* port = game::BattlePort::Current())
            port->Hit(std::clamp(port->HeroDamage() * EffectAt(skillInfor.lvNum), 0.0, DBL_MAX), true);
    // Must come before the cooldown starts: while isActive is set, SkillAllCoolDown would only
    // mark a skip and not shorten the running countdown.
    EndEffect();
    StartCoolDown(skillInfor.coolDownTime, true);
}

// Undoes what SkillClick switched on, so a new lasting effect there needs its counterpart here.
// Ids 0 and 2 leave nothing to undo.
void SkillControl::EndEffect() {
    isActive = false;
    switch (id) {
        case 1:
        case 4:
            Attribute::EndBoost(BoostId(id));
            if (auto* port = game::BattlePort::Current()) port->Refresh();
            break;
        case 3:
            fruitIsFly = false;
            break;
        default:
            break;
    }
    if (isHaveAnim && attackAnim) {
        attackAnim->SetBool("attack", false);
        attackAnim->SetBool("skill", false);
    }
}

void SkillControl::StartCoolDown(float seconds, bool applyFactor) {
    if (skipCoolDown_) {
        // The cooldown offer was taken while the skill was active.
        skipCoolDown_ = false;
        SaveRemainder(0);
        if (mask) mask->fillAmount = 1;
        if (button) button->interactable = true;
        return;
    }
    if (button) button->interactable = false;
    StartRoutine("CoolDown", CoolDown(seconds, applyFactor));
}

platform::Routine SkillControl::CoolDown(float seconds, bool applyFactor) {
    if (timeText) timeText->node().SetActive(true);
    // A fresh 30 seconds at attribute6 0.8 starts from 24; a resumed value is used as it is. A
    // non-finite result counts as 0 and ends the cooldown at once.
    float start = applyFactor ? seconds * Attribute::attribute6 : seconds;
    coolTime = std::isfinite(start) ? std::max(start, 0.0f) : 0.0f;
    const float total = coolTime;
    if (timeText) timeText->text = CountdownText(coolTime);
    if (mask) mask->fillAmount = 0;
    SaveRemainder(coolTime);
    while (coolTime > 0) {
        co_await platform::Wait(1);
        // coolTime is a member so that SkillAllCoolDown can zero it; the loop then ends after the
        // current wait. It may drop below zero, 2.5 running 1.5, 0.5, -0.5, which the text, mask
        // and save all clamp.
        coolTime -= 1;
        if (timeText) timeText->text = CountdownText(coolTime);
        if (mask) mask->fillAmount = total > 0 ? std::clamp((total - coolTime) / total, 0.0f, 1.0f) : 1.0f;
        // Saved after every wait, so a restart goes on from the last value. Time spent out of the
        // game does not shorten it.
        SaveRemainder(coolTime);
    }
    coolTime = 0;
    if (mask) mask->fillAmount = 1;
    if (timeText) timeText->node().SetActive(false);
    if (button) button->interactable = true;
    SaveRemainder(0);
}

void SkillControl::SkillAllCoolDown() {
    if (isActive) {
        skipCoolDown_ = true;
        // Replaces the full cooldown that SkillClick saved at the press, so a quit before the
        // effect ends does not bring it back.
        SaveRemainder(0);
        return;
    }
    coolTime = 0;
}
