/*
 * Runs the partners that fight for the player, from their panel rows to their attacks and bullets.
 * Start finds the row's labels, loads the table and lets FriendInforRead choose between the saved
 * record and the locked state. Unlocking and levelling save the record together with the payment,
 * then bring damageValue, the shared friendDPS sum and the row into line with it. Update keeps two
 * clocks, one for attacks and one for refreshing the row when the juice balance or level step
 * changes. Hits reach the battle through BattlePort, after a delay or when a Bullet lands.
 */
#include "companions/friend.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "companions/labels.h"
#include "companions/level_purchase.h"
#include "core/attribute.h"
#include "core/data_tables.h"
#include "core/keys.h"
#include "game/battle_port.h"
#include "game/signals.h"
#include "game/switches.h"
#include "game/wallet.h"
#include "platform/clock.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/registry.h"
#include "platform/time.h"

using companions::Big;
using Tools::StatText;
using companions::LabelAt;
using companions::SetText;
using platform::Engine;

namespace {

// The fastest a partner attacks, however large the speed bonus.
constexpr double kShortestInterval = 0.05;
// Where a locked partner waits, off the screen.
constexpr platform::Vec2 kLockedPos{-11, 0};

// Non-owning list of the living partners, kept by the constructor and destructor so that
// SumOfPartners can walk them. As a local static it is built on first use, before the first
// partner is added.
std::vector<Friend*>& Partners() {
    static std::vector<Friend*> all;
    return all;
}

// Turns NaN into 0 and an infinity into the largest double of its sign. NaN is tested first
// because its comparisons are all false, so clamp would let it through.
double Finite(double v) {
    if (std::isnan(v)) return 0;
    return std::clamp(v, -DBL_MAX, DBL_MAX);
}

}  // namespace

Friend::Friend() {
    Partners().push_back(this);
}

Friend::~Friend() {
    std::erase(Partners(), this);
}

void Friend::Bind(platform::RefTable& t) {
    t.Field("friendID", friendID);
    t.Ref("bornPos", bornPos);
    t.Optional("bornAnim", bornAnim);
    t.Field("bornRise", bornRise);
    t.Field("isFarAttacker", isFarAttacker);
    t.Optional("fireObject", fireObject);
    t.Optional("fireStarPos", fireStarPos);
    t.Ref("friendPanel", friendPanel);
    t.Optional("fireSound", fireSound);
}

void Friend::Start() {
    // The row's labels and buttons, by their names in the row.
    unlockButton = friendPanel->Find("unlockButton");
    upLevelButton = friendPanel->Find("upfriendButton");
    unlockImage = unlockButton ? unlockButton->Get<platform::Image>() : nullptr;
    uplevelImage = upLevelButton ? upLevelButton->Get<platform::Image>() : nullptr;
    if (platform::Node* head = friendPanel->Find("friendheadImage")) {
        headImage = head->Get<platform::Image>();
        if (platform::Node* fx = head->Find("friendheadImageEffect")) upLevelAnim = fx->Get<platform::Animator>();
    }
    // Must be filled before friendInforText, which reuses its first and third labels. FillLabels
    // and Preview therefore write the same two texts, and the later call wins.
    upFriendTextList = {LabelAt(friendPanel, "upfriendButton/attackAddText"),
                        LabelAt(friendPanel, "upfriendButton/levelAddText"),
                        LabelAt(friendPanel, "upfriendButton/needGoldText")};
    friendInforText = {LabelAt(friendPanel, "friendName"), LabelAt(friendPanel, "friendlvnum"),
                       LabelAt(friendPanel, "dmg"), upFriendTextList[0], upFriendTextList[2]};
    unlockNeedText = LabelAt(friendPanel, "unlockButton/unlockNeed");

    partnerManager = OrvaneData::LoadTable<OrvaneData::PartnerManager>("partner");
    if (platform::Node* body = node().Find("body")) friendAnim = body->Get<platform::Skeleton>();
    if (friendAnim) friendAnim->Play("newAnimation", 1);
    // The at() call throws when friendID is outside the table, so a wrong scene value stops here
    // instead of reading past the array.
    const auto& row = partnerManager->partnerArray.at(static_cast<std::size_t>(friendID));
    animatorTime = row.coolDownTime;
    creatDamageTime = row.creatDamageTime;
    FriendInforRead();
    game::signals().rebirth.Connect(node(), [this] { ZhuanShengOPen(); });
}

// The price grows by a constant factor per level: an unlockCost of 100 and a rate of 2 give 800 at
// lvNum 3 when attribute11 is 1. At lvNum 0 the power is 1, so the first upgrade costs as much as
// the unlock at the same attribute11.
double Friend::LevelPrice(int lvNum) const {
    return friendInfor.unlockCost * std::pow(static_cast<double>(friendInfor.upLevelCostRate), lvNum) *
           static_cast<double>(Attribute::attribute11);
}

// Level 0 gives attackNum itself, which is why FriendUnlock can assign that figure directly.
double Friend::DamageAt(int lvNum) const {
    return friendInfor.attackNum * std::pow(static_cast<double>(friendInfor.attackUpRate), lvNum);
}

void Friend::ShowPortrait() {
    if (headImage) headImage->sprite = "伙伴头像/" + std::to_string(friendID);
}

void Friend::FillLabels() {
    SetText(friendInforText[0], friendInfor.friendName);
    // lvNum counts from 0 while the row counts from 1, so a newly unlocked partner shows level 1.
    SetText(friendInforText[1], std::to_string(friendInfor.lvNum + 1));
    SetText(friendInforText[2], StatText(damageValue));
    // The gain of a single level: damage 100 at a rate of 1.5 shows 50. Preview, called later by
    // each caller, replaces it with the gain for the chosen step.
    SetText(friendInforText[3], "Attack+" + StatText(damageValue * (friendInfor.attackUpRate - 1.0)));
    SetText(friendInforText[4], Big(LevelPrice(friendInfor.lvNum)));
}

void Friend::FriendInforRead() {
    auto& prefs = Engine::Current().prefs();
    const std::string key = keys::PartnerKey(
        partnerManager->partnerArray.at(static_cast<std::size_t>(friendID)).partnerName);
    std::optional<FriendInfor> rec;
    if (prefs.HasKey(key)) {
        rec = FriendInfor::FromJson(prefs.GetString(key));
        if (!rec) platform::Log("unreadable partner record under ", key);
    }
    ShowPortrait();
    // A missing record, an unreadable one and one with isBorn false all fall through to the locked
    // state below.
    if (rec && rec->isBorn) {
        friendInfor = *rec;
        isBorn = true;
        if (unlockButton) unlockButton->SetActive(false);
        if (upLevelButton) upLevelButton->SetActive(true);
        damageValue = DamageAt(friendInfor.lvNum);
        FillLabels();
        node().SetPosition(bornPos->position());
        PartnersChanged();
        Preview();
        return;
    }
    // Locked: the table's figures and the unlock price.
    const auto& row = partnerManager->partnerArray.at(static_cast<std::size_t>(friendID));
    isBorn = false;
    damageValue = 0;
    if (unlockButton) unlockButton->SetActive(true);
    if (upLevelButton) upLevelButton->SetActive(false);
    unlocknum = row.unlockCost * static_cast<double>(Attribute::attribute11);
    SetText(friendInforText[0], row.partnerName);
    SetText(friendInforText[1], "1");
    SetText(friendInforText[2], StatText(row.attackNum));
    SetText(unlockNeedText, Big(unlocknum));
    if (auto* port = game::BattlePort::Current()) port->ButtonColorChange(unlockImage, unlocknum, false);
}

// A bonus of 1 doubles the speed, so a table time of 2 seconds becomes 1. The negated test also
// catches a NaN speed, which falls back to 1, and the last comparison sends a NaN interval to the
// floor.
double Friend::AttackInterval() const {
    double speed = Attribute::attribute10 + 1;
    if (!(speed > 0) || !std::isfinite(speed)) speed = 1;
    double interval = static_cast<double>(animatorTime) / speed;
    return interval >= kShortestInterval ? interval : kShortestInterval;
}

double Friend::HitDamage() const {
    double d = damageValue * Attribute::attribute7;
    int r = Engine::Current().random().Range(0, 100);
    // attribute8 acts as a percentage: 25 beats a roll of 24 but not one of 25. A critical hit
    // with attribute9 at 1 does double damage.
    if (Attribute::attribute8 > static_cast<float>(r)) d *= Attribute::attribute9 + 1;
    return Finite(d);
}

void Friend::Update() {
    const float dt = platform::Time::deltaTime();
    if (isBorn) {
        fireTime += dt;
        if (AttackInterval() < fireTime) {
            // Starts again from zero instead of keeping the excess, so a long frame yields one
            // attack and not a burst.
            fireTime = 0;
            Attack();
        }
    }
    uplevelTestnum += dt;
    // Checks the row about twice a second, so the walk over level prices does not run on every
    // frame.
    if (uplevelTestnum <= 0.5f) return;
    uplevelTestnum = 0;
    const int n = game::Switches::friendUpLevelNum;
    const double juice = game::Wallet::Balance(game::Currency::Juice);
    if (n == upLevelNumControl && juice == fruitnum) return;
    if (isBorn) {
        Preview();
    } else {
        if (juice < unlocknum)
            if (auto* port = game::BattlePort::Current()) port->ButtonColorChange(unlockImage, unlocknum, false);
        // Remembers what the row was last checked against, so the test above returns early until
        // the step or balance changes. Preview does the same for an unlocked partner.
        upLevelNumControl = n;
        fruitnum = juice;
    }
}

void Friend::Attack() {
    if (friendAnim) friendAnim->Play("newAnimation", 1);
    // A far partner without a bullet template falls back to the near attack.
    if (isFarAttacker && fireObject) {
        FireBullet();
        return;
    }
    StartRoutine(NearHit());
}

platform::Routine Friend::NearHit() {
    co_await platform::Wait(creatDamageTime);
    // Worked out after the wait, so the hit uses the bonuses of that moment. A partner locked by a
    // rebirth meanwhile has damageValue 0, and the test below drops its hit.
    double d = HitDamage();
    if (d > 0)
        if (auto* port = game::BattlePort::Current()) port->Hit(d, false);
}

void Friend::FireBullet() {
    platform::Node* shot = fireObject->Clone(fireObject->parent());
    shot->SetName("bullet(Clone)");
    shot->SetPosition(fireStarPos ? fireStarPos->position() : node().position());
    // The damage, critical roll included, is fixed at launch; later level or bonus changes do not
    // alter a bullet in flight. It is set before the clone is activated.
    if (auto* b = shot->GetBehaviour<Bullet>()) b->damageValue = HitDamage();
    shot->SetActive(true);
    if (fireSound && game::Switches::soundEffctPlay) fireSound->Play();
}

void Friend::Preview() {
    const int n = game::Switches::friendUpLevelNum;
    const double juice = game::Wallet::Balance(game::Currency::Juice);
    const int L = friendInfor.lvNum;
    auto price = [this](int lv) { return LevelPrice(lv); };
    LevelWalk w = WalkLevels(juice, L, n, price);
    // When not even one level is affordable, the row still shows the next one: with 10 juice and a
    // price of 12 it reads Level+1 at 12.
    if (w.levels == 0) {
        w = {1, price(L)};
        if (auto* port = game::BattlePort::Current()) port->ButtonColorChange(uplevelImage, w.total, false);
    }
    // Far up the levels both damages overflow to infinity: the gain is infinite, not NaN.
    const double next = DamageAt(L + w.levels);
    SetText(upFriendTextList[0], "Attack+" + StatText(std::isinf(next) ? next : next - damageValue));
    SetText(upFriendTextList[1], "Level+" + std::to_string(w.levels));
    SetText(upFriendTextList[2], Big(w.total));
    upLevelNumControl = n;
    fruitnum = juice;
    uplevelTestnum = 0;
}

void Friend::FriendUnlock() {
    if (isBorn || !HasJuiceKey()) return;
    const auto& row = partnerManager->partnerArray.at(static_cast<std::size_t>(friendID));
    // Computed afresh because unlocknum keeps the attribute11 of the last FriendInforRead.
    const double price = row.unlockCost * static_cast<double>(Attribute::attribute11);
    FriendInfor rec;
    rec.isBorn = true;
    rec.friendName = row.partnerName;
    rec.lvNum = 0;
    rec.attackNum = row.attackNum;
    rec.attackUpRate = row.attackUpRate;
    rec.unlockCost = row.unlockCost;
    rec.upLevelCostRate = row.upLevelCostRate;
    auto& prefs = Engine::Current().prefs();
    {
        platform::Prefs::Transaction tx(prefs);
        // PayablePrice comes first so that an infinite, NaN or non-positive price never reaches
        // the wallet. The partner's own fields change only after the commit, so a refused payment
        // leaves it locked.
        if (!PayablePrice(price) || !game::Wallet::Pay(game::Currency::Juice, price)) {
            game::Wallet::ReportShort(game::Currency::Juice);
            game::signals().offerRequested.Emit(17);
            return;
        }
        prefs.SetString(keys::PartnerKey(row.partnerName), rec.ToJson());
        tx.Commit();
    }
    friendInfor = rec;
    isBorn = true;
    damageValue = rec.attackNum;
    FillLabels();
    if (bornAnim) {
        bornAnim->node().SetPosition(bornPos->position() + platform::Vec2{0, bornRise});
        bornAnim->SetTrigger("born");
    }
    node().SetPosition(bornPos->position());
    if (unlockButton) unlockButton->SetActive(false);
    if (upLevelButton) upLevelButton->SetActive(true);
    PartnersChanged();
    Preview();
}

void Friend::FriendUp() {
    if (!isBorn || !HasJuiceKey()) return;
    const std::string key = keys::PartnerKey(friendInfor.friendName);
    auto& prefs = Engine::Current().prefs();
    if (!prefs.HasKey(key)) return;
    // The stored record is the one to raise: the tavern changes its mission flag.
    if (auto stored = FriendInfor::FromJson(prefs.GetString(key))) friendInfor = *stored;
    auto price = [this](int lv) { return LevelPrice(lv); };
    // BuyLevels calls the lambda inside its transaction, after the payment. It saves a raised
    // copy, and friendInfor itself moves only by the returned count, which is 0 when nothing was
    // bought.
    int bought = BuyLevels(friendInfor.lvNum, game::Switches::friendUpLevelNum, price, uplevelImage, [&](int levels) {
        FriendInfor next = friendInfor;
        next.lvNum += levels;
        prefs.SetString(key, next.ToJson());
    });
    friendInfor.lvNum += bought;
    damageValue = DamageAt(friendInfor.lvNum);
    PartnersChanged();
    FillLabels();
    if (bought > 0 && upLevelAnim) upLevelAnim->SetTrigger("levelUp");
    Preview();
}

void Friend::ZhuanShengOPen() {
    auto& prefs = Engine::Current().prefs();
    const std::string key = keys::PartnerKey(
        partnerManager->partnerArray.at(static_cast<std::size_t>(friendID)).partnerName);
    if (!prefs.HasKey(key)) return;
    node().SetPosition(kLockedPos);
    if (unlockButton) unlockButton->SetActive(true);
    // The record must go before FriendInforRead runs, or that call would find it and bring the
    // partner back.
    prefs.DeleteKey(key);
    isBorn = false;
    damageValue = 0;
    fireTime = 0;
    // Needed here because the locked branch of FriendInforRead does not renew the friendDPS sum,
    // which would still count this partner.
    PartnersChanged();
    FriendInforRead();
}

double Friend::SumOfPartners() {
    double sum = 0;
    for (const Friend* f : Partners())
        if (f->isBorn) sum += f->damageValue;
    // Large damages can overflow when added together, so the sum is bounded as well as the single
    // hits.
    return Finite(sum);
}

void Friend::PartnersChanged() {
    game::Switches::friendDPS = SumOfPartners();
    if (auto* port = game::BattlePort::Current()) port->Refresh();
}

// ---- Bullet ----------------------------------------------------------------------------------

void Bullet::Bind(platform::RefTable& t) {
    t.Field("speed", speed);
    t.Field("lifeTime", lifeTime);
    t.Field("hitRadius", hitRadius);
}

void Bullet::Update() {
    if (landed_) return;
    const float dt = platform::Time::deltaTime();
    age += dt;
    auto* port = game::BattlePort::Current();
    if (!port || age > lifeTime) {
        landed_ = true;
        node().Destroy();
        return;
    }
    // The target is read anew each frame, so the bullet follows it when it moves.
    platform::Vec2 target = port->TargetPosition();
    platform::Vec2 d = target - node().position();
    float len = d.Length();
    float step = speed * dt;
    // Lands when this frame's step would reach the hit circle: with a step of 0.2 and a radius of
    // 0.5, at a distance of 0.7 or less. Otherwise len exceeds the step, so the move below cannot
    // overshoot.
    if (len <= step + hitRadius) {
        Land();
        return;
    }
    node().SetPosition(node().position() + d * (step / len));
}

void Bullet::OnTriggerEnter2D(platform::Collider2D& other) {
    if (other.tag == "fruit" || other.tag == "boss") Land();
}

void Bullet::Land() {
    // Both Update and the trigger callback can land the bullet; this flag keeps it to one hit.
    if (landed_) return;
    landed_ = true;
    if (damageValue > 0)
        if (auto* port = game::BattlePort::Current()) port->Hit(damageValue, false);
    node().Destroy();
}
