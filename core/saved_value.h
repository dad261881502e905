#pragma once

// Saved values the game builds on, read without trusting them. A value kept as another kind that
// converts exactly is read as what it is (the text "23" as level 23, the int 23 as a balance of
// 23); one that does not ("", "nan", "12abc"), or that lies outside its range, is reported once,
// naming the key, and comes back unusable. The caller then keeps its default in memory and leaves
// the key as it is until the player's next real change: nothing is replaced by 0 behind their back.
//
// What each key may hold is written once, in the table of core/keys.h; the reads here and the
// import of a save (Unfit) both go by it.

#include <optional>
#include <string>
#include <string_view>

#include "core/keys.h"
#include "platform/prefs.h"

namespace saved {

inline constexpr int kHighestLevel = keys::kHighestLevel;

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

// The rule for a key: a fixed key, one built from a number, or one built from a name in the data
// tables (a partner's or a skill's record, a skill's cooldown, a shop item's count and times).
// nullopt for a key the game does not read.
std::optional<keys::KeyInfo> RuleFor(std::string_view key);

// Why the value cannot be kept under the key by the key's rule: "" when it can (or the game does
// not read the key), else what it should be ("a whole number from 0 to 10").
std::string Unfit(std::string_view key, const platform::PrefValue& value);

// A whole-number key read by its rule: an int, an exactly whole float or its text, in range.
Value<int> ReadWhole(const platform::Prefs& prefs, std::string_view key);
// A number key (a float entry, number text) read by its rule, in range.
Value<double> ReadNumber(const platform::Prefs& prefs, std::string_view key);

// The same checks with the range given, for values that have no key of their own.
Value<int> ReadWhole(const platform::Prefs& prefs, std::string_view key, int lowest, int highest);
// A level: 1 to kHighestLevel (0 allowed when lowest is 0, as for a record of levels reached).
Value<int> ReadLevel(const platform::Prefs& prefs, std::string_view key, int lowest = 1);
// A balance: finite and not negative, stored as number text, an int or a float.
Value<double> ReadAmount(const platform::Prefs& prefs, std::string_view key);

// The checks on a number already in hand (a member of a saved record).
std::optional<int> WholeNumber(double v, int lowest, int highest);
// A record's level member by the rule of the key the record is kept under.
std::optional<int> RecordLevel(const keys::KeyInfo& rule, double v);
bool IsAmount(double v);

// Reports a saved value the game cannot use: the log, the terminal and a notice the first time for
// a key, the log alone after that.
void ReportUnusable(std::string_view key, std::string_view what);

}  // namespace saved
