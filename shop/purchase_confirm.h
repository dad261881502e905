#pragma once

#include "platform/behaviour.h"

// The confirmation of the local store: while a purchase is open it shows what is bought, its
// price and that no money is taken; the player confirms or cancels.
class PurchaseConfirm : public platform::Behaviour {
  public:
    platform::Node* panel = nullptr;  // with "box/title", "box/price", "box/notice"

    void Bind(platform::RefTable& t) override;
    void Update() override;

    void Confirm();
    void Cancel();
};
