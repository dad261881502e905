#include "sdl/headroom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

namespace {

// A clip that strikes at `peak` and decays over `seconds`, at 1000 samples a second.
std::vector<std::int16_t> Strike(float peak, double seconds) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(seconds * 1000));
    for (std::size_t i = 0; i < s.size(); ++i) {
        double env = peak * std::exp(-6.0 * static_cast<double>(i) / static_cast<double>(s.size()));
        s[i] = static_cast<std::int16_t>(std::lround(32767 * env * (i % 2 ? -1 : 1)));
    }
    return s;
}

TEST(ClipPeaks, CountWhatIsStillToCome) {
    std::vector<std::int16_t> s = {100, -3000, 200, 50, -16384, 10, 0, 0};  // stereo, 1000 Hz
    auto p = sdl::ClipPeaks::FromSamples(s.data(), s.size(), 2, 1000, 0.002);  // 2 frames a block
    ASSERT_EQ(p.tail.size(), 2u);
    EXPECT_NEAR(p.peak(), 0.5f, 1e-3);
    EXPECT_NEAR(p.After(0.0025), 0.5f, 1e-3);
    EXPECT_NEAR(p.After(0.003), 16384 / 32767.0f, 1e-3);
    EXPECT_EQ(p.After(0.01), 0.0f);
}

// Plays random effects over music for a minute, as the mixer would, and adds up at every
// millisecond what each voice really plays: the sum never reaches the ceiling.
TEST(Headroom, ThePileOfSoundsStaysUnderTheCeiling) {
    std::map<std::string, std::vector<std::int16_t>> samples = {
        {"tap", Strike(0.8f, 0.18)}, {"crit", Strike(0.8f, 0.45)}, {"coin", Strike(0.6f, 0.32)},
        {"boss", Strike(0.8f, 1.4)}};
    std::map<std::string, sdl::ClipPeaks> peaks;
    for (auto& [name, s] : samples) peaks[name] = sdl::ClipPeaks::FromSamples(s.data(), s.size(), 1, 1000);
    sdl::Headroom::Options o;
    o.latency = 0.02;
    sdl::Headroom room(o);
    room.SetMusic(0.25f);

    struct Playing {
        std::string name;
        float volume;
        int startMs;  // when it really starts: up to the latency after it was admitted
    };
    std::map<int, Playing> channels;
    std::mt19937 rng(7);
    std::vector<std::string> names = {"tap", "tap", "tap", "crit", "coin", "coin", "boss"};
    int squeezed = 0, played = 0;
    float worst = 0;
    for (int ms = 0; ms < 60000; ++ms) {
        double now = ms / 1000.0;
        std::erase_if(channels, [&](auto& c) {
            return ms - c.second.startMs >= static_cast<int>(samples[c.second.name].size());
        });
        room.Forget([&](int ch) { return channels.count(ch) > 0; });
        if (rng() % 40 == 0) {  // 25 sounds a second
            const std::string& name = names[rng() % names.size()];
            auto plan = room.Admit(name, peaks[name], 1.0f, now);
            for (int ch : plan.stop) {
                channels.erase(ch);
                room.Stopped(ch);
            }
            if (plan.volume > 0) {
                int ch = 0;
                while (channels.count(ch)) ++ch;
                channels[ch] = {name, plan.volume, ms + static_cast<int>(rng() % 20)};
                room.Started(ch, name, peaks[name], plan.volume, now);
                ++played;
                squeezed += plan.volume < 1.0f;
            }
        }
        float sum = room.music();
        for (auto& [ch, p] : channels) {
            int i = ms - p.startMs;
            if (i >= 0) sum += std::abs(samples[p.name][static_cast<std::size_t>(i)]) / 32767.0f * p.volume;
        }
        worst = std::max(worst, sum);
        ASSERT_LT(sum, o.ceiling + 1e-4f) << "at " << ms << " ms";
    }
    EXPECT_GT(played, 1000);
    EXPECT_GT(worst, 0.6f) << "the room is used, not wasted";
    EXPECT_GT(squeezed, 0);
    EXPECT_LT(squeezed, played);
}

TEST(Headroom, AFourthCopyStopsTheOldestAndAFullMixMakesRoom) {
    std::vector<std::int16_t> flat(1000, 8000);  // about 0.24 for a whole second
    auto clip = sdl::ClipPeaks::FromSamples(flat.data(), flat.size(), 1, 1000);
    sdl::Headroom room;
    for (int ch = 0; ch < 3; ++ch) {
        auto plan = room.Admit("tap", clip, 1.0f, 0);
        EXPECT_TRUE(plan.stop.empty());
        EXPECT_FLOAT_EQ(plan.volume, 1.0f);
        room.Started(ch, "tap", clip, plan.volume, 0);
    }
    auto fourth = room.Admit("tap", clip, 1.0f, 0.01);
    EXPECT_EQ(fourth.stop, std::vector<int>{0});
    EXPECT_FLOAT_EQ(fourth.volume, 1.0f);

    // Three loud other sounds fill the room: a new one is squeezed, then the oldest give way.
    sdl::Headroom full;
    full.SetMusic(0.2f);
    for (int ch = 0; ch < 3; ++ch) full.Started(ch, "hit" + std::to_string(ch), clip, 0.9f, 0);
    auto squeezed = full.Admit("coin", clip, 0.5f, 0.01);  // room for 0.0 to 0.02 of it
    EXPECT_FALSE(squeezed.stop.empty());
    EXPECT_EQ(squeezed.stop.front(), 0);
    EXPECT_GE(squeezed.volume, 0.25f);
    EXPECT_LE(squeezed.volume * clip.peak(), 0.89f - 0.2f);
}

}  // namespace
