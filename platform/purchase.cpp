/*
 * Keeps one purchase request open until it is confirmed or cancelled, then passes that result to
 * the callback stored with it.
 */
#include "platform/purchase.h"

#include <utility>

namespace platform {

void LocalPurchase::Request(PurchaseRequest request, PurchaseDone done) {
    if (current_) {
        if (done) done(PurchaseResult::Cancelled);
        return;
    }
    current_ = std::move(request);
    done_ = std::move(done);
}

void LocalPurchase::Confirm() {
    Finish(PurchaseResult::Confirmed);
}

void LocalPurchase::Cancel() {
    Finish(PurchaseResult::Cancelled);
}

void LocalPurchase::Finish(PurchaseResult result) {
    if (!current_) return;
    // Cleared first, so the grant may ask for the next purchase.
    current_.reset();
    PurchaseDone done = std::move(done_);
    // Emptied before the call, since a callback that requests again stores its own here, which
    // clearing afterwards would wipe.
    done_ = nullptr;
    if (done) done(result);
}

}  // namespace platform
