#pragma once

#include <string>

#include "core/singleton.h"

namespace platform {
struct HandlerCall;
}

class ShopControl;

// The reward dispatch: every reward control asks it for a reward by the numeric id its object is
// named by. Ids up to 20 are bought (through the platform's purchase, granted on its
// confirmation); ids above 20 are granted after a rewarded video. Lives for the whole run.
class ADAndMoney : public common::SingletonMono<ADAndMoney> {
  public:
    // Placed in a scene file, it becomes the instance that lives on.
    void Awake() override;
    void Start() override;

    // The handler of every reward control: the reward is the pressed control's object, or the
    // object the binding's argument names relative to it (a slot's button passes its slot).
    void BuyRequest(const platform::HandlerCall& call);
    // Asks for reward id as a control named id would.
    void BuyRequest(int id);
    // Grants reward id; false when nothing was granted.
    bool BuySuccess(int id);

    // The shop controller of the loaded scene, or nullptr.
    static ShopControl* shopControl();
    // The largest id granted at once (bought); above it a video must be watched.
    static constexpr int kLastBoughtId = 20;

};

// The game's adapter to the advertising service: one pending reward id for the current video.
class AdmobNew : public common::SingletonMono<AdmobNew> {
  public:
    void Awake() override;
    std::string appID;
    std::string bannerID;
    std::string videoID;
    int newId = 0;  // the reward waiting for the current video; 0 none

    // Starts the service once, with the ids of the settings, and loads the first video.
    void initAdmob();
    void ShowRewardedVideo(int id);
    void ShowBanner(int id);
    void RemoveBanner();

    static constexpr const char* kBannerName = "defaultBanner";

    // A rewarded-video event of the service, on the main thread.
    void OnVideoEvent(const std::string& eventName);

  private:
    // Grants the pending reward once: a repeated completion finds it cleared.
    void GrantPending();
    bool started_ = false;
};
