#include "shop/shop_control.h"

// Not built yet: the shop's notice and the limited offers.
void ShopControl::NeedMore(int /*i*/) {}

void ShopControl::LimiteTimeGiftClick(int /*id*/) {}
