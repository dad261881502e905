#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vec2.h"

namespace platform {

// Sound for the game. Paths are resource paths under sounds/ without extension ("hit").
// The switches live here so every back end treats them alike: with music off, PlayMusic only
// remembers the track and switching music on again starts it; with sound off clips are dropped.
class Audio {
  public:
    virtual ~Audio() = default;

    void PlayMusic(std::string_view path, bool loop = true);
    void StopMusic();
    void PlayClip(std::string_view path, float volume = 1.0f);
    void PlayClipAtPoint(std::string_view path, Vec2 point, float volume = 1.0f);

    void SetMusicOn(bool on);
    bool MusicOn() const { return musicOn_; }
    void SetSoundOn(bool on);
    bool SoundOn() const { return soundOn_; }
    void SetMusicVolume(float volume);  // 0..1
    float MusicVolume() const { return musicVolume_; }
    void SetSoundVolume(float volume);  // 0..1, scales every clip
    float SoundVolume() const { return soundVolume_; }

    // The track asked for last (even while music is off), empty after StopMusic.
    const std::string& CurrentMusic() const { return music_; }
    bool MusicLoops() const { return musicLoop_; }
    // True while the back end is playing the current track.
    bool MusicPlaying() const { return musicPlaying_; }

  protected:
    // Back-end hooks; called only when something should actually sound.
    virtual void StartMusic(const std::string& path, bool loop, float volume) = 0;
    virtual void HaltMusic() = 0;
    virtual void MusicVolumeChanged(float volume) = 0;
    virtual void PlaySound(const std::string& path, float volume, std::optional<Vec2> point) = 0;

  private:
    std::string music_;
    bool musicLoop_ = true;
    bool musicPlaying_ = false;
    bool musicOn_ = true;
    bool soundOn_ = true;
    float musicVolume_ = 1.0f;
    float soundVolume_ = 1.0f;
};

// Plays nothing; records what would have sounded (headless runs, tests).
class SilentAudio final : public Audio {
  public:
    struct Clip {
        std::string path;
        float volume = 1.0f;
        std::optional<Vec2> point;
    };
    struct MusicStart {
        std::string path;
        bool loop = true;
    };

    const std::vector<Clip>& Clips() const { return clips_; }
    const std::vector<MusicStart>& MusicStarts() const { return musicStarts_; }
    int MusicStops() const { return musicStops_; }
    void ClearRecord();

  protected:
    void StartMusic(const std::string& path, bool loop, float volume) override;
    void HaltMusic() override;
    void MusicVolumeChanged(float volume) override;
    void PlaySound(const std::string& path, float volume, std::optional<Vec2> point) override;

  private:
    std::vector<Clip> clips_;
    std::vector<MusicStart> musicStarts_;
    int musicStops_ = 0;
};

}  // namespace platform
