/*
 * Mirrors the local store's open purchase onto the panel on each Update, and passes the player's
 * answer back through Confirm or Cancel, which also hide the panel.
 */
#include "shop/purchase_confirm.h"

#include <string>

#include "platform/components.h"
#include "platform/engine.h"
#include "platform/purchase.h"

namespace {

platform::LocalPurchase* LocalStore() {
    // Null when the purchase service is of another kind; the panel then stays hidden.
    return dynamic_cast<platform::LocalPurchase*>(&platform::Engine::Current().purchases());
}

void SetLabel(platform::Node* parent, const char* path, const std::string& text) {
    if (platform::Node* n = parent->Find(path))
        if (auto* t = n->Get<platform::Text>()) t->text = text;
}

}  // namespace

void PurchaseConfirm::Bind(platform::RefTable& t) {
    t.Ref("panel", panel);
}

void PurchaseConfirm::Update() {
    platform::LocalPurchase* store = LocalStore();
    const platform::PurchaseRequest* open = store ? store->Current() : nullptr;
    // Labels are filled only while the panel is hidden, so both answers hide it at once: a request
    // opened straight after would otherwise show the previous title and price.
    if (open && !panel->activeSelf()) {
        SetLabel(panel, "box/title", open->title);
        SetLabel(panel, "box/price", "Price: " + open->priceText);
        SetLabel(panel, "box/notice", std::string(platform::LocalPurchase::kNoMoneyText));
    }
    if (panel->activeSelf() != (open != nullptr)) panel->SetActive(open != nullptr);
}

void PurchaseConfirm::Confirm() {
    if (platform::LocalPurchase* store = LocalStore()) store->Confirm();
    panel->SetActive(false);
}

void PurchaseConfirm::Cancel() {
    if (platform::LocalPurchase* store = LocalStore()) store->Cancel();
    panel->SetActive(false);
}
