/*
 * Converts between time points, local calendar fields and text, and supplies the clocks and the
 * seeded random generator. Parsing runs from text to checked fields to a time point, and the time
 * zone enters just in ToLocal and FromLocal. Random draws all come from Next(), which advances the
 * shared state, so the results of a seed depend on the order of calls as well.
 */
#include "platform/clock.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace platform {

namespace {

// Builds the date without checking it; ask ok() before relying on one that came from text.
std::chrono::year_month_day Civil(const LocalDateTime& d) {
    return std::chrono::year_month_day{std::chrono::year{d.year},
                                       std::chrono::month{static_cast<unsigned>(d.month)},
                                       std::chrono::day{static_cast<unsigned>(d.day)}};
}

// Reads 1..maxDigits digits; false when none.
bool ReadNumber(std::string_view text, std::size_t& pos, int minDigits, int maxDigits, int& out) {
    int value = 0;
    int digits = 0;
    // Stops at maxDigits and leaves the rest for the caller: in "2024-123-01" the month reads 12
    // and the Expect for '-' then fails on the 3.
    while (pos < text.size() && digits < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    // pos has already moved past the digits read, so a caller must give up rather than try another
    // form from here.
    if (digits < minDigits) return false;
    out = value;
    return true;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

LocalDateTime ToLocal(TimePoint t) {
    // floor rounds down before 1970 as well: half a second before the epoch becomes -1, not 0.
    std::time_t secs = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
    std::tm tm{};
    localtime_r(&secs, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

TimePoint FromLocal(const LocalDateTime& d) {
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = d.hour;
    tm.tm_min = d.minute;
    tm.tm_sec = d.second;
    tm.tm_isdst = -1;  // let the zone rules decide summer time
    // mktime reads the fields in the local zone and carries over those out of range, so 31 April
    // becomes 1 May. Text is therefore checked before it gets here.
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

std::string FormatDateTime(TimePoint t) {
    LocalDateTime d = ToLocal(t);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                  d.second);
    return buf;
}

std::string FormatDate(TimePoint t) {
    LocalDateTime d = ToLocal(t);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

std::optional<LocalDateTime> ParseLocalDateTime(std::string_view text) {
    LocalDateTime d;
    std::size_t pos = 0;
    if (!ReadNumber(text, pos, 4, 4, d.year) || !Expect(text, pos, '-') ||
        !ReadNumber(text, pos, 1, 2, d.month) || !Expect(text, pos, '-') ||
        !ReadNumber(text, pos, 1, 2, d.day))
        return std::nullopt;
    // A text that ends after the day keeps the default zeros, which is midnight.
    if (pos < text.size()) {
        if (text[pos] != ' ' && text[pos] != 'T') return std::nullopt;
        ++pos;
        if (!ReadNumber(text, pos, 1, 2, d.hour) || !Expect(text, pos, ':') ||
            !ReadNumber(text, pos, 1, 2, d.minute) || !Expect(text, pos, ':') ||
            !ReadNumber(text, pos, 1, 2, d.second) || pos != text.size())
            return std::nullopt;
    }
    // Digit counts alone would let 2023-02-29 through; ok() knows month lengths and leap years,
    // and also refuses month or day 0.
    if (!Civil(d).ok() || d.hour > 23 || d.minute > 59 || d.second > 59) return std::nullopt;
    return d;
}

std::optional<TimePoint> ParseDateTime(std::string_view text) {
    auto d = ParseLocalDateTime(text);
    if (!d) return std::nullopt;
    return FromLocal(*d);
}

std::optional<TimePoint> ParseDate(std::string_view text) {
    // A separator would bring in a time, which ParseDateTime accepts, so it is refused first.
    if (text.find_first_of(" T") != std::string_view::npos) return std::nullopt;
    return ParseDateTime(text);
}

int DaysBetween(const LocalDateTime& a, const LocalDateTime& b) {
    // Counting calendar days keeps summer time out of the result: 2024-02-28 to 2024-03-01 is 2,
    // and 23:59 to 00:00 the next day is 1.
    auto da = std::chrono::sys_days{Civil(a)};
    auto db = std::chrono::sys_days{Civil(b)};
    return static_cast<int>((db - da).count());
}

TimePoint SystemClock::Now() const {
    return std::chrono::system_clock::now();
}

ManualClock::ManualClock(TimePoint start) : now_(start) {}

ManualClock::ManualClock(std::string_view localDateTime) {
    auto t = ParseDateTime(localDateTime);
    if (!t) throw std::invalid_argument("not a local date-time: " + std::string(localDateTime));
    now_ = *t;
}

void ManualClock::AdvanceSeconds(double seconds) {
    // Fractions finer than the clock's tick are cut off; negative seconds move the clock back.
    now_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(seconds));
}

namespace {

std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

std::uint64_t Rotl(std::uint64_t x, int k) {
    // k must be 1 to 63, since shifting a 64-bit value by 64 is undefined.
    return (x << k) | (x >> (64 - k));
}

}  // namespace

Random::Random(std::uint64_t seed) {
    Seed(seed);
}

void Random::Seed(std::uint64_t seed) {
    // SplitMix advances seed through its reference, so the four words differ. That matters for
    // seed 0 too, because an all-zero state would make Next() return 0 forever.
    for (auto& s : state_) s = SplitMix(seed);
}

// xoshiro256**
std::uint64_t Random::Next() {
    // The result and t both use state_[1] as it was before the mixing below changes it, so these
    // lines must stay first.
    const std::uint64_t result = Rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    return result;
}

int Random::Range(int minInclusive, int maxExclusive) {
    // Also keeps span above zero for the remainders below.
    if (maxExclusive <= minInclusive) return minInclusive;
    // Widened before subtracting, because INT_MIN to INT_MAX does not fit an int.
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) -
                                                          static_cast<std::int64_t>(minInclusive));
    // Reject the top sliver so every value is equally likely.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    // limit is a multiple of span. For span 10 it ends in 610 while UINT64_MAX ends in 615, so the
    // top six values are drawn again and one call may use up several Next() results.
    std::uint64_t r;
    do {
        r = Next();
    } while (r >= limit);
    return static_cast<int>(static_cast<std::int64_t>(minInclusive) + static_cast<std::int64_t>(r % span));
}

float Random::Value() {
    constexpr std::uint64_t kSteps = (1u << 24) - 1;
    // The shift leaves 24 bits, which a float holds exactly; dividing by the largest such value
    // makes both 0 and 1 reachable.
    return static_cast<float>(Next() >> 40) / static_cast<float>(kSteps);
}

float Random::Range(float minInclusive, float maxInclusive) {
    // Just the clamp needs ordered bounds; the interpolation runs either way, so Range(5, 2) with
    // Value() 1 gives 2. An overridden Value() steers this overload but not the integer one.
    const float lo = std::min(minInclusive, maxInclusive);
    const float hi = std::max(minInclusive, maxInclusive);
    // Rounding could step just past a bound.
    return std::clamp(minInclusive + (maxInclusive - minInclusive) * Value(), lo, hi);
}

}  // namespace platform
