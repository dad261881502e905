#include "app/register_all.h"

#include "platform/registry.h"

// Each layer offers <layer>/register.h with Register<Layer>(Registry&). A layer that has none
// yet is skipped, so the app builds while the layers land one by one.
#if __has_include("core/register.h")
#include "core/register.h"
#define QUILLAST_HAS_CORE 1
#endif
#if __has_include("battle/register.h")
#include "battle/register.h"
#define QUILLAST_HAS_BATTLE 1
#endif
#if __has_include("village/register.h")
#include "village/register.h"
#define QUILLAST_HAS_VILLAGE 1
#endif
#if __has_include("companions/register.h")
#include "companions/register.h"
#define QUILLAST_HAS_COMPANIONS 1
#endif
#if __has_include("shop/register.h")
#include "shop/register.h"
#define QUILLAST_HAS_SHOP 1
#endif
#if __has_include("tutorial/register.h")
#include "tutorial/register.h"
#define QUILLAST_HAS_TUTORIAL 1
#endif
#if __has_include("online/register.h")
#include "online/register.h"
#define QUILLAST_HAS_ONLINE 1
#endif
#if __has_include("settings/register.h")
#include "settings/register.h"
#define QUILLAST_HAS_SETTINGS 1
#endif

namespace app {

void RegisterAll(platform::Registry& r) {
    (void)r;
#ifdef QUILLAST_HAS_CORE
    RegisterCore(r);
#endif
#ifdef QUILLAST_HAS_BATTLE
    RegisterBattle(r);
#endif
#ifdef QUILLAST_HAS_VILLAGE
    RegisterVillage(r);
#endif
#ifdef QUILLAST_HAS_COMPANIONS
    RegisterCompanions(r);
#endif
#ifdef QUILLAST_HAS_SHOP
    RegisterShop(r);
#endif
#ifdef QUILLAST_HAS_TUTORIAL
    RegisterTutorial(r);
#endif
#ifdef QUILLAST_HAS_ONLINE
    RegisterOnline(r);
#endif
#ifdef QUILLAST_HAS_SETTINGS
    RegisterSettings(r);
#endif
}

}  // namespace app
