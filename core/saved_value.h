#pragma once

// Saved values the game builds on, read without trusting them. A value kept as another kind that
// converts exactly is read as what it is (the text "23" as level 23, the int 23 as a balance of
// 23); one that does not ("", "nan", "12abc"), or that lies outside its range, is reported once,
// naming the key, and comes back unusable. The caller then keeps its default in memory and leaves
// the key as it is until the player's next real change: nothing is replaced by 0 behind their back.

#include <optional>
#include <string_view>

namespace platform {
class Prefs;
}

namespace saved {

// Beyond this level every hero price and every boss's hit points are infinite, so no player can
// get there; a stored level above it is no level the game wrote.
inline constexpr int kHighestLevel = 20000;

enum class State { Absent, Usable, Unusable };

template <typename T>
struct Value {
    State state = State::Absent;
    T value{};
    bool usable() const { return state == State::Usable; }
    bool absent() const { return state == State::Absent; }
    // The value when usable, else the fallback (absent or not usable).
    T Or(T fallback) const { return usable() ? value : fallback; }
};

// A whole number within [lowest, highest], stored as an int, an exactly whole float or its text.
Value<int> ReadWhole(const platform::Prefs& prefs, std::string_view key, int lowest, int highest);
// A level: 1 to kHighestLevel (0 allowed when lowest is 0, as for a record of levels reached).
Value<int> ReadLevel(const platform::Prefs& prefs, std::string_view key, int lowest = 1);
// A balance: finite and not negative, stored as number text, an int or a float.
Value<double> ReadAmount(const platform::Prefs& prefs, std::string_view key);

// The checks on a number already in hand (a member of a saved record).
std::optional<int> WholeNumber(double v, int lowest, int highest);
bool IsAmount(double v);

// Reports a saved value the game cannot use, once per key: the log, the terminal and a notice.
void ReportUnusable(std::string_view key, std::string_view what);

}  // namespace saved
