/*
 * The reward box goes round a cycle: parked off to the side, carried by the elf, dropped, resting
 * on the ground, opened, faded and parked again. falling_, canFire and isFire mark the stages, and
 * each step checks them so that it happens once a flight. Opening either spills coins or shows one
 * of two offers, whose rewards are paid through hooks registered in Start. A pending offer is kept
 * apart from the box's own state, so it outlasts the fade and ends only when it is granted, closed
 * or replaced.
 */
#include "companions/reward_box.h"

#include <algorithm>
#include <cmath>

#include "companions/skill_control.h"
#include "core/attribute.h"
#include "core/double2unit.h"
#include "core/keys.h"
#include "core/number_text.h"
#include "game/battle_port.h"
#include "game/currency.h"
#include "game/reward_hooks.h"
#include "game/switches.h"
#include "game/wallet.h"
#include "platform/clock.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/time.h"

using platform::Engine;

namespace {

constexpr platform::Vec2 kParked{-7, 3};
constexpr platform::Vec2 kCarried{0.364f, -0.208f};
constexpr float kFallGravity = 0.6f;
constexpr int kJuiceOfferId = 30;
constexpr int kCoolDownOfferId = 31;

// The box behind a node handle, so a grant that outlives the scene does nothing.
RewardBox* BoxAt(const platform::NodeHandle& h) {
    platform::Node* n = h.Get();
    return n ? n->GetBehaviour<RewardBox>() : nullptr;
}

}  // namespace

void RewardBox::Bind(platform::RefTable& t) {
    if (const auto* images = t.RawField("boxImages"); images && images->is_array())
        for (const auto& s : *images)
            if (s.is_string()) boxImages.push_back(s.get<std::string>());
    t.Ref("moreGoldPanel", moreGoldPanel);
    t.Ref("moreGoldText", moreGoldText);
    t.Ref("skillCoolDownPanel", skillCoolDownPanel);
    t.Refs("skillControls", skillControls);
    t.Optional("openSound", openSound);
}

// home_ is taken while the box still has its scene parent, and before Park, which moves the box
// back under it. The hooks hold a node handle instead of this, so they can find out that the box
// is gone.
void RewardBox::Start() {
    boxSprites = node().Get<platform::SpriteRenderer>();
    body_ = node().Get<platform::Body2D>();
    home_ = node().parent();
    platform::NodeHandle self = node().handle();
    game::RewardHooks::Register(kJuiceOfferId, [self] {
        if (auto* box = BoxAt(self)) box->AwarGoldGet();
    });
    game::RewardHooks::Register(kCoolDownOfferId, [self] {
        if (auto* box = BoxAt(self)) box->SkillAllCoolDown();
    });
    Park();
}

// Parking first stops a timer or fade left from the last flight; a fade that ended later would
// take the box off the elf. kCarried is an offset from the elf, so the parent is set before it.
void RewardBox::Attach(platform::Node& elf) {
    Park();
    node().SetParent(&elf);
    node().transform().localPosition = kCarried;
}

// The world position is read before the parent changes and set again after, so the box starts
// falling from where the elf carried it.
void RewardBox::Drop() {
    platform::Vec2 at = node().position();
    node().SetParent(home_);
    node().SetPosition(at);
    falling_ = true;
    if (body_) {
        body_->SetVelocity({0, 0});
        body_->SetGravityScale(kFallGravity);
    }
}

// Resets all that a flight changes, from any stage. White also restores the alpha that Fade
// lowered. awardgoldNum and coolDownOffered are left alone, since their panels may still be open.
void RewardBox::Park() {
    StopRoutine("OpenLater");
    StopRoutine("Fade");
    if (node().parent() != home_) node().SetParent(home_);
    node().SetPosition(kParked);
    if (body_) {
        body_->SetVelocity({0, 0});
        body_->SetGravityScale(0);
    }
    if (boxSprites) {
        boxSprites->color = platform::Color::White();
        if (!boxImages.empty()) boxSprites->sprite = boxImages[0];
    }
    canFire = false;
    isFire = false;
    falling_ = false;
}

void RewardBox::OnTriggerEnter2D(platform::Collider2D& other) {
    // Only a dropped box reacts to the ground, and only once; one carried past it or already
    // landed doesn't start the timer.
    if (other.tag != "ground" || canFire || !falling_) return;
    canFire = true;
    falling_ = false;
    // It rests on the ground line (the ground is a trigger and would not hold it).
    if (body_) {
        body_->SetVelocity({0, 0});
        body_->SetGravityScale(0);
    }
    StartRoutine("OpenLater", OpenLater(4));
}

platform::Routine RewardBox::OpenLater(float seconds) {
    co_await platform::Wait(seconds);
    GiftGet();
}

void RewardBox::GiftGet() {
    // canFire demands a landing first, and isFire turns away a second opening until Park clears
    // both.
    if (!canFire || isFire) return;
    isFire = true;
    if (openSound && game::Switches::soundEffctPlay) openSound->Play();
    auto& prefs = Engine::Current().prefs();
    if (!prefs.HasKey(keys::kTeacherOver3)) {
        SpillCoins();
        return;
    }
    int r = Engine::Current().random().Range(0, 100);
    // A roll of 90 or more offers the cooldown reset, 35 to 89 the juice, and below 35 the coins
    // spill at once.
    if (r >= 90) {
        coolDownOffered = true;
        skillCoolDownPanel->SetActive(true);
        StartRoutine("Fade", Fade());
    } else if (r >= 35) {
        int stage = prefs.HasKey(keys::kLevelNum) ? prefs.GetInt(keys::kLevelNum) : 0;
        auto* port = game::BattlePort::Current();
        // If the formula gives 50, the offer is 5000. The amount is kept until AwarGoldGet pays
        // it; without a battle port it is 0 and nothing is paid.
        awardgoldNum = port ? port->Formula(6, stage) * 100 : 0;
        moreGoldText->text = Tools::Double2Unit::D2U(Tools::NumberText(awardgoldNum));
        moreGoldPanel->SetActive(true);
        StartRoutine("Fade", Fade());
    } else {
        SpillCoins();
    }
}

void RewardBox::SpillCoins() {
    auto& prefs = Engine::Current().prefs();
    int stage = prefs.HasKey(keys::kLevelNum) ? prefs.GetInt(keys::kLevelNum) : 1;
    auto* port = game::BattlePort::Current();
    if (port) {
        double value = port->Formula(6, stage) * 10 * Attribute::attribute20;
        int count = Engine::Current().random().Range(6, 8);
        // Each coin is launched with the full value, not a share of it: a formula result of 50
        // with attribute20 at 1 makes 500 a coin.
        for (int k = 0; k < count; ++k) port->LaunchCoinFrom(node().position(), value, kFallGravity);
    }
    StartRoutine("Fade", Fade());
}

// Alpha shrinks by a share of itself each frame and would not reach 0, so the loop stops at 0.1:
// at 0.02 s a frame it is multiplied by 0.98, which takes about 114 frames or 2.3 s. The clamp
// keeps a frame longer than a second from making alpha negative.
platform::Routine RewardBox::Fade() {
    if (boxSprites && boxImages.size() > 1) boxSprites->sprite = boxImages[1];
    while (boxSprites && boxSprites->color.a > 0.1f) {
        float t = std::clamp(platform::Time::deltaTime(), 0.0f, 1.0f);
        auto& c = boxSprites->color;
        c = {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, c.a * (1 - t)};
        co_await platform::NextFrame();
    }
    Park();
}

void RewardBox::AwarGoldGet() {
    // Granted once: a second completion of the same video finds nothing left to give.
    double award = awardgoldNum;
    awardgoldNum = 0;
    // An overflowed award is dropped here, so the juice balance can't become infinite through it.
    if (std::isfinite(award) && award > 0) game::Wallet::Add(game::Currency::Juice, award);
    moreGoldPanel->SetActive(false);
}

void RewardBox::SkillAllCoolDown() {
    // Without an offer still open the skills are left as they are, so a repeated or late call only
    // hides the panel.
    if (coolDownOffered)
        for (SkillControl* s : skillControls)
            if (s) s->SkillAllCoolDown();
    coolDownOffered = false;
    skillCoolDownPanel->SetActive(false);
}

// Clearing both offers means a hook that fires after closing grants nothing.
void RewardBox::OfferClose() {
    awardgoldNum = 0;
    coolDownOffered = false;
    moreGoldPanel->SetActive(false);
    skillCoolDownPanel->SetActive(false);
}
