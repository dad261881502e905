#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sdl {

// How loud a clip gets from each moment on: tail[k] is its highest |sample| (0..1) from block k
// to the end, so a voice part-way through can be counted by what it still has to play.
struct ClipPeaks {
    std::vector<float> tail;
    double block = 0.005;  // seconds per block

    float peak() const { return tail.empty() ? 0.0f : tail.front(); }
    // The highest |sample| still to come `elapsed` seconds after the start.
    float After(double elapsed) const;
    // From interleaved 16-bit samples.
    static ClipPeaks FromSamples(const std::int16_t* samples, std::size_t count, int channels, int rate,
                                 double block = 0.005);
};

// Keeps what every sound playing can still reach, summed with the music, under a ceiling, so
// the mix never reaches full scale however many effects pile up. A new sound plays at the volume
// asked for when it fits; else quieter, down to half; else the oldest sounds make room. And
// no more than a few copies of one effect at once: the oldest copy gives way.
class Headroom {
  public:
    struct Options {
        float ceiling = 0.89f;   // of full scale (about -1 dB)
        int maxCopies = 3;       // of one clip at once
        double latency = 0.05;   // s a started sound may lag our clock (device buffers)
        float minShare = 0.5f;   // the least of its volume a new sound is squeezed to before others stop
    };
    struct Plan {
        float volume = 0;       // 0: do not play it
        std::vector<int> stop;  // voices (by channel) to stop first
    };

    Headroom() = default;
    explicit Headroom(Options o) : options_(o) {}

    // The music's highest sample times its volume.
    void SetMusic(float level) { music_ = level; }
    float music() const { return music_; }

    // A sound `name` asked at `volume` at time `now` (seconds): what to stop and how loud it may be.
    Plan Admit(const std::string& name, const ClipPeaks& clip, float volume, double now) const;
    // The sound now plays on `channel` (replacing whatever was recorded there).
    void Started(int channel, const std::string& name, const ClipPeaks& clip, float volume, double now);
    void Stopped(int channel);
    // Drops the voices whose channel is no longer playing.
    template <class Playing>
    void Forget(Playing playing) {
        std::erase_if(voices_, [&](const Voice& v) { return !playing(v.channel); });
    }
    // What the voices and the music can still reach from `now` on (tests, the mixer's log).
    float Load(double now) const;
    std::size_t voices() const { return voices_.size(); }

  private:
    struct Voice {
        int channel;
        std::string name;
        const ClipPeaks* clip;
        float volume;
        double started;
    };
    float Still(const Voice& v, double now) const;

    Options options_;
    float music_ = 0;
    std::vector<Voice> voices_;  // oldest first
};

}  // namespace sdl
