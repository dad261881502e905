#include "sdl/mixer_audio.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace sdl {

namespace {
int MixVolume(float v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}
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
    Mix_AllocateChannels(24);
}

MixerAudio::~MixerAudio() {
    if (open_) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
    }
    if (music_) Mix_FreeMusic(music_);
    for (auto& [path, chunk] : chunks_) {
        if (chunk) Mix_FreeChunk(chunk);
    }
    if (open_) Mix_CloseAudio();
    Mix_Quit();
    if (started_audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void MixerAudio::StartMusic(const std::string& path, bool loop, float volume) {
    if (!open_) return;
    Mix_HaltMusic();
    if (music_) {
        Mix_FreeMusic(music_);
        music_ = nullptr;
    }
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
    Mix_VolumeMusic(MixVolume(volume));
    Mix_PlayMusic(music_, loop ? -1 : 1);
}

void MixerAudio::HaltMusic() {
    if (open_) Mix_HaltMusic();
}

void MixerAudio::MusicVolumeChanged(float volume) {
    if (open_) Mix_VolumeMusic(MixVolume(volume));
}

Mix_Chunk* MixerAudio::Chunk(const std::string& path) {
    auto it = chunks_.find(path);
    if (it != chunks_.end()) return it->second;
    Mix_Chunk* chunk = nullptr;
    if (auto file = resources_.SoundPath(path)) {
        // Closed here rather than by SDL_mixer, which leaves the file open on a format it cannot tell.
        if (SDL_RWops* rw = SDL_RWFromFile(file->string().c_str(), "rb")) {
            chunk = Mix_LoadWAV_RW(rw, 0);
            SDL_RWclose(rw);
        }
        if (!chunk) platform::Log("audio: cannot read ", file->string(), ": ", Mix_GetError());
    } else {
        platform::Log("audio: no clip " + path);
    }
    chunks_[path] = chunk;
    return chunk;
}

void MixerAudio::PlaySound(const std::string& path, float volume, std::optional<platform::Vec2> point) {
    if (!open_) return;
    Mix_Chunk* chunk = Chunk(path);
    if (!chunk) return;
    int channel = Mix_PlayChannel(-1, chunk, 0);
    if (channel < 0) return;  // every channel busy: drop this one rather than cut another
    Mix_Volume(channel, MixVolume(volume));
    if (point) {
        // Pan gently by where the sound is across the 7.2-unit-wide view.
        float pan = std::clamp(point->x / 3.6f, -1.0f, 1.0f) * 0.5f;
        auto left = static_cast<Uint8>(std::lround(255 * std::min(1.0f, 1.0f - pan)));
        auto right = static_cast<Uint8>(std::lround(255 * std::min(1.0f, 1.0f + pan)));
        Mix_SetPanning(channel, left, right);
    } else {
        Mix_SetPanning(channel, 255, 255);
    }
}

}  // namespace sdl
