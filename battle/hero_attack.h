#pragma once

#include <string>
#include <vector>

#include "platform/behaviour.h"
#include "platform/components.h"
#include "platform/routine.h"

// The animator-driven hero: six attack animations in turn, a hit sound per attack, and a
// playback speed that climbs with quick attacks.
class HeroAttack : public platform::Behaviour {
  public:
    platform::Animator* heroanimator = nullptr;
    int attackNum = 0;
    float animatorTime = 0.3333f;
    float speed = 0;
    std::vector<std::string> clickMusic;  // sound clip paths
    int clickMusicNum = 0;

    void Bind(platform::RefTable& t) override;
    void Start() override;
    void Update() override;

    void AttackControl();

  private:
    platform::Routine AttackCancel();
};
