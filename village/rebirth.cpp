#include "village/rebirth.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/attribute.h"
#include "core/data_tables.h"
#include "core/keys.h"
#include "core/number_text.h"
#include "game/battle_port.h"
#include "game/signals.h"
#include "game/wallet.h"
#include "online/pomelo_manager.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "village/progress_common.h"

using platform::Engine;

namespace {

// The level at which the rebirth button unmasks.
constexpr int kRebirthLevel = 501;

// The gold factor without what only lasts a while (the timed gold buff's key and running
// boosts), so the best reward on record is one the player can earn again.
double LastingGoldFactor(const platform::Prefs& prefs) {
    double f = Attribute::attribute13 / Attribute::BoostFactor(13);
    if (prefs.HasKey(keys::kAttribute13_3)) {
        auto buff = Tools::TryParseDouble(prefs.GetString(keys::kAttribute13_3));
        if (buff && *buff > 0) f /= *buff;
    }
    return f;
}

int HeroLevelInStore() {
    auto j = nlohmann::json::parse(Engine::Current().prefs().GetString(keys::kHeroInfor), nullptr, false);
    if (!j.is_object() || !j.contains("lvNum") || !j["lvNum"].is_number()) return 0;
    return j["lvNum"].get<int>();
}

}  // namespace

void Rebirth::Bind(platform::RefTable& t) {
    t.Ref("zhuanShengPanel", zhuanShengPanel);
    t.Refs("zhuanShengText", zhuanShengText);
    t.Ref("zhuanShengAnim", zhuanShengAnim);
    t.Refs("skillMasks", skillMasks);
    t.Refs("otherRebirthMasks", otherRebirthMasks);
}

void Rebirth::Awake() {
    // The hero record is first read in the battle controller's start; listening from here on
    // hears that read too.
    game::signals().heroLevelled.Connect(node(), [this](int level) { ZhuanShengTest(level); });
}

void Rebirth::Start() {
    ZhuanShengTest(HeroLevelInStore());
}

void Rebirth::ZhuanShengTest(int heroLevel) {
    if (heroLevel < kRebirthLevel) return;
    MaskRebirthButtons(false);
}

void Rebirth::MaskRebirthButtons(bool masked) {
    if (!skillMasks.empty()) skillMasks.back()->SetActive(masked);
    for (platform::Node* mask : otherRebirthMasks) mask->SetActive(masked);
}

double Rebirth::GoldReward(int stage, double multiplier) {
    const int k = (std::max(stage, 600) - 600) / 10;
    return std::ceil(10 * std::pow(static_cast<double>(1.1f), k) * multiplier);
}

double Rebirth::StartingJuice(int restartStage, double multiplier) {
    const int r = restartStage;
    const double base = std::ceil((std::pow(static_cast<double>(1.045f), r - 1) + 10.0 * r) * 500);
    return std::max(1.0, base) * multiplier;
}

int Rebirth::RestartStage() const {
    auto& prefs = Engine::Current().prefs();
    int r = prefs.HasKey(keys::kAttribute16) ? prefs.GetInt(keys::kAttribute16) : 1;
    // Never above the highest stage reached: a rebirth is no shortcut past the player's own best.
    int highest = prefs.GetInt(keys::kMaxLevelNum, 1);
    if (auto* port = game::BattlePort::Current()) highest = std::max(highest, port->Level());
    return std::clamp(r, 1, std::max(highest, 1));
}

void Rebirth::ZhuanShengOpen() {
    auto& prefs = Engine::Current().prefs();
    auto* port = game::BattlePort::Current();
    const int stage = port ? port->Level() : prefs.GetInt(keys::kLevelNum, 1);
    reward = GoldReward(stage, Attribute::attribute13);
    progress::SetText(zhuanShengText, 0, progress::BigText(reward));
    const double lasting = GoldReward(stage, LastingGoldFactor(prefs));
    auto best = Tools::TryParseDouble(prefs.GetString(keys::kMaxResourNumm));
    if (!best || *best < lasting) prefs.SetString(keys::kMaxResourNumm, Tools::NumberText(lasting));
    restartStage = RestartStage();
    progress::SetText(zhuanShengText, 1, std::to_string(restartStage));
    zhuanShengPanel->SetActive(true);
    panelShown = true;
}

void Rebirth::ZhuanShengClose() {
    zhuanShengPanel->SetActive(false);
    panelShown = false;
}

void Rebirth::ZhuanShengButton() {
    // Only what the open panel showed is paid, once.
    if (!panelShown) return;
    panelShown = false;
    auto& prefs = Engine::Current().prefs();
    auto* port = game::BattlePort::Current();
    PomeloManager::Instance().Init();

    {
        // The hero, gold, stage, juice, partners and the count change together: a quit at any
        // moment keeps all of it or none.
        platform::Prefs::Transaction tx(prefs);
        nlohmann::ordered_json hero;
        const double d1 = port ? port->Formula(0, 1) : 1;
        hero["lvNum"] = 1;
        hero["damageNum"] = d1;
        hero["nextAddNum"] = (port ? port->Formula(0, 2) : d1) - d1;
        hero["needGold"] = port ? port->Formula(1, 1) : 0;
        prefs.SetString(keys::kHeroInfor, hero.dump());
        game::Wallet::Add(game::Currency::Gold, reward);
        prefs.SetInt(keys::kLevelNum, restartStage);
        game::Wallet::Set(game::Currency::Juice, StartingJuice(restartStage, Attribute::attribute12));
        prefs.SetInt(keys::kZhuanShengNum, prefs.GetInt(keys::kZhuanShengNum) + 1);
        // Greyed buttons are forgotten before the partners reset, which greys their unlock
        // buttons afresh.
        if (port) port->ClearGreyed();
        // The partners reset inside this commit (their records are deleted by their own
        // controllers); whatever record is left after them goes too.
        game::signals().rebirth.Emit();
        for (const auto& p : OrvaneData::LoadTable<OrvaneData::PartnerManager>("partner")->partnerArray)
            if (prefs.HasKey(keys::PartnerKey(p.partnerName)))
                prefs.DeleteKey(keys::PartnerKey(p.partnerName));
        tx.Commit();
    }

    MaskRebirthButtons(true);
    if (port) port->RestartAt(restartStage);
    game::signals().recordChanged.Emit();
    StartRoutine("ZhuangShengBegin", ZhuangShengBegin());
}

platform::Routine Rebirth::ZhuangShengBegin() {
    zhuanShengPanel->SetActive(false);
    // The village and the bottom panels belong to others: asked by name, skipped when not built.
    progress::CallHandler("GameManager.VillageClose", &node(), {}, "GameManager");
    progress::CallHandler("GameManager.HeroFriendPanelDown", &node(), {}, "GameManager");
    platform::NodeHandle anim = zhuanShengAnim->node().handle();
    zhuanShengAnim->node().SetActive(true);
    co_await platform::Wait(0.2);
    if (anim.alive()) zhuanShengAnim->SetTrigger("zhuanshen");
    co_await platform::Wait(2);
    co_await platform::Wait(3);
    if (platform::Node* n = anim.Get()) n->SetActive(false);
}
