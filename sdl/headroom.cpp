/*
 * Decides how loud a new sound may be, given what the music and the voices already playing can
 * still reach. FromSamples boils a clip down to its peaks from each block on, and Still reads them
 * for a voice part-way through. Admit only plans; the caller carries the plan out and reports it
 * through Stopped and Started. Voices keep a pointer to their ClipPeaks, which must outlive them.
 */
#include "sdl/headroom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sdl {

float ClipPeaks::After(double elapsed) const {
    if (tail.empty()) return 0;
    if (elapsed <= 0) return tail.front();
    auto k = static_cast<std::size_t>(elapsed / block);
    return k < tail.size() ? tail[k] : 0.0f;
}

ClipPeaks ClipPeaks::FromSamples(const std::int16_t* samples, std::size_t count, int channels, int rate,
                                 double block) {
    ClipPeaks out;
    out.block = block;
    // Samples per block over all channels: 0.005 s of 44100 Hz stereo gives 220 * 2 = 440. At
    // least 1, as it divides below.
    const std::size_t per = std::max<std::size_t>(1, static_cast<std::size_t>(block * rate) *
                                                         static_cast<std::size_t>(std::max(channels, 1)));
    out.tail.resize((count + per - 1) / per);
    for (std::size_t k = 0; k < out.tail.size(); ++k) {
        int top = 0;
        for (std::size_t i = k * per; i < std::min(count, (k + 1) * per); ++i)
            top = std::max(top, std::abs(static_cast<int>(samples[i])));
        out.tail[k] = static_cast<float>(top) / 32767.0f;
    }
    // Sweeps backwards so each block holds the highest peak from there on: 0.2, 0.9, 0.1 becomes
    // 0.9, 0.9, 0.1.
    for (std::size_t k = out.tail.size(); k-- > 1;) out.tail[k - 1] = std::max(out.tail[k - 1], out.tail[k]);
    return out;
}

float Headroom::Still(const Voice& v, double now) const {
    // Counted as if it started as late as it may have: a later start leaves more of it to play.
    return v.clip->After(now - v.started - options_.latency) * v.volume;
}

float Headroom::Load(double now) const {
    float sum = music_;
    for (const Voice& v : voices_) sum += Still(v, now);
    return sum;
}

Headroom::Plan Headroom::Admit(const std::string& name, const ClipPeaks& clip, float volume, double now) const {
    Plan plan;
    if (volume <= 0 || clip.peak() <= 0) {
        plan.volume = std::max(volume, 0.0f);
        return plan;
    }
    std::vector<bool> stopped(voices_.size(), false);
    auto stop = [&](std::size_t i) {
        stopped[i] = true;
        plan.stop.push_back(voices_[i].channel);
    };
    int copies = 0;
    for (const Voice& v : voices_) copies += v.name == name ? 1 : 0;
    // Leaves room for the newcomer: with three copies playing and maxCopies 3, the oldest one
    // stops.
    for (std::size_t i = 0; i < voices_.size() && copies >= options_.maxCopies; ++i) {
        if (voices_[i].name != name) continue;
        stop(i);
        --copies;
    }
    std::size_t next = 0;  // the oldest voice not yet stopped
    while (true) {
        float load = music_;
        for (std::size_t i = 0; i < voices_.size(); ++i)
            if (!stopped[i]) load += Still(voices_[i], now);
        float fits = (options_.ceiling - load) / clip.peak();
        if (fits >= volume) {
            plan.volume = volume;
            return plan;
        }
        while (next < voices_.size() && stopped[next]) ++next;
        // With a load of 0.6, ceiling 0.89 and peak 1, a sound asked at 0.5 fits at 0.29, above
        // its 0.25 minimum, so nobody stops. Once no voice is left to stop, it takes whatever
        // remains, possibly 0.
        if (fits >= volume * options_.minShare || next == voices_.size()) {
            plan.volume = std::max(0.0f, fits);
            return plan;
        }
        stop(next);
    }
}

void Headroom::Started(int channel, const std::string& name, const ClipPeaks& clip, float volume, double now) {
    // One voice per channel; appending the new one keeps the list oldest first, as Admit relies
    // on.
    Stopped(channel);
    voices_.push_back({channel, name, &clip, volume, now});
}

void Headroom::Stopped(int channel) {
    std::erase_if(voices_, [&](const Voice& v) { return v.channel == channel; });
}

}  // namespace sdl
