// Presses on the battle area, drag attack, and the feedback of every hit.

#include <algorithm>
#include <cmath>

#include "battle/game_manager.h"
#include "battle/event_sounds.h"
#include "battle/hero_animator_control.h"
#include "battle/hero_attack.h"
#include "core/double2unit.h"
#include "core/number_text.h"
#include "game/drag_attack.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/time.h"

using platform::Node;
using platform::NodeHandle;

// Runs once per press: touchNum stays 1 until GameButtonUp, so a second down event before the
// release sets isClick and goes no further.
void GameManager::GameButtonDown() {
    isClick = true;
    platform::Vec2 pointer = platform::Input::pointerPosition();
    if (touchNum != 0) return;
    ClickBlinkControl(pointer);
    GameInforControl(-1, true);
    ClickGold();
    AnimatorButtonDown();
    // The hero swings with every counted press, as with drag hits.
    if (heroAttack) heroAttack->AttackControl();
    touchNum = 1;
}

// Reopens both press gates: touchNum for the next GameButtonDown, and the static attackTouch that
// lets HeroAnimatorControl strike again.
void GameManager::GameButtonUp() {
    isClick = false;
    HeroAnimatorControl::attackTouch = 0;
    touchNum = 0;
}

void GameManager::DragIng() {
    if (!game::DragAttack::IsOn()) return;
    platform::Vec2 world = ScreenToWorldPoint(platform::Input::pointerPosition());
    // The line follows the pointer on each call while drag attack is on, even when the timer below
    // holds the attack back.
    dragLine->SetPosition(world);
    // Moving attacks at most every 0.0417 s; the held-still attack shares the timer.
    if (dragTime > 0.0417f) {
        GameInforControl(-1, false);
        AnimatorButtonDown();
        if (heroAttack) heroAttack->AttackControl();
        ClickGold();
        dragTime = 0;
    }
}

void GameManager::IsDragChange() {
    game::DragAttack::Toggle();
}

void GameManager::ClickBlinkControl(platform::Vec2 screenPosition) {
    if (platform::Screen::reducedMotion()) return;  // no flash for a player who asked for less motion
    platform::Vec2 world = ScreenToWorldPoint(screenPosition);
    // A null result means there is nothing to reuse, so the pool grows by one clone and later
    // presses can take that clone again.
    Node* blink = TakeFromPool(clickBlinkPool);
    if (!blink) {
        blink = clickBlink->Clone(WorldParent());
        blink->SetName("clickBlink(Clone)");
    }
    blink->SetPosition(world);
    blink->SetActive(true);
    StartRoutine(InsClickBlinkHide(blink->handle()));
}

// Takes a handle, not a pointer, because the node may be destroyed during the wait. A live one is
// hidden before it goes into the pool, so TakeFromPool is not offered a blink that is still
// showing.
platform::Routine GameManager::InsClickBlinkHide(NodeHandle insclickBlink) {
    co_await platform::Wait(0.3);
    if (Node* n = insclickBlink.Get()) {
        n->SetActive(false);
        clickBlinkPool.push_back(insclickBlink);
    }
}

void GameManager::AnimatorButtonDown() {
    if (fruitAnimTime > 0.1f && !isChange) {
        // A new swing may start after 0.1 s, but the return to "1" comes 0.2 s after the last one.
        // Left running, that older return would cut the new animation short.
        StopRoutine("StopFruitAnim");
        if (fruit && fruitAnimator) fruitAnimator->Play("2", 1);
        StartRoutine("StopFruitAnim", StopFruitAnim());
        fruitAnimTime = 0;
    }
}

platform::Routine GameManager::StopFruitAnim() {
    co_await platform::Wait(0.2);
    if (fruit && fruitAnimator) fruitAnimator->Play("1", 0);
}

void GameManager::AttackLine() {
    if (fruitFly) fruitFly->Play();
    // Steps 0, 1, 2 and back to 0, and is raised before use, so from 0 the next trigger goes to
    // index 1. The size check skips the trigger when the list is shorter than three.
    frui2num = frui2num == 2 ? 0 : frui2num + 1;
    if (static_cast<std::size_t>(frui2num) < attackAnims.size())
        attackAnims[static_cast<std::size_t>(frui2num)]->SetTrigger("attack");
}

void GameManager::DamageTextUp(double value) {
    ShowDamageText(DamageKind::Plain, value);
}
void GameManager::DamageTextUp2(double value) {
    ShowDamageText(DamageKind::Critical, value);
}
void GameManager::DamageTextUp3(double value) {
    ShowDamageText(DamageKind::KillShot, value);
}

// Each kind has its own pool and template, and DamageTextInPool gets the same kind, so a node goes
// back to the pool its template belongs to.
void GameManager::ShowDamageText(DamageKind kind, double value) {
    auto& pool = kind == DamageKind::Plain      ? damageTextPool
                 : kind == DamageKind::Critical ? damageTextPool2
                                                : damageTextPool3;
    Node* templ = kind == DamageKind::Plain      ? damageTextFather
                  : kind == DamageKind::Critical ? damageTextFather2
                                                 : damageTextFather3;
    Node* obj = TakeFromPool(pool);
    if (!obj) {
        obj = templ->Clone(templ->parent());
        obj->SetName(templ->name() + "(Clone)");
    }
    float drift = 0;
    // DamageTextSpread also fills drift, so this has to come before the routine below is started
    // with it.
    PlaceAtWorld(*obj, FruitPosition() + DamageTextSpread(drift));
    obj->SetActive(true);
    if (Node* label = obj->Find("damageText")) {
        if (auto* text = label->Get<platform::Text>()) {
            text->text = Tools::Double2Unit::D2U(Tools::NumberText(value));
            // LayerDamageTexts sets the alpha of plain numbers only, so critical and kill-shot
            // texts get their full strength here.
            text->color.a = 1;
        }
        if (auto* anim = label->Get<platform::Animator>()) anim->SetTrigger("Isdamage");
    }
    LayerDamageTexts(*obj, kind);
    const char* routine = kind == DamageKind::Plain      ? "DamageTextInPool"
                          : kind == DamageKind::Critical ? "DamageTextInPool2"
                                                         : "DamageTextInPool3";
    StartRoutine(routine, DamageTextInPool(obj->handle(), kind, drift));
    if (kind != DamageKind::Plain) event_sounds::Play(event_sounds::kCritical, 0.8f, FruitPosition());
}

platform::Vec2 GameManager::DamageTextSpread(float& drift) {
    // A low-discrepancy walk (golden ratio steps): fast hits land spread out, never in one
    // column, and the run stays repeatable without drawing on the game's random source.
    ++damageTextCount_;
    auto frac = [](double v) { return static_cast<float>(v - std::floor(v)); };
    // At count 1, u is about 0.618 and w about 0.755, giving a drift of 0.14 and an offset of
    // (0.11, 0.13). At count 2, u is about 0.236 and the drift turns to -0.32. Offsets stay within
    // 0.45 sideways and 0.25 up or down.
    float u = frac(damageTextCount_ * 0.6180339887);
    float w = frac(damageTextCount_ * 0.7548776662);
    drift = (u - 0.5f) * 1.2f;  // world units a second, sideways
    return {(u - 0.5f) * 0.9f, (w - 0.5f) * 0.5f};
}

void GameManager::LayerDamageTexts(Node& shown, DamageKind kind) {
    std::erase_if(liveDamageTexts_, [](const LiveDamageText& t) { return !t.node.Get(); });
    Node* shownLabel = shown.Find("damageText");
    liveDamageTexts_.push_back({shown.handle(), kind, shownLabel ? shownLabel->Get<platform::Text>() : nullptr});
    // Every text in the list is alive from here on: nothing below destroys a node.
    // Plain numbers older than the newest few fade: the newest four at full strength, then
    // each older one weaker.
    int newer = 0;
    for (auto it = liveDamageTexts_.rbegin(); it != liveDamageTexts_.rend(); ++it) {
        if (it->kind != DamageKind::Plain) continue;
        if (it->label)
            it->label->color.a = newer < 4 ? 1.0f : std::max(0.2f, 1.0f - 0.15f * static_cast<float>(newer - 3));
        ++newer;
    }
    // Critical and kill shots draw over the plain numbers, in the order they came: moved to the
    // end of their parent's children, unless they are there already.
    std::vector<Node*>& over = overDamageTexts_;
    over.clear();
    for (auto& t : liveDamageTexts_)
        if (t.kind != DamageKind::Plain) over.push_back(t.node.Get());
    if (!over.empty() && !AreLastChildren(over))
        for (Node* n : over) n->SetAsLastSibling();
    (void)kind;
}

bool GameManager::AreLastChildren(const std::vector<Node*>& nodes) {
    Node* parent = nodes.front()->parent();
    if (!parent || parent->childCount() < nodes.size()) return false;
    const auto& children = parent->children();
    const std::size_t first = children.size() - nodes.size();
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (children[first + i] != nodes[i]) return false;
    return true;
}

platform::Routine GameManager::DamageTextInPool(NodeHandle obj, DamageKind kind, float drift) {
    // Drifts sideways while it rises, then waits out its 2.3 seconds.
    float t = 0;
    float dt = platform::Time::deltaTime();  // this frame's, read once a frame
    while (t < 1.1f) {
        if (Node* n = obj.Get(); n && n->hasRect()) n->rect().anchoredPosition.x += drift * 100 * dt;
        co_await platform::NextFrame();
        dt = platform::Time::deltaTime();
        t += dt;
    }
    co_await platform::Wait(2.3 - static_cast<double>(t));
    // Not hidden: its animation has ended by now.
    std::erase_if(liveDamageTexts_, [&](const LiveDamageText& l) { return l.node == obj; });
    if (!obj) co_return;
    auto& pool = kind == DamageKind::Plain      ? damageTextPool
                 : kind == DamageKind::Critical ? damageTextPool2
                                                : damageTextPool3;
    pool.push_back(obj);
}
