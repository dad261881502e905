#pragma once

#include <optional>

#include "platform/vec2.h"

// The battle's event sounds: clips under assets/sounds, played while sound effects are on.
namespace event_sounds {

inline constexpr const char* kBossAppear = "boss_appear";
inline constexpr const char* kBossWin = "boss_win";
inline constexpr const char* kBossLose = "boss_lose";
inline constexpr const char* kLevelUp = "level_up";
inline constexpr const char* kNeedMore = "need_more";
inline constexpr const char* kCoinSpill = "coin_spill";
inline constexpr const char* kFruitAppear = "fruit_appear";
inline constexpr const char* kCritical = "crit_hit";

void Play(const char* clip, float volume = 1.0f, std::optional<platform::Vec2> at = std::nullopt);

}  // namespace event_sounds
