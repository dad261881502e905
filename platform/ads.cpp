/*
 * Plays the part of an advertising service with timers alone. A rewarded video goes from loading
 * to ready to showing, and Update moves both the load and the countdown on; ShowRewardedVideo uses
 * up the ready video, so another load is needed before the next showing. State is changed before
 * the matching event is emitted, so a handler sees the new state and may call back into the
 * service.
 */
#include "platform/ads.h"

#include <algorithm>
#include <cmath>

namespace platform {

LocalRewardedVideo::LocalRewardedVideo() : LocalRewardedVideo(Options{}) {}

LocalRewardedVideo::LocalRewardedVideo(Options options) : options_(options) {}

void LocalRewardedVideo::Emit(const AdEventHandler& handler, std::string_view event,
                              const std::string& message) {
    // A copy, so a handler may replace itself while it runs.
    AdEventHandler h = handler;
    if (h) h(std::string(event), message);
}

void LocalRewardedVideo::Start(const std::string& appId, bool) {
    started_ = true;
    appId_ = appId;
}

void LocalRewardedVideo::LoadRewardedVideo(const std::string& adUnitId) {
    videoUnit_ = adUnitId;
    // A repeated call does not restart the timer; it only changes the unit id that later events
    // report.
    if (ready_ || loading_) return;
    loading_ = true;
    loadLeft_ = options_.loadSeconds;
}

void LocalRewardedVideo::ShowRewardedVideo() {
    if (!ready_ || showing_) return;
    ready_ = false;
    showing_ = true;
    rewarded_ = false;
    secondsLeft_ = std::max(0.0f, options_.countdownSeconds);
    Emit(videoHandler_, ad_event::kOpened, videoUnit_);
}

void LocalRewardedVideo::PressClose() {
    if (!showing_) return;
    showing_ = false;
    // The message tells the two endings apart; rewarded_ keeps its value until the next showing.
    Emit(videoHandler_, ad_event::kClosed, rewarded_ ? "watched" : "skipped");
}

void LocalRewardedVideo::Update(float realSeconds) {
    const float dt = std::max(0.0f, realSeconds);
    if (showing_ && !rewarded_) {
        secondsLeft_ = std::max(0.0f, secondsLeft_ - dt);
        if (secondsLeft_ <= 0) {
            // Set before the event, so the reward is granted once per showing.
            rewarded_ = true;
            Emit(videoHandler_, ad_event::kRewarded, "reward 1");
            if (options_.closeWhenRewarded) PressClose();
        }
    }
    // Runs after the countdown, so a load requested by the reward handler already counts this
    // frame's time and, with loadSeconds 0, completes in this same call.
    if (loading_) {
        loadLeft_ -= dt;
        if (loadLeft_ <= 0) {
            loading_ = false;
            ready_ = true;
            Emit(videoHandler_, ad_event::kLoaded, videoUnit_);
        }
    }
}

int LocalRewardedVideo::SecondsLeftShown() const {
    // 4.2 seconds left shows as 5; 0 appears only when the countdown has run out.
    return static_cast<int>(std::ceil(secondsLeft_));
}

void LocalRewardedVideo::ShowBanner(const std::string& adUnitId, BannerPosition position,
                                    const std::string& name) {
    // The name identifies a banner: showing it again replaces unit and position in place.
    auto it = std::find_if(banners_.begin(), banners_.end(), [&](const Banner& b) { return b.name == name; });
    if (it != banners_.end())
        *it = {name, adUnitId, position};
    else
        banners_.push_back({name, adUnitId, position});
    Emit(bannerHandler_, ad_event::kLoaded, name);
}

void LocalRewardedVideo::RemoveBanner(const std::string& name) {
    std::erase_if(banners_, [&](const Banner& b) { return b.name == name; });
}

}  // namespace platform
