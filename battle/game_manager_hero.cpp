// Hero levels bought with juice, the purchase preview, the damage labels and greyed buttons.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <regex>

#include "battle/game_manager.h"
#include "battle/event_sounds.h"
#include "battle/hero_and_friend.h"
#include "core/attribute.h"
#include "core/double2unit.h"
#include "core/keys.h"
#include "core/saved_value.h"
#include "core/number_text.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "platform/time.h"
#include "game/signals.h"
#include "game/wallet.h"

using platform::Engine;
using Tools::Double2Unit;
using Tools::NumberText;

namespace {

std::optional<HeroAndFriend> ReadRecord(std::string_view key) {
    auto& prefs = Engine::Current().prefs();
    if (!prefs.HasKey(key)) return std::nullopt;
    auto rec = HeroAndFriend::FromJson(prefs.GetString(key));
    if (!rec) saved::ReportUnusable(key, "a record");
    return rec;
}

// A record at level lv1, as a fresh profile starts with.
HeroAndFriend FirstRecord(GameManager& gm, int lv1) {
    HeroAndFriend rec;
    rec.lvNum = lv1;
    rec.damageNum = gm.CountNumGet(0, lv1);
    rec.nextAddNum = gm.CountNumGet(0, lv1 + 1) - rec.damageNum;
    rec.needGold = gm.CountNumGet(1, lv1);
    return rec;
}

double StoredNumber(std::string_view key) {
    return Tools::TryParseDouble(Engine::Current().prefs().GetString(key)).value_or(0.0);
}

// Far up the levels a price overflows to infinity, and so can a balance fed by coins of those
// levels. Nothing pays an infinite price: infinity minus infinity would leave a NaN balance for
// good, and a walk that only stops once the balance falls short would never stop on a NaN.
bool Covers(double balance, double price) {
    return std::isfinite(price) && balance >= price;
}

void SetLabel(const std::vector<platform::Text*>& labels, std::size_t i, std::string text) {
    if (i < labels.size() && labels[i]) labels[i]->text = std::move(text);
}

// The grey button of the same kind ("ui/button_green" -> "ui/button_grey", "_small" and "round_"
// kept), or "" when the sprite is no such button or the grey one is missing.
std::string GreySprite(const std::string& sprite) {
    static const std::regex kKind(R"(^(ui/button_(?:round_)?)[a-z]+(_small)?$)");
    std::smatch m;
    if (!std::regex_match(sprite, m, kKind)) return "";
    std::string grey = m[1].str() + "grey" + m[2].str();
    if (grey == sprite) return "";
    auto* e = Engine::CurrentOrNull();
    return e && e->resources().HasSprite(grey) ? grey : "";
}

constexpr platform::Color kShortPrice{1.0f, 0.36f, 0.3f, 1};
// The purchase size chosen stands out in orange.
constexpr const char* kChosenSize = "ui/button_orange_small";

}  // namespace

void GameManager::HeroAndFriendInforRead() {
    HeroInforRead(heroText, keys::kHeroInfor, 1);
    // Only the preview greys the purchase button, and nothing else would run it before the
    // first purchase-size press or purchase: without this the button starts white whatever
    // the balance, and the preview's size would not match a size chosen earlier in the run.
    UpLevelNumControl(upLevelNum);
    FriendUpLevelControl(friendUpLevelNum);
}

void GameManager::HeroInforRead(const std::vector<platform::Text*>& HAFTexts, std::string_view keepName,
                                int lv1) {
    auto fillLabels = [&](const HeroAndFriend& r) {
        SetLabel(HAFTexts, 0, std::to_string(r.lvNum));
        SetLabel(HAFTexts, 1, Tools::StatText(r.damageNum * Attribute::attribute1));
        SetLabel(HAFTexts, 2, "Level+1");
        SetLabel(HAFTexts, 3,
                 Double2Unit::D2U(NumberText(r.needGold * static_cast<double>(Attribute::attribute4))));
        SetLabel(HAFTexts, 4, "Attack+" + Tools::StatText(r.nextAddNum * Attribute::attribute1));
    };
    const bool isHero = keepName == keys::kHeroInfor;
    if (auto rec = ReadRecord(keepName)) {
        fillLabels(*rec);
        if (isHero) damageValue = rec->damageNum;
        DPSTextControl(0, damageValue);
        if (isHero) game::signals().heroLevelled.Emit(rec->lvNum);
        return;
    }
    // No record yet: a new one at level lv1. One that cannot be read (reported) is played from
    // level lv1 in memory and left as it is until the next purchase.
    HeroAndFriend rec = FirstRecord(*this, lv1);
    platform::Log(NumberText(rec.damageNum) + "zzz");
    fillLabels(rec);
    if (!Engine::Current().prefs().HasKey(keepName)) Engine::Current().prefs().SetString(keepName, rec.ToJson());
    if (isHero) damageValue = rec.damageNum;
    DPSTextControl(0, rec.damageNum);
}

void GameManager::HeroUp() {
    auto& prefs = Engine::Current().prefs();
    if (!prefs.HasKey(keys::kHeroInfor) || !prefs.HasKey(keys::kGoldNum)) return;
    HeroAndFriend rec = ReadRecord(keys::kHeroInfor).value_or(FirstRecord(*this, 1));
    double goldNum = game::Wallet::Balance(game::Currency::Juice);

    bool bought = false;
    auto price = [&] { return rec.needGold * static_cast<double>(Attribute::attribute4); };
    auto buyOne = [&](double p) {
        goldNum -= p;
        rec.lvNum += 1;
        rec.damageNum = CountNumGet(0, rec.lvNum);
        rec.nextAddNum = CountNumGet(0, rec.lvNum + 1) - rec.damageNum;
        rec.needGold = CountNumGet(1, rec.lvNum);
        damageValue = rec.damageNum;
        bought = true;
    };
    // Greying with isGift raises the limited offer and the "need more" notice; raising them
    // here as well would show each prompt twice for one unpaid step.
    auto shortage = [&](double p) { ButtonColorChange(heroUplevelImage, p, true); };
    const int levelBefore = rec.lvNum;
    if (upLevelNum <= 0) {
        if (Covers(goldNum, price())) {
            while (Covers(goldNum, price())) buyOne(price());
        } else {
            shortage(price());
        }
    } else {
        for (int k = 0; k < upLevelNum; ++k) {
            if (Covers(goldNum, price()))
                buyOne(price());
            else
                shortage(price());
        }
    }

    {
        // The juice paid and the levels it bought are one commit: a crash keeps both or neither.
        // The balance is written back even when nothing was bought, unless what is stored is no
        // balance (it is then left for the player's next real change).
        platform::Prefs::Transaction tx(prefs);
        if (bought || game::Wallet::Readable(game::Currency::Juice))
            game::Wallet::Set(game::Currency::Juice, goldNum);
        if (bought) prefs.SetString(keys::kHeroInfor, rec.ToJson());
        if (saved::ReadWhole(prefs, keys::kHeroMaxLevel).Or(0) < rec.lvNum)
            prefs.SetInt(keys::kHeroMaxLevel, rec.lvNum);
        tx.Commit();
    }
    SetLabel(heroText, 0, std::to_string(rec.lvNum));
    SetLabel(heroText, 1, Tools::StatText(rec.damageNum * Attribute::attribute1));
    UpLevelNumControl(upLevelNum);
    if (bought) {
        PlayLevelUp(rec.lvNum - levelBefore);
    } else {
        RefusePress(heroUplevelImage);
    }
    DPSTextControl(0, rec.damageNum);
    game::signals().heroLevelled.Emit(rec.lvNum);
}

void GameManager::PlayLevelUp(int levels) {
    if (upLevelAnim) {
        // One level plays it at its own size; a hundred at once, twice as large.
        float grow = 1.0f + 0.5f * static_cast<float>(std::log10(std::max(levels, 1)));
        platform::Node& fx = upLevelAnim->node();
        if (fx.hasRect()) {
            fx.rect().localScale = {grow, grow};
        } else {
            fx.transform().localScale = {grow, grow};
        }
        upLevelAnim->SetTrigger("levelUp");
    }
    event_sounds::Play(event_sounds::kLevelUp, levels > 1 ? 1.0f : 0.8f);
}

void GameManager::RefusePress(platform::Image* button) {
    event_sounds::Play(event_sounds::kNeedMore, 0.8f);
    if (!button || !button->node().hasRect()) return;
    platform::Node& n = button->node();
    // A shake still running started from the rest place; start over from there.
    if (shaking_.Get() != &n) {
        shaking_ = n.handle();
        shakeRest_ = n.rect().anchoredPosition;
    }
    StopRoutine("ShakeButton");
    n.rect().anchoredPosition = shakeRest_;
    StartRoutine("ShakeButton", ShakeNode(n.handle(), shakeRest_));
}

platform::Routine GameManager::ShakeNode(platform::NodeHandle node, platform::Vec2 rest) {
    // A quarter of a second to and fro, dying away.
    float t = 0;
    while (t < 0.25f) {
        platform::Node* n = node.Get();
        if (!n) co_return;
        float off = 10.0f * (1.0f - t / 0.25f) * std::sin(t * 80.0f);
        n->rect().anchoredPosition = {rest.x + off, rest.y};
        co_await platform::NextFrame();
        t += platform::Time::deltaTime();
    }
    if (platform::Node* n = node.Get()) n->rect().anchoredPosition = rest;
}

void GameManager::MarkPurchaseSize(std::string_view handler, int num) {
    if (!sizeButtonsFound_) {
        // The controls bound to a size handler in the bottom panels, each with its size.
        sizeButtonsFound_ = true;
        std::vector<platform::Node*> walk(UpPanels.begin(), UpPanels.end());
        while (!walk.empty()) {
            platform::Node* n = walk.back();
            walk.pop_back();
            if (!n) continue;
            walk.insert(walk.end(), n->children().begin(), n->children().end());
            auto* b = n->Get<platform::Button>();
            auto* img = n->Get<platform::Image>();
            if (!b || !img) continue;
            const std::string& h = b->onClick.handler;
            if (h != kHeroSizeHandler && h != kPartnerSizeHandler) continue;
            sizeButtons_.push_back({img, img->sprite, h, std::atoi(b->onClick.arg.c_str())});
        }
    }
    for (SizeButton& s : sizeButtons_) {
        if (s.handler != handler) continue;
        bool chosen = s.num == num || (num <= 0 && s.num <= 0);
        s.image->sprite = chosen ? kChosenSize : s.sprite;
    }
}

void GameManager::UpLevelNumControl(int num) {
    upLevelNum = num;
    MarkPurchaseSize(kHeroSizeHandler, num);
    double g = game::Wallet::Balance(game::Currency::Juice);
    if (!Engine::Current().prefs().HasKey(keys::kHeroInfor)) return;
    const std::optional<HeroAndFriend> parsed = ReadRecord(keys::kHeroInfor).value_or(FirstRecord(*this, 1));
    const int L = parsed->lvNum;

    int lv = L;
    int count = 0;
    double total = 0;
    while (num <= 0 || count < num) {
        double p = CountNumGet(1, lv) * static_cast<double>(Attribute::attribute4);
        if (!Covers(g, p)) break;
        total += p;
        g -= p;
        ++lv;
        ++count;
    }
    double added = 0;
    if (count >= 1) {
        added = CountNumGet(0, lv) - CountNumGet(0, L);
    } else {
        count = 1;
        total = parsed->needGold * static_cast<double>(Attribute::attribute4);
        added = CountNumGet(0, L + 1) - CountNumGet(0, L);
        ButtonColorChange(heroUplevelImage, total, false);
    }
    SetLabel(heroText, 2, "Level+" + std::to_string(count));
    SetLabel(heroText, 3, Double2Unit::D2U(NumberText(total)));
    SetLabel(heroText, 4, "Attack+" + Tools::StatText(added * Attribute::attribute1));
}

void GameManager::Refresh() {
    GoldTextChange(Double2Unit::D2U(NumberText(game::Wallet::Balance(game::Currency::Juice))));
    DPSTextReflash();
    UpLevelNumControl(upLevelNum);
}

void GameManager::UpLevelTest() {
    // With single-level purchases the preview does not depend on the balance.
    if (upLevelNum != 1) UpLevelNumControl(upLevelNum);
}

void GameManager::FriendUpLevelControl(int num) {
    friendUpLevelNum = num;
    MarkPurchaseSize(kPartnerSizeHandler, num);
}

void GameManager::DPSTextControl(int i, double damage) {
    if (i == 0) {
        double hero = Attribute::attribute1 * damage;
        SetLabel(DPSTexts, 1, Tools::StatText(hero));
        if (hero > StoredNumber(keys::kHeroMaxDps))
            Engine::Current().prefs().SetString(keys::kHeroMaxDps, NumberText(hero));
    }
    SetLabel(DPSTexts, 2, Tools::StatText(friendDPS * Attribute::attribute7));
}

void GameManager::DPSTextReflash() {
    double d = damageValue * Attribute::attribute1;
    SetLabel(DPSTexts, 1, Tools::StatText(d));
    SetLabel(heroText, 1, Tools::StatText(d));
    SetLabel(DPSTexts, 2, Tools::StatText(friendDPS * Attribute::attribute7));
    if (d > StoredNumber(keys::kHeroMaxDps))
        Engine::Current().prefs().SetString(keys::kHeroMaxDps, NumberText(d));
}

void GameManager::ButtonColorChange(platform::Image* image, double gold, bool isGift) {
    if (isGift) {
        game::signals().offerRequested.Emit(17);
        game::Wallet::ReportShort(game::Currency::Juice);
    }
    if (!image) return;
    for (auto& entry : imageColors) {
        if (entry.image == image) {
            entry.needgold = gold;
            return;
        }
    }
    ImageColor entry{image, gold};
    ShowGreyed(entry, true);
    imageColors.push_back(std::move(entry));
}

void GameManager::ShowGreyed(ImageColor& e, bool greyed) {
    if (!e.image) return;
    if (greyed) {
        e.image->color = platform::Color::Grey();
        if (e.sprite.empty()) {
            std::string grey = GreySprite(e.image->sprite);
            if (!grey.empty()) {
                e.sprite = e.image->sprite;
                e.image->sprite = grey;
            }
        }
        if (!e.price) {
            platform::Node* label = e.image->node().Find("price");
            e.price = label ? label->Get<platform::Text>() : nullptr;
            if (e.price) e.priceColor = e.price->color;
        }
        if (e.price) e.price->color = kShortPrice;
        return;
    }
    e.image->color = platform::Color::White();
    if (!e.sprite.empty()) e.image->sprite = e.sprite;
    e.sprite.clear();
    if (e.price) e.price->color = e.priceColor;
}

void GameManager::ClearGreyed() {
    for (auto& e : imageColors) ShowGreyed(e, false);
    imageColors.clear();
}

void GameManager::ButtonColorTest() {
    imageColorTestTime += platform::Time::deltaTime();
    if (imageColorTestTime <= 0.5f) return;
    const double goldNum = game::Wallet::Balance(game::Currency::Juice);
    std::erase_if(imageColors, [&](ImageColor& e) {
        if (!Covers(goldNum, e.needgold)) return false;
        ShowGreyed(e, false);
        return true;
    });
    imageColorTestTime = 0;
}
