#include "sdl/mixer_audio.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace sdl {

namespace {
// Rounded down, so a volume never comes out above what the headroom allowed.
int MixVolume(float v) {
    return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME);
}
float MixLevel(float v) {
    return static_cast<float>(MixVolume(v)) / MIX_MAX_VOLUME;
}
constexpr int kChannels = 24;
// The music streams through its own resampler; its peak is measured on the clip's.
constexpr float kMusicMargin = 1.05f;
}  // namespace

MixerAudio::MixerAudio(const std::filesystem::path& assetsRoot) : resources_(assetsRoot) {
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            platform::Log("audio: no audio device, playing silently (", SDL_GetError(), ")");
            return;
        }
        started_audio_ = true;
    }
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        platform::Log("audio: cannot open the mixer, playing silently (", Mix_GetError(), ")");
        return;
    }
    open_ = true;
    channels_ = Mix_AllocateChannels(kChannels);
    Uint16 format = 0;
    if (Mix_QuerySpec(&rate_, &format, &deviceChannels_) != 0) s16_ = format == AUDIO_S16SYS;
}

MixerAudio::~MixerAudio() {
    if (open_) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
    }
    if (music_) Mix_FreeMusic(music_);
    for (auto& [path, clip] : chunks_) {
        if (clip.chunk) Mix_FreeChunk(clip.chunk);
    }
    if (open_) Mix_CloseAudio();
    Mix_Quit();
    if (started_audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

double MixerAudio::Now() {
    return static_cast<double>(SDL_GetTicks64()) / 1000.0;
}

ClipPeaks MixerAudio::PeaksOf(const Mix_Chunk& chunk) const {
    if (s16_) {
        return ClipPeaks::FromSamples(reinterpret_cast<const std::int16_t*>(chunk.abuf), chunk.alen / 2,
                                      deviceChannels_, rate_);
    }
    // A device format we do not read: count the clip as full scale all the way.
    ClipPeaks p;
    double seconds = static_cast<double>(chunk.alen) / (4.0 * deviceChannels_ * rate_) + 1;
    p.tail.assign(static_cast<std::size_t>(seconds / p.block) + 1, 1.0f);
    return p;
}

void MixerAudio::UpdateMusicLevel(float volume) {
    int v = MixVolume(volume * kMusicLevel);
    Mix_VolumeMusic(v);
    headroom_.SetMusic(music_ ? musicPeak_ * static_cast<float>(v) / MIX_MAX_VOLUME : 0.0f);
}

void MixerAudio::StartMusic(const std::string& path, bool loop, float volume) {
    if (!open_) return;
    Mix_HaltMusic();
    if (music_) {
        Mix_FreeMusic(music_);
        music_ = nullptr;
    }
    headroom_.SetMusic(0);
    auto file = resources_.SoundPath(path);
    if (!file) {
        platform::Log("audio: no music " + path);
        return;
    }
    music_ = Mix_LoadMUS(file->string().c_str());
    if (!music_) {
        platform::Log("audio: cannot read ", file->string(), ": ", Mix_GetError());
        return;
    }
    auto known = musicPeaks_.find(path);
    if (known == musicPeaks_.end()) {
        // Decoded once, whole, to learn how loud the track gets.
        float peak = 1.0f;
        if (Mix_Chunk* whole = s16_ ? Mix_LoadWAV(file->string().c_str()) : nullptr) {
            peak = std::min(1.0f, PeaksOf(*whole).peak() * kMusicMargin);
            Mix_FreeChunk(whole);
        }
        known = musicPeaks_.emplace(path, peak).first;
    }
    musicPeak_ = known->second;
    UpdateMusicLevel(volume);
    Mix_PlayMusic(music_, loop ? -1 : 1);
}

void MixerAudio::HaltMusic() {
    if (open_) Mix_HaltMusic();
    headroom_.SetMusic(0);
}

void MixerAudio::MusicVolumeChanged(float volume) {
    if (open_ && MusicPlaying()) UpdateMusicLevel(volume);
}

const MixerAudio::Clip* MixerAudio::Chunk(const std::string& path) {
    auto it = chunks_.find(path);
    if (it != chunks_.end()) return &it->second;
    Clip clip;
    if (auto file = resources_.SoundPath(path)) {
        // Closed here rather than by SDL_mixer, which leaves the file open on a format it cannot tell.
        if (SDL_RWops* rw = SDL_RWFromFile(file->string().c_str(), "rb")) {
            clip.chunk = Mix_LoadWAV_RW(rw, 0);
            SDL_RWclose(rw);
        }
        if (!clip.chunk) platform::Log("audio: cannot read ", file->string(), ": ", Mix_GetError());
    } else {
        platform::Log("audio: no clip " + path);
    }
    if (clip.chunk) {
        // SDL_mixer converts into a buffer sized for the conversion's widest step, several times
        // the samples it ends with: keep only those.
        if (clip.chunk->allocated && clip.chunk->alen > 0) {
            if (auto* fit = static_cast<Uint8*>(SDL_realloc(clip.chunk->abuf, clip.chunk->alen)))
                clip.chunk->abuf = fit;
        }
        clip.peaks = PeaksOf(*clip.chunk);
    }
    return &chunks_.emplace(path, std::move(clip)).first->second;
}

std::size_t MixerAudio::LoadedBytes() const {
    std::size_t n = 0;
    for (const auto& [path, clip] : chunks_)
        if (clip.chunk) n += clip.chunk->alen;
    return n;
}

int MixerAudio::FreeChannel() {
    for (int ch = 0; ch < channels_; ++ch)
        if (!Mix_Playing(ch)) return ch;
    return -1;
}

std::size_t MixerAudio::Voices() {
    headroom_.Forget([](int ch) { return Mix_Playing(ch) != 0; });
    return headroom_.voices();
}

void MixerAudio::PlaySound(const std::string& path, float volume, std::optional<platform::Vec2> point) {
    if (!open_) return;
    const Clip* clip = Chunk(path);
    if (!clip->chunk) return;
    double now = Now();
    headroom_.Forget([](int ch) { return Mix_Playing(ch) != 0; });
    Headroom::Plan plan = headroom_.Admit(path, clip->peaks, MixLevel(volume * kEffectsLevel), now);
    for (int ch : plan.stop) {
        Mix_HaltChannel(ch);
        headroom_.Stopped(ch);
    }
    int v = MixVolume(plan.volume);
    if (v <= 0) return;
    int channel = FreeChannel();
    if (channel < 0) return;  // every channel busy: drop this one rather than cut another
    // Volume and panning go on the idle channel first, so no sample of it plays louder.
    Mix_Volume(channel, v);
    if (point) {
        // Pan gently by where the sound is across the 7.2-unit-wide view.
        float pan = std::clamp(point->x / 3.6f, -1.0f, 1.0f) * 0.5f;
        auto left = static_cast<Uint8>(std::lround(255 * std::min(1.0f, 1.0f - pan)));
        auto right = static_cast<Uint8>(std::lround(255 * std::min(1.0f, 1.0f + pan)));
        Mix_SetPanning(channel, left, right);
    } else {
        Mix_SetPanning(channel, 255, 255);
    }
    if (Mix_PlayChannel(channel, clip->chunk, 0) < 0) return;
    headroom_.Started(channel, path, clip->peaks, static_cast<float>(v) / MIX_MAX_VOLUME, now);
}

}  // namespace sdl
