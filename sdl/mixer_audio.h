#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/audio.h"
#include "sdl/headroom.h"
#include "platform/resources.h"

namespace sdl {

// platform::Audio on SDL_mixer. Clips are decoded once and kept; music streams from its file.
// Without an audio device it stays silent rather than failing the game.
//
// Mixed with headroom: the music and the effects each have a level below full, and every sound is
// admitted through a Headroom, so fast tapping over the music never reaches full scale (see
// headroom.h).
class MixerAudio final : public platform::Audio {
  public:
    // Sounds are looked up under assetsRoot/sounds.
    explicit MixerAudio(const std::filesystem::path& assetsRoot);
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    // The share of full scale the music and the effects are mixed at (before the player's volumes).
    static constexpr float kMusicLevel = 0.45f;
    static constexpr float kEffectsLevel = 0.75f;

    bool DeviceOpen() const { return open_; }
    std::size_t LoadedClips() const { return chunks_.size(); }
    std::size_t LoadedBytes() const;  // the decoded samples of every loaded clip
    // Sounds playing now, as the headroom counts them.
    std::size_t Voices();

  protected:
    void StartMusic(const std::string& path, bool loop, float volume) override;
    void HaltMusic() override;
    void MusicVolumeChanged(float volume) override;
    void PlaySound(const std::string& path, float volume, std::optional<platform::Vec2> point) override;

  private:
    struct Clip {
        Mix_Chunk* chunk = nullptr;  // null remembers a missing clip
        ClipPeaks peaks;
    };
    const Clip* Chunk(const std::string& path);
    ClipPeaks PeaksOf(const Mix_Chunk& chunk) const;
    int FreeChannel();
    void UpdateMusicLevel(float volume);
    static double Now();

    platform::Resources resources_;
    bool open_ = false;
    bool started_audio_ = false;
    Mix_Music* music_ = nullptr;
    float musicPeak_ = 0;  // the current track's highest sample
    std::map<std::string, float> musicPeaks_;
    std::map<std::string, Clip> chunks_;
    Headroom headroom_;
    int channels_ = 0;
    int rate_ = 44100;
    int deviceChannels_ = 2;
    bool s16_ = false;  // the device takes 16-bit samples, so chunks can be measured
};

}  // namespace sdl
