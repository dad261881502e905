/*
 * Routes a reward request from a control to the code that grants it. ADAndMoney reads the id from
 * a node's name and sends ids above kLastBoughtId to a rewarded video, while lower ones that have
 * a shop record go to a purchase. AdmobNew holds the requested id in newId while the video runs
 * and hands it over when the rewarded event arrives through the dispatcher. Both routes end in
 * BuySuccess, which picks the grant by id.
 */
#include "shop/ad_and_money.h"

#include <charconv>

#include "core/data_tables.h"
#include "core/number_text.h"
#include "game/reward_hooks.h"
#include "platform/ads.h"
#include "platform/dispatcher.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/purchase.h"
#include "platform/registry.h"
#include "platform/scene.h"
#include "shop/shop_control.h"

namespace {

// The whole name as a decimal id, or nothing.
std::optional<int> RewardId(std::string_view name) {
    int id = 0;
    // The end check makes the whole name count: "12" gives 12, while "12a", an empty name or a
    // number too large for int gives nothing.
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), id);
    if (ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
    return id;
}

}  // namespace

void ADAndMoney::Awake() {
    Instance();
}

void AdmobNew::Awake() {
    Instance();
}

void ADAndMoney::Start() {
    AdmobNew::Instance()->initAdmob();
}

// Looked up anew for each call instead of being kept; callers handle a null result.
ShopControl* ADAndMoney::shopControl() {
    return platform::Engine::Current().scenes().FindBehaviour<ShopControl>();
}

void ADAndMoney::BuyRequest(const platform::HandlerCall& call) {
    platform::Node* item = call.source;
    // An argument names a node to find from the source; without one, the source's own name is the
    // id. A failed search ends in the log message below.
    if (item && !call.arg.empty()) item = item->Find(call.arg);
    std::optional<int> id = item ? RewardId(item->name()) : std::nullopt;
    if (!id) {
        // A control whose object is not named by an id asks for nothing.
        platform::Log("reward request ignored: control \"" + (item ? item->name() : std::string(call.arg)) +
                      "\" names no reward id");
        return;
    }
    BuyRequest(*id);
}

void ADAndMoney::BuyRequest(int id) {
    // Nothing is granted here; for these ids the grant comes from GrantPending once the video
    // reports its reward.
    if (id > kLastBoughtId) {
        AdmobNew::Instance()->ShowRewardedVideo(id);
        return;
    }
    ShopControl* shop = shopControl();
    const OrvaneData::Shop* record = shop ? shop->Record(id) : nullptr;
    if (!record) {
        BuySuccess(id);
        return;
    }
    // Granted only on the store's confirmation.
    platform::Engine::Current().purchases().Request(
        {"shop." + std::to_string(id), record->name, Tools::NumberText(record->price)},
        [id](platform::PurchaseResult result) {
            // The id is captured by value and the object is fetched through Instance, so the
            // callback does not depend on this call's locals.
            if (result == platform::PurchaseResult::Confirmed) ADAndMoney::Instance()->BuySuccess(id);
        });
}

bool ADAndMoney::BuySuccess(int id) {
    ShopControl* shop = shopControl();
    if (id == 21 || (id >= 1 && id <= kLastBoughtId)) {
        if (!shop) return false;
        if (id == 21) {
            // Read before the click, which may change outLineNum, so the result tells whether
            // something was waiting.
            bool pending = shop->outLineNum > 0;
            shop->OutlineClick(2);
            return pending;
        }
        // The order matters: 12 is picked out first, then 17 and up, and what remains is an
        // ordinary shop item. Id 5, for example, reaches ShopBuy.
        if (id == 12) return shop->NewHandClick(12);
        if (id >= 17) return shop->LimiteAwardClick(id);
        return shop->ShopBuy(id);
    }
    if (game::RewardHooks::Run(id)) return true;
    platform::Log("reward " + std::to_string(id) + ": nothing grants it");
    return false;
}

void AdmobNew::initAdmob() {
    // Both Start and ShowRewardedVideo call this, so the flag keeps the handlers and the first
    // load from being set up twice.
    if (started_) return;
    started_ = true;
    appID = platform::AdSettings::appId;
    bannerID = platform::AdSettings::bannerId;
    videoID = platform::AdSettings::videoId;
    auto& ads = platform::Engine::Current().ads();
    ads.Start(appID, false);
    auto logAs = [](const char* handler) {
        // Captures only the pointer, which works because the names passed in are string literals
        // and live as long as the program.
        return [handler](const std::string& eventName, const std::string& message) {
            platform::Log(std::string("handler ") + handler + "---" + eventName + "   " + message);
        };
    };
    ads.SetBannerHandler(logAs("onAdmobBannerEvent"));
    ads.SetNativeBannerHandler(logAs("onAdmobNativeBannerEvent"));
    ads.SetInterstitialHandler(logAs("onAdmobEvent"));
    // The handler only notes the event; the grant runs from the main-thread dispatcher.
    ads.SetRewardedVideoHandler([](const std::string& eventName, const std::string&) {
        // The name is copied into the task, because the reference may no longer be valid when the
        // task runs.
        platform::Engine::Current().dispatcher().Enqueue([eventName] {
            // The engine may be gone by the time the queued task runs, and OnVideoEvent needs it.
            if (platform::Engine::CurrentOrNull()) AdmobNew::Instance()->OnVideoEvent(eventName);
        });
    });
    ads.LoadRewardedVideo(videoID);
}

void AdmobNew::OnVideoEvent(const std::string& eventName) {
    auto& ads = platform::Engine::Current().ads();
    if (eventName == platform::ad_event::kRewarded) {
        // The grant comes before the next load, and a fresh video is requested after either
        // outcome.
        GrantPending();
        ads.LoadRewardedVideo(videoID);
    } else if (eventName == platform::ad_event::kClosed) {
        // Closed before the end: the reward is not granted, and a later completion grants nothing.
        newId = 0;
        ads.LoadRewardedVideo(videoID);
    }
}

void AdmobNew::GrantPending() {
    int id = newId;
    // Cleared before the grant, so a repeated rewarded event finds 0 and grants nothing, and an id
    // set by a new request during the grant is not wiped.
    newId = 0;
    if (id != 0) ADAndMoney::Instance()->BuySuccess(id);
}

void AdmobNew::ShowRewardedVideo(int id) {
    initAdmob();
    // Set before the video is shown, so the rewarded event finds the id to grant.
    newId = id;
    auto& ads = platform::Engine::Current().ads();
    if (ads.IsRewardedVideoReady()) {
        ads.ShowRewardedVideo();
        return;
    }
    // With no video ready, starts loading one and lets the shop, if the scene has one, respond.
    ads.LoadRewardedVideo(videoID);
    if (ShopControl* shop = ADAndMoney::shopControl()) shop->VideoNotReady();
}

void AdmobNew::ShowBanner(int id) {
    newId = id;
    platform::Engine::Current().ads().ShowBanner(bannerID, platform::BannerPosition::TopCenter, kBannerName);
}

void AdmobNew::RemoveBanner() {
    platform::Engine::Current().ads().RemoveBanner(kBannerName);
}
