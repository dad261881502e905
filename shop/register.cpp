#include "shop/register.h"

#include "shop/shop_control.h"
#include "platform/registry.h"

void RegisterShop(platform::Registry& r) {
    r.Behaviour<ShopControl>("ShopControl");
}
