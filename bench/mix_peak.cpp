// A recording of fast tapping over the music, through the game's mixer on SDL's dummy audio
// device: eight hits a second (every fourth critical), a kill every 1.5 s with its coin burst and
// five coins collected together, with the interface on top: a button press every 0.4 s, the reward
// sound at each kill and the dialog's typing blips as fast as they come. Prints the peak of what the device was given and how many
// samples sat at full scale (clipped).
//
//   bench_mix_peak [--seconds N]
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "sdl/mixer_audio.h"

namespace {

std::atomic<int> peak{0};
std::atomic<long> fullScale{0}, samples{0}, loud{0};
std::atomic<double> sumSquares{0};

void Record(void*, Uint8* stream, int len) {
    const auto* s = reinterpret_cast<const Sint16*>(stream);
    int n = len / 2, top = 0;
    long full = 0, over = 0;
    double sq = 0;
    for (int i = 0; i < n; ++i) {
        int v = std::abs(static_cast<int>(s[i]));
        top = std::max(top, v);
        if (v >= 32767) ++full;
        if (v >= 29491) ++over;  // 0.9 of full scale
        sq += static_cast<double>(v) * v;
    }
    int was = peak.load();
    while (top > was && !peak.compare_exchange_weak(was, top)) {
    }
    fullScale += full;
    loud += over;
    samples += n;
    sumSquares = sumSquares + sq;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 6;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[++i]);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    sdl::MixerAudio audio{std::filesystem::path(QUILLAST_ASSETS_DIR)};
    if (!audio.DeviceOpen()) {
        std::fprintf(stderr, "mix_peak: no audio device: %s\n", SDL_GetError());
        return 1;
    }
    Mix_SetPostMix(Record, nullptr);
    audio.PlayMusic("bgm_loop");
    const Uint64 start = SDL_GetTicks64();
    int taps = 0;
    double nextTap = 0, nextKill = 0.75;
    int coinsLeft = 0;
    double nextCoin = 0;
    double nextPress = 0.2, nextBlip = 0;
    while (true) {
        double t = static_cast<double>(SDL_GetTicks64() - start) / 1000.0;
        if (t >= seconds) break;
        if (t >= nextTap) {
            float x = static_cast<float>(std::sin(taps * 1.7)) * 1.2f;
            audio.PlayClipAtPoint("tap_hit_" + std::to_string(taps % 3), {x, 0});
            if (taps % 4 == 3) audio.PlayClipAtPoint("crit_hit", {x, 0});
            ++taps;
            nextTap += 0.125;
        }
        if (t >= nextKill) {
            audio.PlayClip("coin_spill");
            audio.PlayClip("fruit_appear");
            audio.PlayClip("reward_get");
            coinsLeft = 5;
            nextCoin = t + 0.6;
            nextKill += 1.5;
        }
        if (t >= nextPress) {
            audio.PlayClip("button_click");
            nextPress += 0.4;
        }
        if (t >= nextBlip) {
            audio.PlayClip("dialog_blip", 0.35f);  // as the typing plays it, at its fastest
            nextBlip += 0.07;
        }
        if (coinsLeft > 0 && t >= nextCoin) {
            audio.PlayClip("coin_collect");
            --coinsLeft;
            nextCoin = t + 0.03;
        }
        SDL_Delay(2);
    }
    Mix_SetPostMix(nullptr, nullptr);
    double rms = samples ? std::sqrt(sumSquares / static_cast<double>(samples)) / 32768.0 : 0;
    std::printf("mix of %d taps over the music in %.0f s: peak %.3f of full scale, %ld samples at full scale, "
                "%ld above 0.9, rms %.3f (%ld samples)\n",
                taps, seconds, peak / 32768.0, fullScale.load(), loud.load(), rms, samples.load());
    return 0;
}
