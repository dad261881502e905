// Presses on the battle area, drag attack, and the feedback of every hit.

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

using platform::Node;
using platform::NodeHandle;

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

void GameManager::GameButtonUp() {
    isClick = false;
    HeroAnimatorControl::attackTouch = 0;
    touchNum = 0;
}

void GameManager::DragIng() {
    if (!game::DragAttack::IsOn()) return;
    platform::Vec2 world = ScreenToWorldPoint(platform::Input::pointerPosition());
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
    platform::Vec2 world = ScreenToWorldPoint(screenPosition);
    Node* blink = TakeFromPool(clickBlinkPool);
    if (!blink) {
        blink = clickBlink->Clone(WorldParent());
        blink->SetName("clickBlink(Clone)");
    }
    blink->SetPosition(world);
    blink->SetActive(true);
    StartRoutine(InsClickBlinkHide(blink->handle()));
}

platform::Routine GameManager::InsClickBlinkHide(NodeHandle insclickBlink) {
    co_await platform::Wait(0.3);
    if (Node* n = insclickBlink.Get()) {
        n->SetActive(false);
        clickBlinkPool.push_back(insclickBlink);
    }
}

void GameManager::AnimatorButtonDown() {
    if (fruitAnimTime > 0.1f && !isChange) {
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
    PlaceAtWorld(*obj, FruitPosition());
    obj->SetActive(true);
    if (Node* label = obj->Find("damageText")) {
        if (auto* text = label->Get<platform::Text>())
            text->text = Tools::Double2Unit::D2U(Tools::NumberText(value));
        if (auto* anim = label->Get<platform::Animator>()) anim->SetTrigger("Isdamage");
    }
    const char* routine = kind == DamageKind::Plain      ? "DamageTextInPool"
                          : kind == DamageKind::Critical ? "DamageTextInPool2"
                                                         : "DamageTextInPool3";
    StartRoutine(routine, DamageTextInPool(obj->handle(), kind));
    if (kind != DamageKind::Plain) event_sounds::Play(event_sounds::kCritical, 0.8f, FruitPosition());
}

platform::Routine GameManager::DamageTextInPool(NodeHandle obj, DamageKind kind) {
    co_await platform::Wait(2.3);
    // Not hidden: its animation has ended by now.
    if (!obj) co_return;
    auto& pool = kind == DamageKind::Plain      ? damageTextPool
                 : kind == DamageKind::Critical ? damageTextPool2
                                                : damageTextPool3;
    pool.push_back(obj);
}
