/*
 * Binds the names used in scene files to the shop's behaviour classes and to the member functions
 * their controls call, so a name changed here must change in those scene files too.
 */
#include "shop/register.h"

#include "platform/registry.h"
#include "shop/ad_and_money.h"
#include "shop/purchase_confirm.h"
#include "shop/shop_control.h"

void RegisterShop(platform::Registry& r) {
    r.Behaviour<ShopControl>("ShopControl");
    r.Handler("ShopControl.OpenShop", &ShopControl::OpenShop);
    r.Handler("ShopControl.ClosePanel", &ShopControl::ClosePanel);
    r.Handler("ShopControl.LimiteAwardOpen", &ShopControl::LimiteAwardOpen);
    r.Handler("ShopControl.LimiteButtonPanelControl", &ShopControl::LimiteButtonPanelControl);
    r.Handler("ShopControl.EveryDayConfirm", &ShopControl::EveryDayConfirm);
    r.Handler("ShopControl.OutlineClick", &ShopControl::OutlineClick);
    r.Handler("ShopControl.FreeGiftGet", &ShopControl::FreeGiftGet);
    r.Handler("ShopControl.FreeGiftTest", &ShopControl::FreeGiftTest);
    r.Handler("ShopControl.NewHandOpen", &ShopControl::NewHandOpen);

    // The dispatch lives on its own node that survives scene loads (made on first use).
    r.Behaviour<ADAndMoney>("ADAndMoney");
    r.Behaviour<AdmobNew>("AdmobNew");
    // BuyRequest is overloaded: the cast picks the form that takes the handler call, since the
    // bare member address would be ambiguous beside the int form.
    r.Handler("ADAndMoney.BuyRequest", static_cast<void (ADAndMoney::*)(const platform::HandlerCall&)>(
                                           &ADAndMoney::BuyRequest));

    r.Behaviour<PurchaseConfirm>("PurchaseConfirm");
    r.Handler("PurchaseConfirm.Confirm", &PurchaseConfirm::Confirm);
    r.Handler("PurchaseConfirm.Cancel", &PurchaseConfirm::Cancel);
}
