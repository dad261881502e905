#pragma once

#include "platform/behaviour.h"

// The shop panel and everything it grants, with the timed gifts.
class ShopControl : public platform::Behaviour {
  public:
    // The short "need more" notice for a missing currency: 0 juice, 1 gold, 2 ore.
    void NeedMore(int i);
    // Raises limited offer id (17..20).
    void LimiteTimeGiftClick(int id);
};
