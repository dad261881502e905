/*
 * Runs the smithy screen: gold raises the smithy's level, each level unlocks the next equipment
 * piece, and ore then upgrades the unlocked pieces. SmithyOpen reloads the piece list from the
 * store and draws it. Both upgrade handlers go through UpLevelPiece inside a transaction of their
 * own, then have the stats read again and the battle refreshed. A piece's position in the list is
 * also its table row, its screen node and its stat key, so the order must not shift.
 */
#include "village/smithy_control.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/attribute.h"
#include "core/number_text.h"
#include "core/saved_value.h"
#include "game/battle_port.h"
#include "game/signals.h"
#include "game/wallet.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "village/progress_common.h"

using platform::Engine;

namespace {

constexpr int kGoldOffer = 18;
// The least a cost, mission-time or fruit hit-point factor may fall to, whatever the pieces
// multiply together: a price of 0 or a fruit of no hit points breaks the game.
constexpr double kFactorFloor = 0.05;

void Show(platform::Node* n, bool on) {
    if (n) n->SetActive(on);
}

// Only the first {0} is filled; a text without one comes back unchanged.
std::string Describe(const std::string& instruction, double bonus) {
    std::string out = instruction;
    if (auto at = out.find("{0}"); at != std::string::npos) out.replace(at, 3, Tools::NumberText(bonus));
    return out;
}

}  // namespace

// The list sits under a named member of an object, the shape FromJson checks for before it reads a
// piece.
std::string SmithyArray::ToJson() const {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& s : smithyList) {
        nlohmann::ordered_json j;
        j["name"] = s.name;
        j["lv"] = s.lv;
        j["bonusValue"] = s.bonusValue;
        j["equipDescript"] = s.equipDescript;
        j["needGold"] = s.needGold;
        list.push_back(std::move(j));
    }
    nlohmann::ordered_json doc;
    doc[keys::kEquipmentListMember] = std::move(list);
    return doc.dump();
}

SmithyArray SmithyArray::FromJson(const std::string& text) {
    SmithyArray out;
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object() || !doc.contains(keys::kEquipmentListMember) ||
        !doc[keys::kEquipmentListMember].is_array()) {
        platform::Log("smithy: the saved equipment is unreadable; starting from the table");
        return out;
    }
    for (const auto& j : doc[keys::kEquipmentListMember]) {
        SmithyInfor s;
        try {
            s.name = j.at("name").get<std::string>();
            s.lv = j.at("lv").get<int>();
            s.bonusValue = j.at("bonusValue").get<double>();
            s.equipDescript = j.at("equipDescript").get<std::string>();
            s.needGold = j.at("needGold").get<double>();
        } catch (const nlohmann::json::exception&) {
            // A piece that cannot be read, and every one after it, start again from the table.
            platform::Log("smithy: saved equipment ", out.smithyList.size(), " unreadable");
            // Skipping just the bad entry would move later pieces into the wrong slots. If entry 2
            // of 6 is bad, entries 0 and 1 are kept and LoadList rebuilds 2 to 5 at level 0.
            break;
        }
        out.smithyList.push_back(std::move(s));
    }
    return out;
}

void SmithyControl::Bind(platform::RefTable& t) {
    t.Ref("smithyPanel", smithyPanel);
    t.Refs("smithText", smithText);
    t.Refs("equipments", equipments);
    if (const auto* s = t.RawField("equitmentSprits"); s && s->is_array())
        for (const auto& v : *s) equitmentSprits.push_back(v.get<std::string>());
}

void SmithyControl::Awake() {
    // The floors do not depend on the store, so the argument goes unused. A factor of 0.04 is
    // raised to 0.05, while 0.9 passes unchanged.
    Attribute::SetSource("smithyFloors", [](const platform::Prefs&) {
        std::vector<StatTerm> floors;
        for (int field : {4, 5, 11, 14, 19}) floors.push_back({field, StatTerm::Op::AtLeast, kFactorFloor});
        return floors;
    });
    // The counters on the screen follow the balances, whoever changes them.
    game::signals().balanceChanged.Connect(node(), [this](game::Currency c, double) {
        // Juice is not shown on this screen, so its changes need no redraw.
        if (c != game::Currency::Juice) ShowBalances();
    });
}

void SmithyControl::Start() {
    smithyManager = OrvaneData::LoadTable<OrvaneData::SmithyManager>("Smithy");
}

// The smaller of table and scene, so an index below it is valid in both. It is 0 until Start has
// loaded the table, which keeps the handlers from reading rows before then.
int SmithyControl::Rows() const {
    if (!smithyManager) return 0;
    return static_cast<int>(std::min(smithyManager->smithyArray.size(), equipments.size()));
}

// The level is the number of unlocked pieces: at 3, slots 0 to 2 are open and slot 3 is next. The
// cap keeps a stored level above the row count from indexing past the table.
int SmithyControl::SmithyLevel() const {
    return std::min(saved::ReadWhole(Engine::Current().prefs(), keys::kSmithyLevelNum).Or(0), Rows());
}

platform::Node* SmithyControl::SlotChild(int slot, const char* path) const {
    if (slot < 0 || slot >= static_cast<int>(equipments.size())) return nullptr;
    return equipments[static_cast<std::size_t>(slot)]->Find(path);
}

double SmithyControl::CaculateTypeCount(const OrvaneData::Smithy& row, int level) {
    double v = 0;
    if (row.calculateType == 2) {
        v = std::pow(static_cast<double>(row.bonusValue), level);
    } else {
        // The linear rule works in 32-bit floats.
        v = static_cast<double>(static_cast<float>(level) * row.bonusValue);
    }
    return progress::RoundTwoPlacesHalfEven(v);
}

// Despite the name, this price is paid in ore. With cost 100 and costRate 1.5, level 0 asks 100
// and level 2 asks 225; the level is the one the piece has now, not the one being bought.
double SmithyControl::NeedGold(const OrvaneData::Smithy& row, int level) {
    return std::pow(static_cast<double>(row.costRate), level) * static_cast<double>(row.cost);
}

SmithyInfor SmithyControl::FreshRecord(int slot) const {
    const auto& row = smithyManager->smithyArray[static_cast<std::size_t>(slot)];
    SmithyInfor s;
    s.name = row.name;
    s.lv = 0;
    s.bonusValue = CaculateTypeCount(row, 0);
    s.equipDescript = Describe(row.instruction, s.bonusValue);
    // Equals NeedGold at level 0, where the power is 1.
    s.needGold = row.cost;
    return s;
}

void SmithyControl::LoadList() {
    auto& prefs = Engine::Current().prefs();
    smithyArray.smithyList.clear();
    if (prefs.HasKey(keys::kEquiptArray))
        smithyArray = SmithyArray::FromJson(prefs.GetString(keys::kEquiptArray));
    auto& list = smithyArray.smithyList;
    // After this and the loop below, the list has exactly Rows() records, which the loops over
    // slots rely on. Saved records are taken as they are: bonus, text and price follow a changed
    // table only once the piece gains a level.
    if (static_cast<int>(list.size()) > Rows()) list.resize(static_cast<std::size_t>(Rows()));
    // A list saved when the table was shorter gets the new pieces at level 0.
    while (static_cast<int>(list.size()) < Rows()) list.push_back(FreshRecord(static_cast<int>(list.size())));
}

void SmithyControl::Recompute(int slot) {
    const auto& row = smithyManager->smithyArray[static_cast<std::size_t>(slot)];
    SmithyInfor& s = smithyArray.smithyList[static_cast<std::size_t>(slot)];
    // The bonus comes first because the description quotes it.
    s.bonusValue = CaculateTypeCount(row, s.lv);
    s.equipDescript = Describe(row.instruction, s.bonusValue);
    s.needGold = NeedGold(row, s.lv);
}

// Needs a list of Rows() records, and an entry in kSlotKeys for each table row in use.
void SmithyControl::WriteKeys(platform::Prefs& prefs) const {
    // Only a piece that is on writes its stat: a locked one would put 0 in a factor.
    for (int k = 0; k < Rows(); ++k) {
        const SmithyInfor& s = smithyArray.smithyList[static_cast<std::size_t>(k)];
        if (s.lv >= 1)
            prefs.SetString(kSlotKeys[static_cast<std::size_t>(k)], Tools::NumberText(s.bonusValue));
    }
}

void SmithyControl::ShowBalances() {
    progress::SetText(smithText, 0, progress::BigText(game::Wallet::Balance(game::Currency::Gold)));
    progress::SetText(smithText, 1, progress::BigText(game::Wallet::Balance(game::Currency::Ore)));
}

void SmithyControl::ShowPiece(int slot) {
    const SmithyInfor& s = smithyArray.smithyList[static_cast<std::size_t>(slot)];
    const auto& row = smithyManager->smithyArray[static_cast<std::size_t>(slot)];
    auto label = [&](const char* path, std::string text) {
        if (platform::Node* n = SlotChild(slot, path))
            progress::SetText(n->Get<platform::Text>(), std::move(text));
    };
    label("equiplevel", "LV." + std::to_string(s.lv));
    label("equipDescript", s.equipDescript);
    label("upButton/needGoldText", progress::BigText(s.needGold));
    // A piece at its top shows MAX in its button's place from the moment it is shown, not a
    // price for a level that does not exist.
    const bool top = s.lv >= 1 && s.lv >= row.maxLevel;
    // With a maxLevel of 50, level 49 still shows its price and level 50 shows MAX. The test for
    // level 1 keeps a locked piece from showing MAX even if its maxLevel is 0.
    Show(SlotChild(slot, "maxlevel"), top);
    Show(SlotChild(slot, "upButton"), !top);
}

void SmithyControl::SmithyOpen() {
    const int level = SmithyLevel();
    progress::SetText(smithText, 2, std::to_string(level));
    progress::SetText(
        smithText, 3,
        level < Rows()
            ? progress::BigText(smithyManager->smithyArray[static_cast<std::size_t>(level)].upgradeCost)
            : "MAX!");
    // Covers the nodes beyond the table's rows too: the level is capped at Rows(), so a node
    // without a row stays masked.
    for (int k = 0; k < static_cast<int>(equipments.size()); ++k) Show(SlotChild(k, "mask"), k >= level);
    for (int k = 0; k < Rows(); ++k) {
        if (platform::Node* n = SlotChild(k, "equipIcon"))
            if (auto* img = n->Get<platform::Image>();
                img && static_cast<std::size_t>(k) < equitmentSprits.size())
                img->sprite = equitmentSprits[static_cast<std::size_t>(k)];
        if (platform::Node* n = SlotChild(k, "equipNameText"))
            progress::SetText(n->Get<platform::Text>(),
                              smithyManager->smithyArray[static_cast<std::size_t>(k)].name);
    }
    // Must come before ShowPiece, which reads the list by slot.
    LoadList();
    for (int k = 0; k < Rows(); ++k) ShowPiece(k);
    ShowBalances();
    smithyPanel->SetActive(true);
}

void SmithyControl::SmithyPanelClose() {
    smithyPanel->SetActive(false);
}

void SmithyControl::equipmentUpLevel(int slot) {
    // A locked piece's button does nothing: its level 1 comes with the smithy's level.
    if (slot < 0 || slot >= SmithyLevel()) return;
    auto& prefs = Engine::Current().prefs();
    platform::Prefs::Transaction tx(prefs);
    UpLevelPiece(slot);
    tx.Commit();
    // The stats are read after the commit, so they see the new stat keys, and the battle is
    // refreshed after the stats.
    Attribute::AttributeRead();
    if (auto* port = game::BattlePort::Current()) port->Refresh();
}

// Payment, list and stat keys are written separately here, so the caller must hold the transaction
// that joins them. The slot must be below Rows().
void SmithyControl::UpLevelPiece(int slot) {
    auto& prefs = Engine::Current().prefs();
    // The list is still empty if the screen has not been opened, so it is loaded on demand.
    if (static_cast<int>(smithyArray.smithyList.size()) != Rows()) LoadList();
    SmithyInfor& s = smithyArray.smithyList[static_cast<std::size_t>(slot)];
    const auto& row = smithyManager->smithyArray[static_cast<std::size_t>(slot)];
    bool changed = false;
    // Level 1 costs no ore; it comes with the smithy level paid in gold.
    if (s.lv < 1) {
        s.lv = 1;
        changed = true;
    } else if (!game::Wallet::CanPay(game::Currency::Ore, s.needGold)) {
        game::Wallet::ReportShort(game::Currency::Ore);
    } else if (s.lv >= row.maxLevel) {
        Show(SlotChild(slot, "maxlevel"), true);
    } else if (game::Wallet::Pay(game::Currency::Ore, s.needGold)) {
        s.lv += 1;
        changed = true;
    }
    if (changed) {
        Recompute(slot);
        ShowPiece(slot);
        prefs.SetString(keys::kEquiptArray, smithyArray.ToJson());
    }
    // Runs even when nothing changed, writing the keys of the unlocked pieces again from the list.
    WriteKeys(prefs);
}

void SmithyControl::SmithyPanleUpLevel() {
    auto& prefs = Engine::Current().prefs();
    const int level = SmithyLevel();
    if (level >= Rows() || !prefs.HasKey(keys::kResourceNum)) return;
    // The row at the current level prices the step to the next one: at level 2, row 2's price is
    // paid, the level becomes 3 and the piece in slot 2 unlocks.
    const double price = smithyManager->smithyArray[static_cast<std::size_t>(level)].upgradeCost;
    if (!game::Wallet::CanPay(game::Currency::Gold, price)) {
        game::signals().offerRequested.Emit(kGoldOffer);
        game::Wallet::ReportShort(game::Currency::Gold);
        return;
    }
    {
        // The gold, the level and the piece it unlocks are one commit.
        platform::Prefs::Transaction tx(prefs);
        game::Wallet::Pay(game::Currency::Gold, price);
        prefs.SetInt(keys::kSmithyLevelNum, level + 1);
        // Called directly rather than through equipmentUpLevel, which would open a transaction of
        // its own.
        UpLevelPiece(level);
        tx.Commit();
    }
    Show(SlotChild(level, "mask"), false);
    Attribute::AttributeRead();
    if (auto* port = game::BattlePort::Current()) port->Refresh();
    // The new level is also the row of the next price; past the last row there is none to read, so
    // both labels say MAX.
    const int next = level + 1;
    progress::SetText(smithText, 2, next < Rows() ? std::to_string(next) : "MAX！");
    progress::SetText(
        smithText, 3,
        next < Rows()
            ? progress::BigText(smithyManager->smithyArray[static_cast<std::size_t>(next)].upgradeCost)
            : "MAX！");
}
