/*
 * Turns stored preferences into checked numbers. Each read asks for the key's kind first, and a
 * missing key returns at once as absent, without a report. Otherwise the value is widened to a
 * double, whatever its kind, and tested by WholeNumber or IsAmount; a failure goes through
 * ReportUnusable, and the store is only read, never written.
 */
#include "core/saved_value.h"

#include <cmath>
#include <mutex>
#include <set>
#include <string>

#include "core/number_text.h"
#include "platform/notice.h"
#include "platform/prefs.h"

namespace saved {

namespace {

// The stored value as a double, whatever its kind; nullopt for text that is no number.
std::optional<double> AsNumber(const platform::Prefs& prefs, std::string_view key, platform::PrefKind kind) {
    switch (kind) {
        case platform::PrefKind::Int:
            return prefs.GetInt(key);
        case platform::PrefKind::Float:
            return prefs.GetFloat(key);
        case platform::PrefKind::String:
            return Tools::TryParseDouble(prefs.GetString(key));
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> WholeNumber(double v, int lowest, int highest) {
    // The negated range test also turns away NaN, which fails both comparisons, and it runs before
    // the cast, which is undefined for doubles outside int's range. 23.0 gives 23; 23.5 gives
    // nothing.
    if (!(v >= lowest && v <= highest) || v != std::trunc(v)) return std::nullopt;
    return static_cast<int>(v);
}

bool IsAmount(double v) {
    return std::isfinite(v) && v >= 0;
}

void ReportUnusable(std::string_view key, std::string_view what) {
    static std::mutex mutex;
    static std::set<std::string, std::less<>> reported;
    {
        std::lock_guard lock(mutex);
        // A key already in the set ends here, and the lock is released before the notice is
        // posted.
        if (!reported.emplace(key).second) return;
    }
    platform::PostNotice("The saved value \"" + std::string(key) + "\" is not " + std::string(what) +
                         " the game can use; it is left as it is until your next change.");
}

Value<int> ReadWhole(const platform::Prefs& prefs, std::string_view key, int lowest, int highest) {
    Value<int> out;
    auto kind = prefs.KindOf(key);
    if (!kind) return out;
    auto v = AsNumber(prefs, key, *kind);
    std::optional<int> whole = v ? WholeNumber(*v, lowest, highest) : std::nullopt;
    if (!whole) {
        out.state = State::Unusable;
        ReportUnusable(key, "a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest));
        return out;
    }
    out.state = State::Usable;
    out.value = *whole;
    return out;
}

Value<int> ReadLevel(const platform::Prefs& prefs, std::string_view key, int lowest) {
    return ReadWhole(prefs, key, lowest, kHighestLevel);
}

Value<double> ReadAmount(const platform::Prefs& prefs, std::string_view key) {
    Value<double> out;
    auto kind = prefs.KindOf(key);
    if (!kind) return out;
    auto v = AsNumber(prefs, key, *kind);
    // Text such as 1E+999 parses to infinity, so it gets past the first test and is refused by
    // IsAmount.
    if (!v || !IsAmount(*v)) {
        out.state = State::Unusable;
        ReportUnusable(key, "an amount");
        return out;
    }
    out.state = State::Usable;
    out.value = *v;
    return out;
}

}  // namespace saved
