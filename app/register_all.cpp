/*
 * Fills one registry by calling the game layers' registration functions in a fixed order, from
 * core to settings, then adds the press sounds.
 */
#include "app/register_all.h"

#include "app/press_sounds.h"
#include "battle/register.h"
#include "companions/register.h"
#include "core/register.h"
#include "game/register.h"
#include "online/register.h"
#include "platform/registry.h"
#include "settings/register.h"
#include "shop/register.h"
#include "tutorial/register.h"
#include "village/register.h"

namespace app {

void RegisterAll(platform::Registry& r) {
    RegisterCore(r);
    RegisterOnline(r);
    RegisterGame(r);
    RegisterBattle(r);
    RegisterVillage(r);
    RegisterCompanions(r);
    RegisterShop(r);
    RegisterTutorial(r);
    RegisterSettings(r);
    // Comes after the layers above, whose handlers it gives sounds.
    RegisterPressSounds(r);
}

}  // namespace app
