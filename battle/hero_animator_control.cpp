/*
 * Swaps the hero's sprite through strike, recoil and rest. HeroAttack shows the next strike and
 * starts AttackBack, which brings the recoil after 0.3 s and rest 0.1 s later. The static
 * attackTouch is one gate for all instances: HeroAttack closes it and GameManager::GameButtonUp
 * opens it.
 */
#include "battle/hero_animator_control.h"

int HeroAnimatorControl::attackTouch = 0;

namespace {

void ReadSprites(platform::RefTable& t, const char* name, std::vector<std::string>& out) {
    if (const auto* list = t.RawField(name); list && list->is_array()) {
        out.clear();
        for (const auto& s : *list)
            if (s.is_string()) out.push_back(s.get<std::string>());
    }
}

}  // namespace

void HeroAnimatorControl::Bind(platform::RefTable& t) {
    t.Ref("heroSprit", heroSprit, "./");
    t.Field("idel", idel);
    ReadSprites(t, "attackSprite", attackSprite);
    ReadSprites(t, "attackBack", attackBack);
}

void HeroAnimatorControl::Start() {
    if (heroSprit) heroSprit->sprite = idel;
}

void HeroAnimatorControl::HeroAttack() {
    if (attackTouch != 0 || attackSprite.empty()) return;
    // A recoil still pending from the last strike would otherwise replace the new sprite too
    // early.
    StopRoutine("AttackBack");
    attackNum += 1;
    if (attackNum >= static_cast<int>(attackSprite.size())) attackNum = 0;
    if (heroSprit) heroSprit->sprite = attackSprite[static_cast<std::size_t>(attackNum)];
    StartRoutine("AttackBack", AttackBack());
    attackTouch = 1;
}

platform::Routine HeroAnimatorControl::AttackBack() {
    co_await platform::Wait(0.3);
    if (heroSprit && static_cast<std::size_t>(attackNum) < attackBack.size())
        heroSprit->sprite = attackBack[static_cast<std::size_t>(attackNum)];
    co_await platform::Wait(0.1);
    if (heroSprit) heroSprit->sprite = idel;
}
