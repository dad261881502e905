/*
 * Exercises the local rewarded video player and the silent audio backend. The video tests go
 * through load, show, countdown and close, moving time on by the seconds they pass to Update,
 * while a Recorded object collects event names so that their order can be compared. The audio
 * tests call the switches and play methods and then read back the clips and music starts that were
 * kept.
 */
#include <gtest/gtest.h>

#include "platform/ads.h"
#include "platform/audio.h"

using namespace platform;

namespace {

struct Recorded {
    std::vector<std::string> events;
    // The handler captures this, so the object must stay where it is while events can still
    // arrive.
    AdEventHandler Handler() {
        return [this](const std::string& name, const std::string&) { events.push_back(name); };
    }
};

const std::string kLoaded(ad_event::kLoaded), kOpened(ad_event::kOpened), kRewarded(ad_event::kRewarded),
    kClosed(ad_event::kClosed);

TEST(LocalRewardedVideoTest, WatchedToTheEndGivesTheFourEventsInOrder) {
    LocalRewardedVideo ads;  // 5 s countdown
    Recorded rec;
    ads.SetRewardedVideoHandler(rec.Handler());
    ads.Start("app", false);
    ads.LoadRewardedVideo("video");
    EXPECT_FALSE(ads.IsRewardedVideoReady()) << "a load completes in a later frame";
    ads.Update(0.016f);
    EXPECT_TRUE(ads.IsRewardedVideoReady());

    ads.ShowRewardedVideo();
    EXPECT_TRUE(ads.Showing());
    EXPECT_FALSE(ads.IsRewardedVideoReady()) << "a shown video is used up";
    EXPECT_EQ(ads.SecondsLeftShown(), 5);
    for (int i = 0; i < 150; ++i) ads.Update(1.0f / 60);  // 2.5 s
    // 2.5 s remain and 3 is shown, so a part of a second is rounded up.
    EXPECT_EQ(ads.SecondsLeftShown(), 3);
    EXPECT_FALSE(ads.Rewarded());
    // 310 frames in total make about 5.17 s; the ten extra frames keep summed float error from
    // leaving the countdown just short of its end.
    for (int i = 0; i < 160; ++i) ads.Update(1.0f / 60);
    EXPECT_TRUE(ads.Rewarded());
    EXPECT_EQ(ads.SecondsLeftShown(), 0);
    EXPECT_TRUE(ads.Showing()) << "stays up until the player closes it";
    ads.PressClose();
    EXPECT_FALSE(ads.Showing());
    EXPECT_EQ(rec.events, (std::vector<std::string>{kLoaded, kOpened, kRewarded, kClosed}));
    ads.PressClose();
    EXPECT_EQ(rec.events.size(), 4u);
}

TEST(LocalRewardedVideoTest, ClosingEarlyGivesNoReward) {
    LocalRewardedVideo ads;
    Recorded rec;
    ads.SetRewardedVideoHandler(rec.Handler());
    ads.LoadRewardedVideo("video");
    ads.Update(0);
    ads.ShowRewardedVideo();
    // 299 frames are about 4.98 s, one frame short of the 5 s that earn the reward.
    for (int i = 0; i < 299; ++i) ads.Update(1.0f / 60);
    ads.PressClose();
    // Ten more seconds show that the countdown does not go on after the close and reward late.
    for (int i = 0; i < 600; ++i) ads.Update(1.0f / 60);
    EXPECT_EQ(rec.events, (std::vector<std::string>{kLoaded, kOpened, kClosed}));
    EXPECT_FALSE(ads.Rewarded());
}

TEST(LocalRewardedVideoTest, ShowWithoutAReadyVideoDoesNothing) {
    LocalRewardedVideo ads(LocalRewardedVideo::Options{.countdownSeconds = 5, .loadSeconds = 1});
    Recorded rec;
    ads.SetRewardedVideoHandler(rec.Handler());
    ads.ShowRewardedVideo();
    EXPECT_FALSE(ads.Showing());
    ads.LoadRewardedVideo("video");
    ads.Update(0.5f);
    ads.ShowRewardedVideo();
    EXPECT_FALSE(ads.Showing());
    EXPECT_TRUE(ads.Loading());
    ads.LoadRewardedVideo("video");  // asking again does not restart the load
    // 0.5 + 0.6 s passes the 1 s load time; had the second request restarted the load, only 0.6 s
    // would have gone by and no event would come.
    ads.Update(0.6f);
    EXPECT_EQ(rec.events, std::vector<std::string>{kLoaded});
    ads.LoadRewardedVideo("video");
    ads.Update(1);
    EXPECT_EQ(rec.events.size(), 1u) << "one video is loaded at a time";
}

TEST(LocalRewardedVideoTest, NextVideoLoadedFromTheEventsIsReadyAfterClose) {
    // What the game's adapter does: load the next one on reward and on close.
    LocalRewardedVideo ads(LocalRewardedVideo::Options{.countdownSeconds = 1, .closeWhenRewarded = true});
    int rewards = 0;
    // Reward and close both ask for a video, so the second request of a round must not disturb the
    // first.
    ads.SetRewardedVideoHandler([&](const std::string& name, const std::string&) {
        if (name == kRewarded) ++rewards;
        if (name == kRewarded || name == kClosed) ads.LoadRewardedVideo("video");
    });
    ads.LoadRewardedVideo("video");
    for (int round = 0; round < 3; ++round) {
        ads.Update(0.02f);
        ASSERT_TRUE(ads.IsRewardedVideoReady()) << round;
        ads.ShowRewardedVideo();
        // 60 steps of 0.02 s are 1.2 s, enough to finish the 1 s countdown, close by itself and
        // load the next video.
        for (int i = 0; i < 60; ++i) ads.Update(0.02f);
        EXPECT_FALSE(ads.Showing());
    }
    EXPECT_EQ(rewards, 3);
}

TEST(LocalRewardedVideoTest, BannersByName) {
    LocalRewardedVideo ads;
    Recorded rec;
    ads.SetBannerHandler(rec.Handler());
    ads.ShowBanner("unit", BannerPosition::TopCenter, "defaultBanner");
    ads.ShowBanner("unit2", BannerPosition::TopCenter, "defaultBanner");
    ASSERT_EQ(ads.Banners().size(), 1u);
    EXPECT_EQ(ads.Banners()[0].adUnitId, "unit2");
    // The same name replaces the first banner, yet both calls raise an event.
    EXPECT_EQ(rec.events.size(), 2u);
    ads.RemoveBanner("other");
    EXPECT_EQ(ads.Banners().size(), 1u);
    ads.RemoveBanner("defaultBanner");
    EXPECT_TRUE(ads.Banners().empty());
}

TEST(SilentAudioTest, SwitchesGateWhatSounds) {
    SilentAudio audio;
    audio.PlayClip("hit", 0.5f);
    audio.SetSoundOn(false);
    audio.PlayClip("hit");
    audio.PlayClipAtPoint("coin", {1, 2});
    audio.SetSoundOn(true);
    audio.SetSoundVolume(0.5f);
    audio.PlayClipAtPoint("coin", {1, 2}, 0.8f);
    ASSERT_EQ(audio.Clips().size(), 2u);
    EXPECT_EQ(audio.Clips()[0].path, "hit");
    EXPECT_FLOAT_EQ(audio.Clips()[0].volume, 0.5f);
    EXPECT_FALSE(audio.Clips()[0].point);
    // The clip's 0.8 times the sound volume 0.5 gives 0.4. The two clips played while sound was
    // off are dropped, not kept for later.
    EXPECT_FLOAT_EQ(audio.Clips()[1].volume, 0.4f);
    EXPECT_EQ(audio.Clips()[1].point, Vec2(1, 2));
}

TEST(SilentAudioTest, MusicOffRemembersTheTrackAndOnStartsIt) {
    SilentAudio audio;
    audio.SetMusicOn(false);
    audio.PlayMusic("music/main");
    EXPECT_TRUE(audio.MusicStarts().empty());
    EXPECT_EQ(audio.CurrentMusic(), "music/main");
    EXPECT_FALSE(audio.MusicPlaying());
    audio.SetMusicOn(true);
    ASSERT_EQ(audio.MusicStarts().size(), 1u);
    EXPECT_EQ(audio.MusicStarts()[0].path, "music/main");
    EXPECT_TRUE(audio.MusicStarts()[0].loop);
    audio.PlayMusic("music/main");  // already playing: no restart
    EXPECT_EQ(audio.MusicStarts().size(), 1u);
    audio.PlayMusic("music/boss", false);
    EXPECT_EQ(audio.MusicStops(), 1);
    EXPECT_EQ(audio.MusicStarts().back().path, "music/boss");
    audio.SetMusicOn(false);
    EXPECT_EQ(audio.MusicStops(), 2);
    // Stopping while music is off must still forget the track, or switching on would start the
    // boss music again.
    audio.StopMusic();
    audio.SetMusicOn(true);
    EXPECT_EQ(audio.MusicStarts().size(), 2u) << "a stopped track does not come back";
    EXPECT_EQ(audio.CurrentMusic(), "");
}

}  // namespace
