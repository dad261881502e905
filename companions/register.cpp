/*
 * Ties the names used in scene files to the companion classes and to the methods that can be
 * called from there.
 */
#include "companions/register.h"

#include "companions/fly_angle.h"
#include "companions/friend.h"
#include "companions/reward_box.h"
#include "companions/skill_control.h"
#include "platform/registry.h"

// The strings are what scene files refer to, so a renamed class or method can keep its old string,
// while a changed string needs the scene files changed too.
void RegisterCompanions(platform::Registry& r) {
    r.Behaviour<Friend>("Friend");
    r.Behaviour<Bullet>("Bullet");
    r.Behaviour<FlyAngle>("FlyAngle");
    r.Behaviour<RewardBox>("RewardBox");
    r.Behaviour<SkillControl>("SkillControl");
    r.Handler("Friend.FriendUnlock", &Friend::FriendUnlock);
    r.Handler("Friend.FriendUp", &Friend::FriendUp);
    r.Handler("SkillControl.SkillUnlock", &SkillControl::SkillUnlock);
    r.Handler("SkillControl.SkillUpLevelButton", &SkillControl::SkillUpLevelButton);
    r.Handler("SkillControl.SkillClick", &SkillControl::SkillClick);
    r.Handler("RewardBox.OfferClose", &RewardBox::OfferClose);
    r.Handler("FlyAngle.SetWaitTime", &FlyAngle::SetWaitTime);
    r.Handler("FlyAngle.BoxFree", &FlyAngle::BoxFree);
}
