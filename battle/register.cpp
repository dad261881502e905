/*
 * Fills the registry it is given with the battle's behaviour classes and then with handlers, each
 * a text name paired with a pointer to a member function. Such a pointer carries no object, so the
 * instance must be supplied when the handler is called.
 */
#include "battle/register.h"

#include "battle/fall_gold.h"
#include "battle/game_manager.h"
#include "battle/hero_animator_control.h"
#include "battle/hero_attack.h"
#include "battle/screen_shake.h"
#include "platform/registry.h"

void RegisterBattle(platform::Registry& r) {
    r.Behaviour<GameManager>("GameManager");
    r.Behaviour<FallGold>("FallGold");
    r.Behaviour<HeroAttack>("HeroAttack");
    r.Behaviour<HeroAnimatorControl>("HeroAnimatorControl");
    r.Behaviour<ScreenShake>("ScreenShake");

    r.Handler("GameManager.GameButtonDown", &GameManager::GameButtonDown);
    r.Handler("GameManager.GameButtonUp", &GameManager::GameButtonUp);
    r.Handler("GameManager.DragIng", &GameManager::DragIng);
    r.Handler("GameManager.DragEnd", &GameManager::DragEnd);
    // The drag benchmark finds its switch by comparing a control's handler with this exact text,
    // so a rename here compiles but breaks that match.
    r.Handler("GameManager.IsDragChange", &GameManager::IsDragChange);
    r.Handler("GameManager.AnimatorButtonUp", &GameManager::AnimatorButtonUp);
    r.Handler("GameManager.ChallengeBossGiveUp", &GameManager::ChallengeBossGiveUp);
    r.Handler("GameManager.ChallengeBossButton", &GameManager::ChallengeBossButton);
    r.Handler("GameManager.HeroUp", &GameManager::HeroUp);
    r.Handler(GameManager::kHeroSizeHandler, &GameManager::UpLevelNumControl);
    r.Handler(GameManager::kPartnerSizeHandler, &GameManager::FriendUpLevelControl);
    // The cast picks the version taking a HandlerCall; the bare address of an overloaded member
    // would be ambiguous.
    r.Handler(
        "GameManager.HeroFriendPanelUp",
        static_cast<void (GameManager::*)(const platform::HandlerCall&)>(&GameManager::HeroFriendPanelUp));
    r.Handler("GameManager.HeroFriendPanelDown", &GameManager::HeroFriendPanelDown);
    // HeroAttack here is a method of HeroAnimatorControl, not the behaviour class registered
    // above.
    r.Handler("HeroAnimatorControl.HeroAttack", &HeroAnimatorControl::HeroAttack);
}
