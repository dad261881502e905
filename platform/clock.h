#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using TimePoint = std::chrono::system_clock::time_point;

// A calendar date and time of the local clock.
struct LocalDateTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const LocalDateTime&) const = default;
};

LocalDateTime ToLocal(TimePoint t);
TimePoint FromLocal(const LocalDateTime& d);

// "YYYY-MM-DD HH:MM:SS" and "YYYY-MM-DD", local time.
std::string FormatDateTime(TimePoint t);
std::string FormatDate(TimePoint t);
// Strict parses of the two forms (a date-time parse also takes a short date, as midnight).
// Out-of-range fields or trailing text give nullopt.
std::optional<TimePoint> ParseDateTime(std::string_view text);
std::optional<TimePoint> ParseDate(std::string_view text);
std::optional<LocalDateTime> ParseLocalDateTime(std::string_view text);

// Whole calendar days from date a to date b (b later gives a positive count), ignoring the time.
int DaysBetween(const LocalDateTime& a, const LocalDateTime& b);

// The wall clock. The engine holds one; tests inject a ManualClock.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual TimePoint Now() const = 0;

    std::string NowText() const { return FormatDateTime(Now()); }
    std::string TodayText() const { return FormatDate(Now()); }
    LocalDateTime NowLocal() const { return ToLocal(Now()); }
};

class SystemClock final : public Clock {
  public:
    TimePoint Now() const override;
};

// Stands still until told to move: Set jumps, Advance moves forward.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(TimePoint start = {});
    // Starts at a local date-time text; throws std::invalid_argument on bad text.
    explicit ManualClock(std::string_view localDateTime);

    TimePoint Now() const override { return now_; }
    void Set(TimePoint t) { now_ = t; }
    void Advance(std::chrono::system_clock::duration d) { now_ += d; }
    void AdvanceSeconds(double seconds);

  private:
    TimePoint now_;
};

// Seeded random source. The same seed gives the same sequence on every machine (the engine's own
// generator and mappings, not the standard library's distributions). Virtual so a test can script
// outcomes.
class Random {
  public:
    explicit Random(std::uint64_t seed = 0x5eed);
    virtual ~Random() = default;

    void Seed(std::uint64_t seed);

    // An integer in [minInclusive, maxExclusive); gives minInclusive when the range is empty.
    virtual int Range(int minInclusive, int maxExclusive);
    // A float in [minInclusive, maxInclusive]; the bounds may come in either order.
    virtual float Range(float minInclusive, float maxInclusive);
    // A float in [0, 1].
    virtual float Value();

    // The next raw 64 bits.
    std::uint64_t Next();

  private:
    std::uint64_t state_[4] = {};
};

}  // namespace platform
