#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/audio.h"
#include "platform/resources.h"

namespace sdl {

// platform::Audio on SDL_mixer. Clips are decoded once and kept; music streams from its file.
// Without an audio device it stays silent rather than failing the game.
class MixerAudio final : public platform::Audio {
  public:
    // Sounds are looked up under assetsRoot/sounds.
    explicit MixerAudio(const std::filesystem::path& assetsRoot);
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    bool DeviceOpen() const { return open_; }
    std::size_t LoadedClips() const { return chunks_.size(); }

  protected:
    void StartMusic(const std::string& path, bool loop, float volume) override;
    void HaltMusic() override;
    void MusicVolumeChanged(float volume) override;
    void PlaySound(const std::string& path, float volume, std::optional<platform::Vec2> point) override;

  private:
    Mix_Chunk* Chunk(const std::string& path);

    platform::Resources resources_;
    bool open_ = false;
    bool started_audio_ = false;
    Mix_Music* music_ = nullptr;
    std::map<std::string, Mix_Chunk*> chunks_;  // null remembers a missing clip
};

}  // namespace sdl
