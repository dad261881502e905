#pragma once

// The game's one view of the clock, over the engine's injectable wall clock. Calendar-day rules
// (sign-in, offers, the daily card) go by local dates; durations (missions, the off-line award,
// cooldowns) by elapsed seconds. The latest time seen is saved, so a clock moved back grants
// nothing: elapsed time never goes below 0, and no day is counted twice.

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace game {

class GameClock {
  public:
    static platform::TimePoint Now();
    // Local "YYYY-MM-DD HH:MM:SS" and "YYYY-MM-DD" of now, the forms dates are saved in.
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
    // Saves now as the latest time seen, unless the clock went back (the reference never moves
    // back). The game calls it at scene start and once a minute.
    static void NoteSeen();
};

}  // namespace game
