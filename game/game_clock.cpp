/*
 * Reads the engine's wall clock and measures saved texts against it, by elapsed seconds or by
 * calendar days, with the latest time seen kept in prefs.
 */
#include "game/game_clock.h"

#include <algorithm>
#include <chrono>

#include "core/keys.h"
#include "platform/engine.h"
#include "platform/prefs.h"

namespace game {

platform::TimePoint GameClock::Now() {
    return platform::Engine::Current().clock().Now();
}

std::string GameClock::NowText() {
    return platform::FormatDateTime(Now());
}

std::string GameClock::TodayText() {
    return platform::FormatDate(Now());
}

double GameClock::SecondsSince(std::string_view savedDateTime, double cap) {
    auto then = platform::ParseDateTime(savedDateTime);
    if (!then) return 0;
    double s = std::chrono::duration<double>(Now() - *then).count();
    // std::clamp needs its upper bound at or above the lower one, so a negative cap is raised to 0
    // first: a cap of -5 gives 0.
    return std::clamp(s, 0.0, std::max(cap, 0.0));
}

int GameClock::DaysSince(std::string_view savedDate) {
    auto then = platform::ParseLocalDateTime(savedDate);
    if (!then) return 0;
    return std::max(0, platform::DaysBetween(*then, platform::ToLocal(Now())));
}

bool GameClock::MovedBack() {
    auto& prefs = platform::Engine::Current().prefs();
    auto seen = platform::ParseDateTime(prefs.GetString(keys::kLastSeenTime));
    // Saved texts have whole seconds; a second's difference is not a clock moved back.
    return seen && Now() + std::chrono::seconds(1) < *seen;
}

void GameClock::NoteSeen() {
    // Without this check a clock set back would overwrite the later time, and MovedBack would stop
    // reporting it.
    if (MovedBack()) return;
    platform::Engine::Current().prefs().SetString(keys::kLastSeenTime, NowText());
}

}  // namespace game
