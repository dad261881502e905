#include "companions/register.h"

#include "companions/fly_angle.h"
#include "companions/reward_box.h"
#include "companions/skill_control.h"
#include "platform/registry.h"

void RegisterCompanions(platform::Registry& r) {
    r.Behaviour<FlyAngle>("FlyAngle");
    r.Behaviour<RewardBox>("RewardBox");
    r.Behaviour<SkillControl>("SkillControl");
}
