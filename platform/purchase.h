#pragma once

// Purchases with real money go through the platform's store. The game asks for a product and
// grants it only when the store reports the purchase confirmed; a cancelled or failed purchase
// grants nothing.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct PurchaseRequest {
    std::string productId;  // the store's product ("shop.7")
    std::string title;      // what the player is buying, as the game names it
    std::string priceText;  // the price as shown ("0.99")
};

enum class PurchaseResult { Confirmed, Cancelled };

// Runs once per request, on the main thread.
using PurchaseDone = std::function<void(PurchaseResult)>;

class PurchaseService {
  public:
    virtual ~PurchaseService() = default;
    // Starts a purchase. While one is open a second request is cancelled at once.
    virtual void Request(PurchaseRequest request, PurchaseDone done) = 0;
    virtual bool Open() const = 0;
};

// The default store: nothing is charged. The open request waits for the player's answer in the
// game's own confirmation (which shows kNoMoneyText); Confirm grants, Cancel does not.
class LocalPurchase final : public PurchaseService {
  public:
    static constexpr std::string_view kNoMoneyText =
        "This build has no store: confirming grants the item and no money is taken.";

    void Request(PurchaseRequest request, PurchaseDone done) override;
    bool Open() const override { return current_.has_value(); }

    // The open request, or nullptr.
    const PurchaseRequest* Current() const { return current_ ? &*current_ : nullptr; }
    // The player's answer; ignored when nothing is open.
    void Confirm();
    void Cancel();

  private:
    void Finish(PurchaseResult result);
    std::optional<PurchaseRequest> current_;
    PurchaseDone done_;
};

}  // namespace platform
