/*
 * Registers the village's behaviours and ties handler names to their methods, starting with the
 * rebirth, tavern and smithy set from RegisterProgress.
 */
#include "village/register.h"

#include "platform/registry.h"
#include "village/daily_sign_in.h"
#include "village/progress_common.h"
#include "village/village_buildings.h"

void RegisterVillage(platform::Registry& r) {
    RegisterProgress(r);
    // The village's operations belong to the battle controller by name: their handlers keep the
    // GameManager names and find these behaviours on its node.
    r.Behaviour<VillageBuildings>("VillageBuildings");
    r.Behaviour<VillageMusic>("VillageMusic");
    r.Handler("GameManager.VillageOpen", &VillageBuildings::VillageOpen);
    // The rebirth animation also calls this handler by its string, through CallHandler, so the
    // name must stay the same in both places.
    r.Handler("GameManager.VillageClose", &VillageBuildings::VillageClose);
    r.Handler("GameManager.UpLevelPanelOpen", &VillageBuildings::UpLevelPanelOpen);
    r.Handler("GameManager.AltarOpen", &VillageBuildings::AltarOpen);
    r.Handler("GameManager.UpLevelPanleClose", &VillageBuildings::UpLevelPanleClose);
    r.Handler("GameManager.BuildUpLevelButton", &VillageBuildings::BuildUpLevelButton);
    r.Handler("GameManager.ResourceNumRead", &VillageBuildings::ResourceNumRead);
    r.Handler("VillageMusic.MusicPlay", &VillageMusic::MusicPlay);
    r.Behaviour<DailySignIn>("DailySignIn");
    // The name leads to DailySignIn's check, not to the empty GameManager method of the same name.
    r.Handler("GameManager.QianDaoRead", &DailySignIn::QianDaoRead);
    r.Handler("GameManager.QianDaoComfirm", &DailySignIn::QianDaoComfirm);
    r.Handler("DailySignIn.Close", &DailySignIn::Close);
}
