/*
 * Turns requests for music and clips into back-end hook calls. The wanted track and its loop flag
 * are kept apart from whether it is sounding, so the music switch can act on a track asked for
 * earlier. Clips leave no state in Audio: they are scaled and passed on, or dropped. SilentAudio
 * implements the hooks by recording what it is given.
 */
#include "platform/audio.h"

#include <algorithm>

namespace platform {

void Audio::PlayMusic(std::string_view path, bool loop) {
    if (musicPlaying_ && music_ == path && musicLoop_ == loop) return;  // already on: do not restart it
    if (musicPlaying_) HaltMusic();
    musicPlaying_ = false;
    // An empty path is stored too but starts nothing, so it silences the old track.
    music_ = std::string(path);
    musicLoop_ = loop;
    if (musicOn_ && !music_.empty()) {
        StartMusic(music_, musicLoop_, musicVolume_);
        musicPlaying_ = true;
    }
}

void Audio::StopMusic() {
    if (musicPlaying_) HaltMusic();
    musicPlaying_ = false;
    music_.clear();
}

void Audio::PlayClip(std::string_view path, float volume) {
    if (!soundOn_ || path.empty()) return;
    // A volume of 1.5 with soundVolume_ at 0.5 is cut to 1 first and goes out as 0.5; nullopt
    // marks a clip without a position.
    PlaySound(std::string(path), std::clamp(volume, 0.0f, 1.0f) * soundVolume_, std::nullopt);
}

void Audio::PlayClipAtPoint(std::string_view path, Vec2 point, float volume) {
    if (!soundOn_ || path.empty()) return;
    PlaySound(std::string(path), std::clamp(volume, 0.0f, 1.0f) * soundVolume_, point);
}

void Audio::SetMusicOn(bool on) {
    // Without this, switching on while already on would start the playing track a second time.
    if (on == musicOn_) return;
    musicOn_ = on;
    if (!on && musicPlaying_) {
        HaltMusic();
        musicPlaying_ = false;
    } else if (on && !music_.empty()) {
        StartMusic(music_, musicLoop_, musicVolume_);
        musicPlaying_ = true;
    }
}

void Audio::SetSoundOn(bool on) {
    soundOn_ = on;
}

void Audio::SetMusicVolume(float volume) {
    musicVolume_ = std::clamp(volume, 0.0f, 1.0f);
    // Sent even when nothing is playing; a later StartMusic gets the stored volume anyway.
    MusicVolumeChanged(musicVolume_);
}

void Audio::SetSoundVolume(float volume) {
    soundVolume_ = std::clamp(volume, 0.0f, 1.0f);
}

void SilentAudio::ClearRecord() {
    clips_.clear();
    musicStarts_.clear();
    musicStops_ = 0;
}

void SilentAudio::StartMusic(const std::string& path, bool loop, float) {
    musicStarts_.push_back({path, loop});
}

void SilentAudio::HaltMusic() {
    ++musicStops_;
}

void SilentAudio::MusicVolumeChanged(float) {}

void SilentAudio::PlaySound(const std::string& path, float volume, std::optional<Vec2> point) {
    clips_.push_back({path, volume, point});
}

}  // namespace platform
