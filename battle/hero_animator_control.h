#pragma once

#include <string>
#include <vector>

#include "platform/behaviour.h"
#include "platform/components.h"
#include "platform/routine.h"

// The sprite-swap hero: one strike per press, then a recoil pose and back to rest.
class HeroAnimatorControl : public platform::Behaviour {
  public:
    platform::SpriteRenderer* heroSprit = nullptr;
    std::string idel;
    std::vector<std::string> attackSprite;
    std::vector<std::string> attackBack;  // as long as attackSprite
    int attackNum = 0;
    // Lets only one swap happen per press; the press release clears it.
    static int attackTouch;

    void Bind(platform::RefTable& t) override;
    void Start() override;

    void HeroAttack();

  private:
    platform::Routine AttackBack();
};
