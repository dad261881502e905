#pragma once

// The game's one view of the clock, over the engine's injectable wall clock. Calendar-day rules
// (sign-in, offers, the daily card) go by local dates; durations (missions, the off-line award,
// play time) by elapsed seconds. The latest time seen is saved, so a clock moved back grants
// nothing: elapsed time never goes below 0, no day is counted twice, and no saved time is ever
// earlier than one the game has already seen.

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace game {

class GameClock {
  public:
    // The wall clock as it reads now: what elapsed time is measured to.
    static platform::TimePoint Now();
    // The latest time the game has seen (saved), if any.
    static std::optional<platform::TimePoint> LastSeen();

    // Now, never earlier than the latest time seen, and noted as seen: every time the game saves
    // (a mission's start, the off-line award's reference, a day's date) comes from here.
    static platform::TimePoint Stamp();
    // Local "YYYY-MM-DD HH:MM:SS" and "YYYY-MM-DD" of Stamp(), the forms dates are saved in.
    static std::string NowText();
    static std::string TodayText();

    // Seconds from a saved date-time text to now, clamped to [0, cap]. Unreadable text counts as
    // now (0 seconds), so it grants nothing.
    static double SecondsSince(std::string_view savedDateTime, double cap);
    // Whole calendar days from a saved short date (or date-time) to today; a clock moved back or
    // unreadable text gives 0.
    static int DaysSince(std::string_view savedDate);

    // Whether now is earlier than the latest time the game has seen (the clock was moved back).
    static bool MovedBack();
    // Saves now as the latest time seen when it is later. While the clock reads earlier than that,
    // the seconds played since the last call (real time, whole seconds) move it on instead, so
    // the time spent with the clock moved back still counts as seen when it is set right. The
    // game calls it at scene start and every second of play.
    static void NoteSeen(double secondsPlayed = 0);
};

}  // namespace game
