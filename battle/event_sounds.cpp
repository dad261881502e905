/*
 * Plays a named clip through the current engine, at a position when one is given; with sound
 * effects off or no engine it returns silently.
 */
#include "battle/event_sounds.h"

#include "game/switches.h"
#include "platform/audio.h"
#include "platform/engine.h"

namespace event_sounds {

void Play(const char* clip, float volume, std::optional<platform::Vec2> at) {
    if (!game::Switches::soundEffctPlay) return;
    auto* engine = platform::Engine::CurrentOrNull();
    if (!engine) return;
    if (at) {
        engine->audio().PlayClipAtPoint(clip, *at, volume);
    } else {
        engine->audio().PlayClip(clip, volume);
    }
}

}  // namespace event_sounds
