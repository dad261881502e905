/*
 * Sells and grants shop items 1 to 16 and runs the timed buffs that some of them carry. Nearly
 * everything lasting sits in the saved store under keys built from an item's record name: a
 * purchase count, the minutes remaining and the total minutes. ShopBuy drives a purchase: Grant
 * checks the limits and writes those keys, then CommonTail redraws the slot, restarts the
 * countdowns and has the stats read again. Awake has to load the table and register the shop's
 * stat source before Start reads the stats and resumes the countdowns, since the lookups by id all
 * go through that table.
 */
#include "shop/shop_control.h"
#include "shop/shop_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/attribute.h"
#include "core/double2unit.h"
#include "core/keys.h"
#include "core/number_text.h"
#include "game/battle_port.h"
#include "game/drag_attack.h"
#include "game/signals.h"
#include "game/wallet.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/registry.h"
#include "shop/ad_and_money.h"

namespace {

using game::Currency;
using game::Wallet;
using namespace shop_ui;

// Gives absent both for a missing key and for text that does not parse, so callers choose one
// fallback for the two cases. The result can still be out of range; NumGet checks its sums
// afterwards.
double ReadNumber(const platform::Prefs& p, std::string_view key, double absent) {
    if (!p.HasKey(key)) return absent;
    return Tools::TryParseDouble(p.GetString(key)).value_or(absent);
}

// A missing field or one that is not an array gives an empty list. Entries that are not strings
// are dropped, which moves the later ones down an index.
std::vector<std::string> StringList(platform::RefTable& t, std::string_view name) {
    std::vector<std::string> out;
    if (const nlohmann::json* j = t.RawField(name); j && j->is_array())
        for (const auto& v : *j)
            if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

// The shop's permanent bonuses on stats other parts also write, as factors of their own.
std::vector<StatTerm> ShopTerms(const platform::Prefs& p) {
    std::vector<StatTerm> terms;
    // A key that is missing, unreadable, infinite, zero or negative adds no term at all, so a
    // damaged value leaves the stat as it was instead of wiping it out. A saved "4" becomes a
    // multiplication by 4.
    auto factor = [&](std::string_view key, int attribute) {
        if (auto v = Tools::TryParseDouble(p.GetString(key)); p.HasKey(key) && v && std::isfinite(*v) && *v > 0)
            terms.push_back({attribute, StatTerm::Op::Multiply, *v});
    };
    factor(keys::kShopHeroDamage, 1);
    factor(keys::kShopPartnerDamage, 7);
    factor(keys::kShopJuiceGain, 12);
    factor(keys::kShopRebirthGold, 13);
    if (p.HasKey(keys::kShopFruitHp)) {
        // Unreadable text counts as 1, which changes nothing. The clamp keeps the factor between
        // the floor and 1: a saved 0.3 is used as 0.5, and a saved 1.4 as 1.
        double v = Tools::TryParseDouble(p.GetString(keys::kShopFruitHp)).value_or(1);
        terms.push_back({14, StatTerm::Op::Multiply, std::clamp(v, ShopControl::kFruitHpFloor, 1.0)});
    }
    return terms;
}

}  // namespace

void ShopControl::Bind(platform::RefTable& t) {
    t.Refs("shopArray", shopArray);
    t.Ref("shopPanel", shopPanel);
    t.Refs("equipments", equipments);
    t.Refs("buffs", buffs);
    t.Ref("buySuccess", buySuccess);
    t.Optional("rewardFx", rewardFx);
    t.Ref("needMore", needMore);
    t.Refs("limiteButtons", limiteButtons);
    t.Ref("limiteControlButton", limiteControlButton);
    t.Ref("limiteControlButton2", limiteControlButton2);
    t.Ref("limiteButtonPanel", limiteButtonPanel);
    t.Ref("limiteAward", limiteAward);
    t.Ref("limiteIcon", limiteIcon);
    t.Ref("limiteNameImage", limiteNameImage);
    t.Ref("everdayAward", everdayAward);
    t.Ref("outLineAward", outLineAward);
    t.Ref("newHandAward", newHandAward);
    t.Ref("newHandButton", newHandButton);
    t.Ref("freeGiftButton", freeGiftButton);
    t.Ref("videoNotice", videoNotice);
    // Keyed by the item id as text, because OpenShop looks the icon up by the slot's name, which
    // it has just set to that id.
    if (const nlohmann::json* j = t.RawField("shopSprites"); j && j->is_object())
        for (const auto& [id, sprite] : j->items())
            if (sprite.is_string()) shopSprites[id] = sprite.get<std::string>();
    limitSprites = StringList(t, "limitSprites");
    limitNameSprites = StringList(t, "limitNameSprites");
}

void ShopControl::Awake() {
    // The table is at hand before the shop's own start, which waits for the tutorial.
    shopManager = OrvaneData::LoadTable<OrvaneData::ShopManager>("Shop");
    // Before any stat-sheet rebuild of this scene.
    Attribute::SetSource(std::string(kStatSource), ShopTerms);
    // The reward dispatch outlives scenes; a scene started on its own makes it here.
    ADAndMoney::Instance();
    MeasureOffline();
    game::signals().purchaseShort.Connect(node(), [this](Currency c) { NeedMore(static_cast<int>(c)); });
    game::signals().offerRequested.Connect(node(), [this](int id) { LimiteTimeGiftClick(id); });
    // The places are recorded here, before the first Update, because CloseRanks moves the icons
    // and their laid-out positions could not be read back later. A null entry still takes a place,
    // so the two lists have the same length.
    for (platform::Node* b : buffs) buffSlots_.push_back(b ? b->rect().anchoredPosition : platform::Vec2{});
}

void ShopControl::Start() {
    Attribute::AttributeRead();
    started_ = true;
    // NumAwake: the three balances exist before any grant.
    auto& prefs = Store();
    for (Currency c : game::kCurrencies)
        if (!prefs.HasKey(game::BalanceKey(c))) prefs.SetString(game::BalanceKey(c), "0");
    // Resumes every timed item from its saved minutes, so a buff bought in an earlier run carries
    // on from there.
    RemainTimeTest();
    EverDayAward();  // an award left pending when the card has ended since
    LimiteAwardTest();
    OutLineAwardTest();
    NewHandGiftTest();
    EquitMentsTest();
    FreeGiftTest();
}

void ShopControl::Update() {
    // Stands before the early return below, because the buff row has to be kept in order while the
    // shop panel is closed too.
    CloseRanks();
    // The item list scrolls within its view: it is not dragged past its first or last slot.
    if (!shopPanel || !shopPanel->activeSelf() || shopArray.empty()) return;
    platform::Node* content = shopArray.front()->parent();
    platform::Node* view = content ? content->parent() : nullptr;
    if (!view) return;
    // The distance the list can travel: a content height of 1200 in a view of 800 leaves 0 to 400.
    // A list shorter than its view gives 0 and stays put.
    float room = std::max(0.0f, content->rect().sizeDelta.y - view->rect().sizeDelta.y);
    // A reference, so the clamp below writes straight into the node's rect.
    float& y = content->rect().anchoredPosition.y;
    y = std::clamp(y, 0.0f, room);
    content->rect().anchoredPosition.x = 0;
}

const OrvaneData::Shop* ShopControl::Record(int id) const {
    if (!shopManager) return nullptr;
    for (const auto& r : shopManager->shopArray)
        if (r.id == id) return &r;
    return nullptr;
}

std::string ShopControl::ItemName(int id) const {
    const OrvaneData::Shop* r = Record(id);
    return r ? r->name : std::string();
}

// Without a table the answer is 0, which a caller cannot tell from a real index 0.
int ShopControl::ShopFindNum(int id) const {
    return shopManager ? OrvaneData::ShopIndexOf(*shopManager, id) : 0;
}

// Returns 0 when no slot carries the id, the same as for a match on the first slot. A caller must
// therefore compare the slot's name with the id, as BuyLimitTest does, and must check for an empty
// array before indexing.
int ShopControl::shopArrayFind(int id) const {
    const std::string name = std::to_string(id);
    for (std::size_t i = 0; i < shopArray.size(); ++i)
        if (shopArray[i]->name() == name) return static_cast<int>(i);
    return 0;
}

// Hours are not folded into days: 90 minutes gives 01 and 30, and the card's full 43200 minutes
// gives 720 and 00.
std::string ShopControl::TimeText(int minutes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d\xEF\xBC\x9A%02d", minutes / 60, minutes % 60);
    return buf;
}

// Works out the pack sizes from the player's saved records, each with a lower bound. A best of
// 250000 juice gives a pack of 2500000, while 50000 would give 500000 and is raised to 1000000.
// OpenShop calls it for the texts and Grant calls it again for the amounts, so both follow the
// same rule.
void ShopControl::NumGet() {
    const auto& p = Store();
    addgoldnum = p.HasKey(keys::kMaxFruit) ? std::max(10 * ReadNumber(p, keys::kMaxFruit, 0), 1000000.0) : 1000000;
    addresourcenum = p.HasKey(keys::kMaxResourNumm) ? std::max(ReadNumber(p, keys::kMaxResourNumm, 0), 10.0) : 10;
    addstonenum = 100;
    if (p.HasKey(keys::kSmithyLevelNum)) {
        auto tasks = OrvaneData::LoadTable<OrvaneData::TaskManager>("Task");
        if (tasks && !tasks->taskArray.empty()) {
            int last = static_cast<int>(tasks->taskArray.size()) - 1;
            // A level beyond the table uses its last row, and a negative one uses the first. The
            // table was checked for being empty above, so last is at least 0.
            int i = std::clamp(p.GetInt(keys::kBarLevelNum, 0), 0, last);
            addstonenum = std::max(static_cast<double>(tasks->taskArray[static_cast<std::size_t>(i)].taskRewardNum), 100.0);
        }
    }
    // A corrupted record reads as the minimum, never as a negative or endless pack.
    if (!std::isfinite(addgoldnum)) addgoldnum = 1000000;
    if (!std::isfinite(addresourcenum)) addresourcenum = 10;
}

// Items of kinds 4, 5 and 6 get their current amount appended to the record's text, so NumGet must
// have run before this.
std::string ShopControl::Description(const OrvaneData::Shop& r, bool offer) const {
    std::string text = r.instruction;
    switch (r.item) {
        case 4: text += (offer ? "get " : "") + Unit(addgoldnum) + " juice"; break;
        case 5: text += (offer ? "get " : "") + Unit(addresourcenum) + " gold"; break;
        case 6: text += (offer ? "get " : "") + Unit(addstonenum) + " ore"; break;
        default: break;
    }
    return text;
}

void ShopControl::OpenShop() {
    if (!shopManager) return;
    // Has to come before the slots are filled, since Description reads the amounts it sets.
    NumGet();
    std::vector<const OrvaneData::Shop*> collected;
    for (const auto& r : shopManager->shopArray)
        if (r.shopType == 1 || r.shopType == 3) collected.push_back(&r);
    std::size_t next = 0;
    for (platform::Node* slot : shopArray) {
        const OrvaneData::Shop* rec = next < collected.size() ? collected[next++] : nullptr;
        // A slot with no record left is hidden rather than showing item 0.
        slot->SetActive(rec != nullptr);
        if (!rec) continue;
        // The name is the link between slot and item: shopArrayFind searches by it and the reward
        // dispatch takes the id from it. It must be set before the sprite lookup and the
        // BuyLimitTest call below.
        slot->SetName(std::to_string(rec->id));
        platform::Node* bg = slot->Find("shopbg");
        if (!bg) continue;
        if (auto it = shopSprites.find(slot->name()); it != shopSprites.end())
            if (auto* icon = bg->Find("icon") ? bg->Find("icon")->Get<platform::Image>() : nullptr)
                icon->sprite = it->second;
        std::string description;
        // Item 16 is described by the joined texts of all the type 3 records instead of its own
        // text.
        if (rec->id == 16) {
            for (const auto* r : collected)
                if (r->shopType == 3) description += Description(*r, false);
        } else {
            description = Description(*rec, false);
        }
        SetLabel(bg, "name", rec->name);
        SetLabel(bg, "instruct", description);
        SetLabel(bg, "price", Tools::NumberText(rec->price));
        BuyLimitTest(rec->id);
    }
    SetActive(shopPanel, true);
}

void ShopControl::BuyLimitTest(int id) {
    const OrvaneData::Shop* rec = Record(id);
    if (!rec || shopArray.empty()) return;
    // The search falls back to slot 0, so the name is compared on the next line; otherwise an item
    // without a slot would overwrite the first slot's labels.
    platform::Node* slot = shopArray[static_cast<std::size_t>(shopArrayFind(id))];
    if (slot->name() != std::to_string(id)) return;  // not on a slot yet (the shop never opened)
    platform::Node* bg = slot->Find("shopbg");
    if (!bg) return;
    auto& p = Store();
    platform::Node* mask = bg->Find("mask");
    platform::Node* limite = bg->Find("limite");
    SetActive(mask, false);
    // A limit below 1 means the item has no count to show, so only the card can be masked on this
    // path, by its remaining time.
    if (rec->buyLimit < 1) {
        SetActive(limite, false);
        std::string text = "Unlimite";
        if (id == 16) {
            const std::string timeKey = keys::ShopTimeKey(rec->name);
            // Running while above 2 minutes, as the countdown counts it.
            if (p.HasKey(timeKey) && p.GetFloat(timeKey) > 2) {
                SetActive(mask, true);
                text = "haveTime";
            } else {
                text = "One Mouth Buy One";
            }
        }
        SetLabel(bg, "limitText", text);
        return;
    }
    // With 2 bought of a limit of 5, the label reads "2/5" and the bar fills to 0.4. The mask
    // appears once the count reaches the limit, the same test by which Grant refuses.
    int c = p.GetInt(keys::ShopCountKey(rec->name), 0);
    if (c >= rec->buyLimit) SetActive(mask, true);
    SetLabel(bg, "limitText", std::to_string(c) + "/" + std::to_string(rec->buyLimit));
    SetActive(limite, true);
    if (limite)
        if (auto* img = limite->Get<platform::Image>())
            img->fillAmount = std::clamp(static_cast<float>(c) / static_cast<float>(rec->buyLimit), 0.0f, 1.0f);
}

// The grant and its follow-up run inside one store transaction. A refused grant commits as well,
// because CommonTail runs either way and refreshes the slot and countdowns.
bool ShopControl::ShopBuy(int id) {
    auto& prefs = Store();
    platform::Prefs::Transaction tx(prefs);
    bool granted = Grant(id);
    CommonTail(id, granted);
    tx.Commit();
    return granted;
}

void ShopControl::AddPack(double juice, double gold, double ore) {
    Wallet::Add(Currency::Juice, juice);
    Wallet::Add(Currency::Gold, gold);
    Wallet::Add(Currency::Ore, ore);
}

// All the refusals come before the first write, so a false result leaves the store and the
// balances as they were. Only ids 1 to 16 are handled here.
bool ShopControl::Grant(int id) {
    const OrvaneData::Shop* rec = Record(id);
    if (!rec || id < 1 || id > 16) return false;
    auto& p = Store();
    const std::string countKey = keys::ShopCountKey(rec->name);
    const std::string timeKey = keys::ShopTimeKey(rec->name);
    const std::string totalKey = keys::ShopTotalTimeKey(rec->name);
    const int count = p.GetInt(countKey, 0);
    // The limit holds for every item, and items 1..4 are bought once.
    if (rec->buyLimit >= 1 && count >= rec->buyLimit) return false;
    if (id <= 4 && count >= 1) return false;
    // The card is not sold again while it runs.
    if (id == 16 && p.HasKey(timeKey) && p.GetFloat(timeKey) > 2) return false;

    auto addFloat = [&](std::string_view key, float amount) { p.SetFloat(key, p.GetFloat(key, 0) + amount); };
    // The first purchase stores 2, the next 4, then 8. A missing key means a factor of 1 that was
    // never written, and unreadable text is treated the same way.
    auto doubling = [&](std::string_view key) {
        p.SetString(key, Tools::NumberText(p.HasKey(key) ? ReadNumber(p, key, 1) * 2 : 2.0));
    };
    // Grows by steps instead of doubling: 2 after the first purchase, then 3, then 4.
    auto plusOne = [&](std::string_view key) {
        p.SetString(key, Tools::NumberText(p.HasKey(key) ? ReadNumber(p, key, 1) + 1 : 2.0));
    };
    // Remaining and total grow together, because the icon's fill is one divided by the other.
    // Buying a 1440-minute item again with 600 minutes left gives 2040 of 2880.
    auto addTime = [&](float minutes) {
        addFloat(timeKey, minutes);
        addFloat(totalKey, minutes);
    };
    // The amounts are refreshed here since the shop may never have been opened in this scene, and
    // the player's records may have risen since it was.
    NumGet();
    switch (id) {
        case 1: addFloat(keys::kAttribute21, 0.1f); break;
        case 2: addFloat(keys::kAttribute21, 0.04f); break;
        case 3: addFloat(keys::kAttribute21, 0.01f); break;
        case 4:
            // A marker, not a duration: RemainTimeTest looks for this key, and TimeDown(4) then
            // switches the drag attack source on again in later scenes.
            p.SetFloat(timeKey, 1);
            p.SetInt(keys::kAttribute26, 1);
            Attribute::attribute26 = true;
            game::DragAttack::SetSource(game::DragAttack::kBought, true);
            break;
        case 5: doubling(keys::kShopHeroDamage); break;
        case 6: doubling(keys::kShopPartnerDamage); break;
        case 7: plusOne(keys::kShopJuiceGain); break;
        case 8: plusOne(keys::kShopRebirthGold); break;
        case 9: plusOne(keys::kAttribute22); break;
        case 10: Wallet::Add(Currency::Juice, addgoldnum); break;
        case 11: Wallet::Add(Currency::Gold, addresourcenum); break;
        case 12:
            Wallet::Add(Currency::Juice, 1000000);
            addTime(1440);
            break;
        case 13:
        case 14: addTime(2880); break;
        case 15:
            addTime(2880);
            AddPack(addgoldnum, addresourcenum, addstonenum);
            break;
        case 16: {
            // The card's time is set, not added to: 43200 minutes is 30 days of 1440.
            p.SetFloat(timeKey, 43200);
            p.SetFloat(totalKey, p.GetFloat(totalKey, 0) + 43200);
            // The permanent part of the card, within the chance's cap.
            float chance = p.GetFloat(keys::kAttribute21, 0);
            // A chance of 0.3 becomes 0.35 and 0.47 becomes 0.5. One already at 0.5 or above is
            // left alone, so the card never lowers it.
            if (chance < 0.5f) p.SetFloat(keys::kAttribute21, std::min(chance + 0.05f, 0.5f));
            break;
        }
        default: return false;
    }
    // Counted only after the switch has granted something. The key's mere existence also matters,
    // as EquitMentsTest takes it as the sign that items 1 to 4 are owned.
    p.SetInt(countKey, count + 1);
    if (id <= 4) SetActive(equipments.size() > static_cast<std::size_t>(id - 1) ? equipments[id - 1] : nullptr, true);
    if (id == 4) {
        if (equipments.size() > 4) SetActive(equipments[4], false);
        FreeGiftTest();
    }
    return true;
}

void ShopControl::CommonTail(int id, bool granted) {
    // The success notice only when something was granted.
    if (granted) {
        SetActive(buySuccess, true);
        Celebrate();
    }
    BuyLimitTest(id);
    // Restarting the countdowns makes them pick up the minutes Grant has just added, and
    // AttributeRead after it takes in the changed factors.
    RemainTimeTest();
    Attribute::AttributeRead();
    if (auto* port = game::BattlePort::Current()) port->Refresh();
}

void ShopControl::Celebrate() {
    if (rewardFx) rewardFx->SetTrigger("levelUp");
}

// All countdowns share one routine name and are stopped together before new ones start. Each keeps
// its own copy of the minutes left, so an old one left running would write its stale value over
// time that was just bought.
void ShopControl::RemainTimeTest() {
    StopRoutine("TimeDown");
    auto& p = Store();
    for (int id : {4, 12, 13, 14, 15, 16})
        if (const OrvaneData::Shop* r = Record(id); r && p.HasKey(keys::ShopTimeKey(r->name)))
            StartRoutine("TimeDown", TimeDown(id));
}

// Switching a buff off writes the neutral factor 1 instead of removing the key, so repeating
// either call gives the same state. The keys hold the buff itself, apart from any permanent bonus
// bought in the shop.
void ShopControl::ApplyBuff(int id, bool on) {
    auto& p = Store();
    switch (id) {
        // The factor keys alone carry the buff: the sheet rebuild applies them once.
        case 12: p.SetString(keys::kAttribute12_3, on ? "2" : "1"); break;
        case 13: p.SetString(keys::kAttribute13_3, on ? "2" : "1"); break;
        case 14: p.SetString(keys::kAttribute22_2, on ? "2" : "1"); break;
        case 15: p.SetFloat(keys::kAttribute19_1, on ? 0.5f : 1.0f); break;
        case 16:
            if (on) {
                // The card's temporary part adds 0.04 to stat 21 and holds the result at 0.5, so
                // 0.48 ends at 0.5 and not 0.52. It is a boost and writes no factor key, which is
                // why this case returns before the AttributeRead below.
                Attribute::StartBoost(std::string(kCardBoost), {{21, StatTerm::Op::Add, 0.04},
                                                                 {21, StatTerm::Op::AtMost, 0.5}});
            } else {
                Attribute::EndBoost(kCardBoost);
            }
            return;
        default: return;
    }
    Attribute::AttributeRead();
}

void ShopControl::CloseRanks() {
    // The running buffs stand side by side from the first place, whichever of them run.
    std::size_t k = 0;
    for (platform::Node* b : buffs) {
        // k counts only the icons that are showing: if just buffs 0 and 3 run, they take places 0
        // and 1.
        if (!b || !b->activeSelf() || k >= buffSlots_.size()) continue;
        if (b->rect().anchoredPosition != buffSlots_[k]) b->rect().anchoredPosition = buffSlots_[k];
        ++k;
    }
}

void ShopControl::ShowBuff(int index, float remaining, float total) {
    if (index < 0 || static_cast<std::size_t>(index) >= buffs.size()) return;
    platform::Node* icon = buffs[static_cast<std::size_t>(index)];
    icon->SetActive(true);
    SetLabel(icon, "timeText", TimeText(static_cast<int>(remaining)));
    if (platform::Node* mask = icon->Find("mask"))
        if (auto* img = mask->Get<platform::Image>())
            img->fillAmount = total > 0 ? std::clamp(remaining / total, 0.0f, 1.0f) : 0.0f;
}

// Runs one item's buff from its saved minutes to its end. If 2 minutes or fewer are saved, the
// loop is skipped and the buff is switched straight off again, which also clears factors left on
// by an earlier run.
platform::Routine ShopControl::TimeDown(int id) {
    auto& p = Store();
    const std::string name = ItemName(id);
    const std::string timeKey = keys::ShopTimeKey(name);
    const std::string totalKey = keys::ShopTotalTimeKey(name);
    float r = p.GetFloat(timeKey, 0);
    if (id == 4) {
        if (p.HasKey(timeKey)) game::DragAttack::SetSource(game::DragAttack::kBought, true);
        co_return;
    }
    if (id < 12 || id > 16) co_return;
    if (id == 16) EverDayAward();
    ApplyBuff(id, true);
    // Read once, so a purchase that raises the total shows only after RemainTimeTest has started
    // this routine anew.
    const float total = p.GetFloat(totalKey, 0);
    // Items 12 to 16 use buff icons 0 to 4.
    const int icon = id - 12;
    ShowBuff(icon, r, total);
    // The buff ends at 2 minutes, not 0. Grant and BuyLimitTest use the same bound for the card,
    // so changing it here alone would let the card be refused after its buff had ended, or sold
    // while it still ran.
    while (r > 2) {
        co_await platform::Wait(60);
        r -= 1;
        // Saved after each minute, so a later scene goes on from here instead of from the full
        // time.
        p.SetFloat(timeKey, r);
        ShowBuff(icon, r, total);
    }
    ApplyBuff(id, false);
    if (static_cast<std::size_t>(icon) < buffs.size()) buffs[static_cast<std::size_t>(icon)]->SetActive(false);
    // Cleared so that the next purchase measures its fill against its own minutes and not against
    // those already used up.
    p.SetFloat(totalKey, 0);
}

// Brings back the icons of owned items at scene start, since Grant shows them only at the moment
// of purchase.
void ShopControl::EquitMentsTest() {
    auto& p = Store();
    for (int id = 1; id <= 4; ++id) {
        if (!p.HasKey(keys::ShopCountKey(ItemName(id)))) continue;
        if (static_cast<std::size_t>(id - 1) < equipments.size()) equipments[id - 1]->SetActive(true);
        if (id == 4 && equipments.size() > 4) equipments[4]->SetActive(false);
    }
}

// Stays silent until the tutorial's end is recorded in the store. A number outside 0 to 2 still
// shows the notice, with whatever text it had before.
void ShopControl::NeedMore(int i) {
    if (!Store().HasKey(keys::kTeacherOver) || !needMore) return;
    static constexpr const char* kTexts[] = {"Need More Juice!", "Need More Gold!", "Need More Ore\xEF\xBC\x81"};
    if (i >= 0 && i <= 2) SetLabel(needMore, "needText", kTexts[i]);
    needMore->SetActive(true);
    // A shortage reported while the notice is up restarts its 0.3 seconds; without the stop, the
    // earlier timer would hide it too soon.
    StopRoutine("NeedMoreColse");
    StartRoutine("NeedMoreColse", NeedMoreColse());
}

platform::Routine ShopControl::NeedMoreColse() {
    co_await platform::Wait(0.3);
    SetActive(needMore, false);
}

void ShopControl::VideoNotReady() {
    if (!videoNotice) return;
    videoNotice->SetActive(true);
    StopRoutine("VideoNotice");
    // Passes a handle and not the pointer, because the notice may be gone when the 2 seconds are
    // over; HideLater looks it up again then.
    StartRoutine("VideoNotice", HideLater(videoNotice->handle(), 2));
}

platform::Routine ShopControl::HideLater(platform::NodeHandle handle, double seconds) {
    co_await platform::Wait(seconds);
    if (platform::Node* n = handle.Get()) n->SetActive(false);
}

void ShopControl::ClosePanel(const platform::HandlerCall& call) {
    platform::Node* panel = nullptr;
    // The argument comes first, which lets a control close a panel that is not its parent. With
    // neither an argument nor a source, panel stays null.
    if (!call.arg.empty())
        panel = platform::Engine::Current().scenes().Find(call.arg);
    else if (call.source)
        panel = call.source->parent();
    SetActive(panel, false);
}
