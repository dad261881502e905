/*
 * Plays clips and music through sdl::MixerAudio on SDL's dummy driver, so no sound hardware is
 * needed. The fixture tests use a temporary folder with one valid WAV and one broken file, and
 * check the count of loaded clips and the music state. The recording test plays the game's own
 * assets instead: a post-mix callback measures the mixed samples while the loop taps in real time
 * for two seconds.
 */
#include "sdl/mixer_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// A short mono 16-bit WAV, written by hand so the test needs no asset.
void WriteWav(const std::filesystem::path& file, int samples) {
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 36 bytes of remaining header plus 2 per
    // sample, so 2000 samples give 4036.
    u32(36 + samples * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(22050);
    u32(22050 * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(samples * 2);
    // A sawtooth from 0 to 49 * 600 = 29400, which stays inside the signed 16-bit range.
    for (int i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>((i % 50) * 600));
}

class MixerFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // SDL reads this when audio is initialised, so it must be set before a test opens the
        // mixer.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        root_ = std::filesystem::temp_directory_path() / ("quillast_audio_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "sounds");
        WriteWav(root_ / "sounds" / "hit.wav", 2000);
        std::ofstream(root_ / "sounds" / "bad.wav") << "not a wav";
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::filesystem::path root_;
};

TEST_F(MixerFixture, ClipsDecodeOnceAndBadOnesStaySilent) {
    sdl::MixerAudio audio(root_);
    ASSERT_TRUE(audio.DeviceOpen()) << SDL_GetError();
    for (int i = 0; i < 5; ++i) audio.PlayClip("hit");
    EXPECT_EQ(audio.LoadedClips(), 1u);
    // Missing and broken clips are remembered as silent, not retried or fatal.
    for (int i = 0; i < 3; ++i) {
        audio.PlayClip("nothing");
        audio.PlayClipAtPoint("bad", {5.0f, 0.0f});
    }
    // The names hit, nothing and bad: failed loads count too.
    EXPECT_EQ(audio.LoadedClips(), 3u);
    // Sound off drops clips before they reach the mixer.
    audio.SetSoundOn(false);
    audio.PlayClip("another");
    EXPECT_EQ(audio.LoadedClips(), 3u);
}

TEST_F(MixerFixture, MusicStartsAndStops) {
    sdl::MixerAudio audio(root_);
    ASSERT_TRUE(audio.DeviceOpen());
    audio.PlayMusic("hit", true);
    EXPECT_TRUE(Mix_PlayingMusic());
    audio.StopMusic();
    EXPECT_FALSE(Mix_PlayingMusic());
    audio.PlayMusic("missing", true);  // no file: nothing plays, nothing breaks
    EXPECT_FALSE(Mix_PlayingMusic());
}

// Fast tapping with coins and a critical over the music, recorded as the device gets it: loud,
// and never at full scale.
TEST(MixerRecording, FastTappingOverTheMusicNeverReachesFullScale) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    sdl::MixerAudio audio{std::filesystem::path(QUILLAST_ASSETS_DIR)};
    ASSERT_TRUE(audio.DeviceOpen()) << SDL_GetError();
    // Static because a lambda passed as a C callback cannot capture; atomic because SDL runs it on
    // the audio thread.
    static std::atomic<int> peak{0};
    static std::atomic<long> recorded{0};
    peak = 0;
    recorded = 0;
    Mix_SetPostMix(
        [](void*, Uint8* stream, int len) {
            // len is in bytes, so len / 2 counts 16-bit samples across the channels.
            const auto* s = reinterpret_cast<const Sint16*>(stream);
            int top = peak;
            for (int i = 0; i < len / 2; ++i) top = std::max(top, std::abs(static_cast<int>(s[i])));
            peak = top;
            recorded += len / 2;
        },
        nullptr);
    audio.PlayMusic("bgm_loop");
    const Uint64 start = SDL_GetTicks64();
    int taps = 0;
    std::size_t mostVoices = 0;
    while (SDL_GetTicks64() - start < 2000) {
        auto t = static_cast<int>(SDL_GetTicks64() - start);
        // Due times come from the tap count, so a late pass is caught up: tap 7 is due at 700 ms.
        if (t >= taps * 100) {  // ten a second
            audio.PlayClipAtPoint("tap_hit_" + std::to_string(taps % 3), {-1.0f, 0});
            if (taps % 4 == 0) audio.PlayClip("crit_hit");
            if (taps % 10 == 5)
                for (int c = 0; c < 5; ++c) audio.PlayClip("coin_collect");  // five coins land at once
            ++taps;
        }
        mostVoices = std::max(mostVoices, audio.Voices());
        SDL_Delay(2);
    }
    // Unhook first, so the totals no longer change while they are checked.
    Mix_SetPostMix(nullptr, nullptr);
    EXPECT_GT(recorded.load(), 44100L);
    EXPECT_LT(peak.load(), 32767 * 0.9) << "the mix reached " << peak / 32767.0 << " of full scale";
    EXPECT_GT(peak.load(), 32767 * 0.4) << "and is not made quiet to get there";
    EXPECT_GE(mostVoices, 2u) << "sounds still overlap";
}

}  // namespace
