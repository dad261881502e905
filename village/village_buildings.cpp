/*
 * Runs the village screen, where gold raises seven buildings and an altar, and saves each new
 * level with its bonus. Opening a panel records the chosen key in villageButtonName and, for a
 * building, its row in buildChooseNum; the raise button later acts on what was recorded. A raise
 * reads the saved level again, pays through Wallet, stores level and bonus in one transaction,
 * then redraws the labels and badges. Between raises, the balance signal keeps the counters and
 * the price colour current.
 */
#include "village/village_buildings.h"

#include <algorithm>
#include <cmath>

#include "core/attribute.h"
#include "core/double2unit.h"
#include "core/keys.h"
#include "core/number_text.h"
#include "core/saved_value.h"
#include "game/battle_port.h"
#include "game/signals.h"
#include "game/switches.h"
#include "platform/resources.h"
#include "game/wallet.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/prefs.h"

using game::Currency;
using game::Wallet;
using Tools::NumberText;

// The position in this list is the row used for bonusKeys, descriptName, buildCost and the
// pictures. Moving an entry here alone would charge one building's price and write another's
// bonus.
const std::array<std::string_view, VillageBuildings::kBuildings> VillageBuildings::buildingKeys = {
    keys::kVillageHead, keys::kBank, keys::kBellTower, keys::kFarm,
    keys::kResearch,    keys::kWarehouse, keys::kPlant};
// Same row order as buildingKeys. BuildingUp reads only the first six entries from here; for the
// last row it names the key itself, because that bonus is stored as a whole number instead of a
// power of two.
const std::array<std::string_view, VillageBuildings::kBuildings> VillageBuildings::bonusKeys = {
    keys::kAttribute1,  keys::kAttribute13_2, keys::kAttribute15, keys::kAttribute7,
    keys::kAttribute20, keys::kAttribute12,   keys::kAttribute16};

namespace {

platform::Prefs& Store() {
    return platform::Engine::Current().prefs();
}

// The offer that a building's shortage of gold asks for.
constexpr int kGoldOffer = 18;
constexpr const char* kMaxText = "MAX!";

// Gives -1 for a name outside buildingKeys. Callers must test for that before using the result as
// an index.
int RowOf(std::string_view name) {
    for (int i = 0; i < VillageBuildings::kBuildings; ++i)
        if (VillageBuildings::buildingKeys[static_cast<std::size_t>(i)] == name) return i;
    return -1;
}

std::string BigNumber(double value) {
    return Tools::Double2Unit::D2U(NumberText(value));
}

std::string PercentText(float percent) {
    return NumberText(percent);
}

}  // namespace

// Optional references may stay null, so every use of them below is guarded.
void VillageBuildings::Bind(platform::RefTable& t) {
    t.Ref("villageObject", villageObject);
    t.Optional("villageButton", villageButton);
    t.Strings("villageSprites", villageSprites);
    t.Refs("resourceNumTexts", resourceNumTexts);
    t.Refs("stoneNumTexts", stoneNumTexts);
    t.Ref("upLevelPanel", upLevelPanel);
    t.Refs("upLevelTexts", upLevelTexts);
    t.Optional("buildNameImage", buildNameImage);
    t.Optional("buildHead", buildHead);
    t.Strings("buildNameImages", buildNameImages);
    t.Strings("buildHeads", buildHeads);
    t.Refs("levelBadges", levelBadges);
    t.Optional("villageMusic", villageMusic);
    t.Optional("upButton", upButton);
    t.Optional("levelUpFx", levelUpFx);
}

// Keeps the button's normal look, subscribes to balance changes, then fills the counters and
// badges once, since the signal only reports later changes.
void VillageBuildings::Start() {
    // The counters follow every change of gold or ore, whoever makes it.
    if (upButton) upSprite_ = upButton->sprite;
    // Saved before ShowAffordable can be called from the signal, because that method overwrites
    // the label's colour and needs the original to restore it.
    if (!upLevelTexts.empty() && upLevelTexts[0]) priceColor_ = upLevelTexts[0]->color;
    game::signals().balanceChanged.Connect(node(), [this](Currency c, double) {
        // Juice has no counter here and buys nothing in this panel, so its changes need no redraw.
        if (c == Currency::Juice) return;
        ResourceNumRead();
        // Only gold pays for raises, so an ore change cannot alter whether the shown price is
        // covered.
        if (c == Currency::Gold) ShowAffordable(shownPrice_);
    });
    ResourceNumRead();
    RefreshBadges();
}

// ---- screen ------------------------------------------------------------------------------------

void VillageBuildings::VillageOpen() {
    bool showing = villageObject && villageObject->activeSelf();
    if (showing) {
        VillageClose();
    } else {
        if (villageObject) villageObject->SetActive(true);
        if (villageButton && villageSprites.size() > 1) villageButton->sprite = villageSprites[1];
        musciListen = kListenerAway;
        RefreshBadges();
        PlaySound(0);
    }
    ResourceNumRead();
}

void VillageBuildings::VillageClose() {
    if (villageObject) villageObject->SetActive(false);
    if (villageButton && !villageSprites.empty()) villageButton->sprite = villageSprites[0];
    musciListen = kListenerHome;
}

// A balance whose key has never been saved leaves its labels with the text they already have.
void VillageBuildings::ResourceNumRead() {
    auto& prefs = Store();
    if (prefs.HasKey(keys::kResourceNum)) {
        std::string text = BigNumber(Wallet::Balance(prefs, Currency::Gold));
        for (auto* t : resourceNumTexts)
            if (t) t->text = text;
    }
    if (prefs.HasKey(keys::kStoneNum)) {
        std::string text = BigNumber(Wallet::Balance(prefs, Currency::Ore));
        for (auto* t : stoneNumTexts)
            if (t) t->text = text;
    }
}

// ---- texts -------------------------------------------------------------------------------------

std::string VillageBuildings::PercentIsHave(int level, int row) {
    if (row == kBuildings - 1)
        return NumberText(static_cast<float>(addValue[6] * static_cast<float>(level))) + "stage";
    // The multiplier a level stores (2^v), so the panel promises what the level gives.
    return Tools::DDDD::D2U(NumberText(std::pow(2.0, level))) + "！";
}

std::string VillageBuildings::LevelText(int level, int row) {
    return "LV." + std::to_string(level) + "\n" + std::string(descriptName[static_cast<std::size_t>(row)]) +
           PercentIsHave(level, row);
}

// Takes the percentage from altarEffect, so level 3 reads 70%. The top level returns fixed text
// that matches the table's last entry, 10.
std::string VillageBuildings::AltarText(int level) {
    if (level >= kMaxAltarLevel) return "LV.10\nSkill CD 10%！";
    return "LV." + std::to_string(level) + "\nSkill CD " +
           PercentText(altarEffect[static_cast<std::size_t>(level)]) + "%";
}

// Computed in double because the price soon outgrows integers: row 0 costs 5 at level 0 and 64 x 5
// = 320 at level 3, while at level 99 the factor 4^99 is near 4e59.
double VillageBuildings::BuildingPrice(int row, int level) {
    return std::pow(4.0, level) * buildCost[static_cast<std::size_t>(row)];
}

void VillageBuildings::SetLabel(std::size_t i, std::string text) {
    if (i < upLevelTexts.size() && upLevelTexts[i]) upLevelTexts[i]->text = std::move(text);
}

// Uses buildChooseNum for the texts and the price, so the row must be set before the call. At the
// cap both columns show the same level, and -1 tells ShowAffordable that nothing is for sale.
void VillageBuildings::ShowBuildingLevels(int v) {
    if (v >= kMaxBuildingLevel) {
        SetLabel(1, LevelText(kMaxBuildingLevel, buildChooseNum));
        SetLabel(2, LevelText(kMaxBuildingLevel, buildChooseNum));
        SetLabel(0, kMaxText);
        ShowAffordable(-1);
        return;
    }
    SetLabel(1, LevelText(v, buildChooseNum));
    SetLabel(2, LevelText(v + 1, buildChooseNum));
    SetLabel(0, BigNumber(BuildingPrice(buildChooseNum, v)));
    ShowAffordable(BuildingPrice(buildChooseNum, v));
}

// Remembers the price so that the gold signal can judge it again without knowing which panel is
// open. A negative price never counts as short, which keeps the normal look at the top level.
void VillageBuildings::ShowAffordable(double price) {
    shownPrice_ = price;
    if (!upButton) return;
    platform::Text* label = upLevelTexts.empty() ? nullptr : upLevelTexts[0];
    const bool shortOfGold = price >= 0 && !Wallet::CanPay(Currency::Gold, price);
    // As the hero panel's: a grey button with its price in red.
    static constexpr platform::Color kShortPrice{1.0f, 0.36f, 0.3f, 1};
    static constexpr const char* kGrey = "ui/button_grey";
    const bool hasGrey = platform::Engine::Current().resources().HasSprite(kGrey);
    // Without the grey sprite the button keeps its own and only the tint marks the shortage.
    upButton->sprite = shortOfGold && hasGrey ? kGrey : upSprite_;
    upButton->color = shortOfGold ? platform::Color::Grey() : platform::Color::White();
    if (label) label->color = shortOfGold ? kShortPrice : priceColor_;
}

void VillageBuildings::ShowAltarLevels(int c) {
    if (c >= kMaxAltarLevel) {
        SetLabel(1, AltarText(kMaxAltarLevel));
        SetLabel(2, AltarText(kMaxAltarLevel));
        SetLabel(0, kMaxText);
        ShowAffordable(-1);
        return;
    }
    SetLabel(1, AltarText(c));
    SetLabel(2, AltarText(c + 1));
    SetLabel(0, BigNumber(altarCost[static_cast<std::size_t>(c)]));
    ShowAffordable(altarCost[static_cast<std::size_t>(c)]);
}

void VillageBuildings::RefreshBadges() {
    auto& prefs = Store();
    for (std::size_t i = 0; i < levelBadges.size(); ++i) {
        if (!levelBadges[i]) continue;
        // Badges past the seven building rows show the altar's level, so index 7 is the altar.
        std::string_view key = i < buildingKeys.size() ? buildingKeys[i] : keys::kAltar;
        levelBadges[i]->text = "LV." + std::to_string(saved::ReadWhole(prefs, key).Or(0));
    }
}

// ---- panel -------------------------------------------------------------------------------------

void VillageBuildings::UpLevelPanelOpen(std::string_view buttonName) {
    // Resolved before anything changes, so an unknown name leaves the open panel and its recorded
    // choice untouched.
    int row = RowOf(buttonName);
    if (row < 0) return;  // not a building of the village
    if (upLevelPanel) upLevelPanel->SetActive(true);
    villageButtonName = std::string(buttonName);
    // Must precede ShowBuildingLevels, which reads the row from this field.
    buildChooseNum = row;
    auto& prefs = Store();
    if (!prefs.HasKey(buttonName)) prefs.SetInt(buttonName, 0);
    ShowBuildingLevels(saved::ReadWhole(prefs, buttonName).Or(0));
    auto r = static_cast<std::size_t>(row);
    if (buildNameImage && r < buildNameImages.size()) buildNameImage->sprite = buildNameImages[r];
    if (buildHead && r < buildHeads.size()) buildHead->sprite = buildHeads[r];
    PlaySound(1);
}

// Leaves buildChooseNum at the last building's row. That does no harm to the dispatch, because
// BuildUpLevelButton tests the recorded name for the altar first.
void VillageBuildings::AltarOpen() {
    if (upLevelPanel) upLevelPanel->SetActive(true);
    villageButtonName = std::string(keys::kAltar);
    auto& prefs = Store();
    if (!prefs.HasKey(keys::kAltar)) prefs.SetInt(keys::kAltar, 0);
    ShowAltarLevels(saved::ReadWhole(prefs, keys::kAltar).Or(0));
    auto r = static_cast<std::size_t>(kAltarRow);
    if (buildNameImage && r < buildNameImages.size()) buildNameImage->sprite = buildNameImages[r];
    if (buildHead && r < buildHeads.size()) buildHead->sprite = buildHeads[r];
    PlaySound(1);
}

void VillageBuildings::UpLevelPanleClose() {
    if (upLevelPanel) upLevelPanel->SetActive(false);
}

bool VillageBuildings::IsAltarOpen() const {
    return villageButtonName == keys::kAltar;
}

void VillageBuildings::BuildUpLevelButton() {
    if (IsAltarOpen()) {
        AltarUp();
    } else if (RowOf(villageButtonName) >= 0) {
        BuildingUp();
    }
}

// Moves the saved multiplier from level v-1 to level v by adding the difference, so anything else
// already added to the value survives. With v = 3, a stored 4 becomes 4 + 8 - 4 = 8, and a stored
// 5 becomes 9. A missing key simply starts at 2^v.
void VillageBuildings::BuildInforContorl(std::string_view key, int v) {
    auto& prefs = Store();
    if (!prefs.HasKey(key)) {
        prefs.SetString(key, NumberText(std::pow(2.0, v)));
        return;
    }
    if (v == 0) return;
    // The first level overwrites the stored value with 2 and does not add to it.
    if (v == 1) {
        prefs.SetString(key, NumberText(2.0));
        return;
    }
    // Text that does not parse counts as the previous level's 2^(v-1), so the sum below comes out
    // as exactly 2^v.
    double stored = Tools::TryParseDouble(prefs.GetString(key)).value_or(std::pow(2.0, v - 1));
    prefs.SetString(key, NumberText(stored + std::pow(2.0, v) - std::pow(2.0, v - 1)));
}

// Buys one level of the building in buildChooseNum. A shortage emits the gold offer and reports
// it, changing neither level nor balance.
void VillageBuildings::BuildingUp() {
    auto& prefs = Store();
    if (prefs.HasKey(keys::kResourceNum)) {
        int v = saved::ReadWhole(prefs, villageButtonName).Or(0);
        double price = BuildingPrice(buildChooseNum, v);
        // A building at its cap asks nothing more of the player, whatever the balance.
        if (v >= kMaxBuildingLevel) {
            // nothing to buy
        } else if (!Wallet::CanPay(Currency::Gold, price)) {
            game::signals().offerRequested.Emit(kGoldOffer);
            Wallet::ReportShort(Currency::Gold);
        } else {
            // Payment, level and bonus belong to one transaction, so they are committed together.
            // The redraws come after the commit and show the new level.
            platform::Prefs::Transaction tx(prefs);
            Wallet::Pay(Currency::Gold, price);
            prefs.SetInt(villageButtonName, v + 1);
            if (buildChooseNum == kBuildings - 1) {
                // Ten stages per level, the same figure PercentIsHave prints: level 3 stores 30.
                prefs.SetInt(keys::kAttribute16, (v + 1) * 10);
            } else {
                BuildInforContorl(bonusKeys[static_cast<std::size_t>(buildChooseNum)], v + 1);
            }
            tx.Commit();
            ResourceNumRead();
            ShowBuildingLevels(v + 1);
            RefreshBadges();
            PlaySound(2);
            if (levelUpFx) levelUpFx->SetTrigger("levelUp");
        }
    }
    AfterLevelUp();
}

// Level c is raised for altarCost[c], so the first raise, from level 0, costs 0. Unlike a
// building, the altar emits no offer when gold is short.
void VillageBuildings::AltarUp() {
    auto& prefs = Store();
    if (prefs.HasKey(keys::kResourceNum)) {
        int c = saved::ReadWhole(prefs, keys::kAltar).Or(0);
        // The cap is tested first, which also keeps c + 1 inside altarEffect, whose last index is
        // 10.
        if (c < kMaxAltarLevel && Wallet::CanPay(Currency::Gold, altarCost[static_cast<std::size_t>(c)])) {
            platform::Prefs::Transaction tx(prefs);
            Wallet::Pay(Currency::Gold, altarCost[static_cast<std::size_t>(c)]);
            prefs.SetInt(keys::kAltar, c + 1);
            // Turns the new level's percentage into a factor: from level 0, entry 1 is 90 and
            // gives 0.9. The table's values for levels 1 to 10 give 0.9 down to 0.1, already
            // inside the clamp's limits.
            float factor = std::clamp(altarEffect[static_cast<std::size_t>(c + 1)] * 0.01f, 0.05f, 1.0f);
            prefs.SetFloat(keys::kAttribute6, factor);
            tx.Commit();
            ResourceNumRead();
            ShowAltarLevels(c + 1);
            RefreshBadges();
            PlaySound(2);
            if (levelUpFx) levelUpFx->SetTrigger("levelUp");
        }
    }
    AfterLevelUp();
}

void VillageBuildings::PlaySound(int i) {
    if (villageMusic) villageMusic->MusicPlay(i);
}

// Called at the end of both raise methods, even when nothing was bought. With no current battle,
// only the attribute read happens.
void VillageBuildings::AfterLevelUp() {
    Attribute::AttributeRead();
    if (auto* battle = game::BattlePort::Current()) battle->Refresh();
}

// ---- sounds ------------------------------------------------------------------------------------

void VillageMusic::Bind(platform::RefTable& t) {
    t.Strings("villageMusics", villageMusics);
}

void VillageMusic::MusicPlay(int i) {
    // The sign is checked before the cast, since a negative index would turn into a huge unsigned
    // one. An index without a clip plays nothing, so a shorter sound list is allowed.
    if (i < 0 || static_cast<std::size_t>(i) >= villageMusics.size()) return;
    if (!game::Switches::soundEffctPlay) return;
    platform::Engine::Current().audio().PlayClipAtPoint(villageMusics[static_cast<std::size_t>(i)],
                                                        node().position());
}
