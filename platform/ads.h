#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Event names the advertising service reports. The game relies on the four rewarded-video
// meanings only: loaded, opened, rewarded (watched to the end), closed.
namespace ad_event {
inline constexpr std::string_view kLoaded = "onAdLoaded";
inline constexpr std::string_view kFailedToLoad = "onAdFailedToLoad";
inline constexpr std::string_view kOpened = "onAdOpened";
inline constexpr std::string_view kRewarded = "onRewarded";
inline constexpr std::string_view kClosed = "onAdClosed";
}  // namespace ad_event

enum class BannerPosition { TopCenter, BottomCenter };

// The advertising ids of the player's settings; the app fills them in before the game starts.
struct AdSettings {
    static inline std::string appId;
    static inline std::string bannerId;
    static inline std::string videoId;
};

// Handlers get an event name (ad_event) and a message.
using AdEventHandler = std::function<void(const std::string& eventName, const std::string& message)>;

// The advertising service the game's adapter talks to. All calls and events on the main thread.
class AdService {
  public:
    virtual ~AdService() = default;

    virtual void Start(const std::string& appId, bool testing) = 0;

    virtual void SetBannerHandler(AdEventHandler handler) = 0;
    virtual void SetInterstitialHandler(AdEventHandler handler) = 0;
    virtual void SetRewardedVideoHandler(AdEventHandler handler) = 0;
    virtual void SetNativeBannerHandler(AdEventHandler handler) = 0;

    virtual void LoadRewardedVideo(const std::string& adUnitId) = 0;
    virtual bool IsRewardedVideoReady() const = 0;
    // Shows the loaded video; does nothing when none is ready.
    virtual void ShowRewardedVideo() = 0;

    virtual void ShowBanner(const std::string& adUnitId, BannerPosition position,
                            const std::string& name) = 0;
    virtual void RemoveBanner(const std::string& name) = 0;

    // Advances the service's own timers by real (unscaled) seconds; the engine calls it each frame.
    virtual void Update(float realSeconds) = 0;
};

// The default service: a local rewarded video the front end draws as an overlay. A load completes
// after loadSeconds (at the next Update when 0). Showing it opens the overlay with a countdown;
// when the countdown runs out the reward is granted, and the close button ends the overlay.
// Closing before the countdown ends grants nothing.
class LocalRewardedVideo final : public AdService {
  public:
    struct Options {
        float countdownSeconds = 5.0f;
        float loadSeconds = 0.0f;
        // Close by itself once the reward is granted (scripted headless play).
        bool closeWhenRewarded = false;
    };

    struct Banner {
        std::string name;
        std::string adUnitId;
        BannerPosition position = BannerPosition::TopCenter;
    };

    LocalRewardedVideo();
    explicit LocalRewardedVideo(Options options);

    void Start(const std::string& appId, bool testing) override;
    void SetBannerHandler(AdEventHandler handler) override { bannerHandler_ = std::move(handler); }
    void SetInterstitialHandler(AdEventHandler handler) override {
        interstitialHandler_ = std::move(handler);
    }
    void SetRewardedVideoHandler(AdEventHandler handler) override { videoHandler_ = std::move(handler); }
    void SetNativeBannerHandler(AdEventHandler handler) override { nativeHandler_ = std::move(handler); }

    void LoadRewardedVideo(const std::string& adUnitId) override;
    bool IsRewardedVideoReady() const override { return ready_; }
    void ShowRewardedVideo() override;

    void ShowBanner(const std::string& adUnitId, BannerPosition position, const std::string& name) override;
    void RemoveBanner(const std::string& name) override;

    void Update(float realSeconds) override;

    // Overlay state for the front end.
    bool Showing() const { return showing_; }
    float SecondsLeft() const { return secondsLeft_; }
    // The countdown as the overlay shows it: whole seconds, rounded up.
    int SecondsLeftShown() const;
    bool Rewarded() const { return rewarded_; }
    bool Loading() const { return loading_; }
    // The close button; ignored when no video is showing.
    void PressClose();

    bool Started() const { return started_; }
    const std::string& AppId() const { return appId_; }
    const std::vector<Banner>& Banners() const { return banners_; }
    const Options& GetOptions() const { return options_; }

  private:
    void Emit(const AdEventHandler& handler, std::string_view event, const std::string& message);

    Options options_;
    AdEventHandler bannerHandler_;
    AdEventHandler interstitialHandler_;
    AdEventHandler videoHandler_;
    AdEventHandler nativeHandler_;
    bool started_ = false;
    std::string appId_;
    std::string videoUnit_;
    bool loading_ = false;
    float loadLeft_ = 0;
    bool ready_ = false;
    bool showing_ = false;
    float secondsLeft_ = 0;
    bool rewarded_ = false;
    std::vector<Banner> banners_;
};

}  // namespace platform
