#include "game/game_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/keys.h"
#include "platform/engine.h"
#include "platform/prefs.h"

namespace game {

namespace {

platform::Prefs& Store() {
    return platform::Engine::Current().prefs();
}

// Saved texts have whole seconds: a later time is saved once it is a second on.
void SaveSeen(platform::TimePoint t) {
    Store().SetString(keys::kLastSeenTime, platform::FormatDateTime(t));
}

}  // namespace

platform::TimePoint GameClock::Now() {
    return platform::Engine::Current().clock().Now();
}

std::optional<platform::TimePoint> GameClock::LastSeen() {
    return platform::ParseDateTime(Store().GetString(keys::kLastSeenTime));
}

platform::TimePoint GameClock::Stamp() {
    NoteSeen();
    const auto now = Now();
    const auto seen = LastSeen();
    return seen ? std::max(now, *seen) : now;
}

std::string GameClock::NowText() {
    return platform::FormatDateTime(Stamp());
}

std::string GameClock::TodayText() {
    return platform::FormatDate(Stamp());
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
    auto seen = LastSeen();
    // A second's difference is the saved text's rounding, not a clock moved back.
    return seen && Now() + std::chrono::seconds(1) < *seen;
}

void GameClock::NoteSeen(double secondsPlayed) {
    const auto now = Now();
    const auto seen = LastSeen();
    if (!seen || now >= *seen + std::chrono::seconds(1)) {
        SaveSeen(now);
    } else if (now < *seen && secondsPlayed >= 1) {
        // Whole real seconds, so the time seen never runs ahead of the true time.
        SaveSeen(*seen + std::chrono::duration_cast<platform::TimePoint::duration>(
                             std::chrono::duration<double>(std::floor(secondsPlayed))));
    }
}

}  // namespace game
