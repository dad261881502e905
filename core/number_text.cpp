/*
 * Turns numbers into decimal text and back. Decimal is the middle form: a sign, a string of digits
 * and the power of ten of the first digit, so digits "125" with exponent 1 mean 12.5. Writing a
 * double normally goes through FromDouble, which rounds, and then Text; whole numbers below 10^15
 * skip both. Reading uses Decimal::Parse to check the spelling and from_chars to get the value.
 * Normalise strips outer zeros, and both the layout in Text and the comparison in NotAbove rely on
 * that.
 */
#include "core/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace Tools {
namespace {

// Splits "d.ddddde+XX" (to_chars scientific output) into its digits and exponent.
void SplitScientific(std::string_view s, std::string& digits, int& exponent) {
    digits.clear();
    std::size_t i = 0;
    for (; i < s.size() && s[i] != 'e'; ++i) {
        if (s[i] != '.') digits.push_back(s[i]);
    }
    exponent = 0;
    if (i < s.size()) {
        std::string_view e = s.substr(i + 1);
        // from_chars takes a minus but refuses a leading plus, which to_chars writes: "1.25e+03"
        // must give digits "125" and exponent 3.
        if (!e.empty() && e.front() == '+') e.remove_prefix(1);
        std::from_chars(e.data(), e.data() + e.size(), exponent);
    }
}

// Adds one unit in the last place of digits; true when it carried out of the first digit
// (the digits then read "1" followed by zeros and the caller raises the exponent).
bool Increment(std::string& digits) {
    // "199" becomes "200" and returns false; "999" becomes "1000", one digit longer, and returns
    // true. Empty digits become "1", which Fixed relies on when it rounds up from nothing.
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
    return true;
}

// Brings d to its one standard form. Each leading zero dropped lowers the exponent by one, while
// trailing zeros go without touching it: "0012300" with exponent 4 becomes "123" with exponent 2.
// Zero ends as no digits, exponent 0 and no sign.
void Normalise(Decimal& d) {
    std::size_t lead = 0;
    while (lead < d.digits.size() && d.digits[lead] == '0') ++lead;
    d.digits.erase(0, lead);
    d.exponent -= static_cast<int>(lead);
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits.empty()) {
        d.negative = false;
        d.exponent = 0;
    }
}

// Keeps the first significant digits of d, half up on the next digit, then normalises.
void RoundInPlace(Decimal& d, int significant) {
    const auto keep = static_cast<std::size_t>(significant);
    if (d.digits.size() > keep) {
        const bool up = d.digits[keep] >= '5';
        d.digits.resize(keep);
        if (up && Increment(d.digits)) {
            // After a carry the string has one digit too many, and its last is a zero. Rounding
            // 9.996 to three digits turns "999" into "1000", cut to "100" with the exponent raised
            // to 1, which is 10.
            d.digits.pop_back();
            ++d.exponent;
        }
    }
    Normalise(d);
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

Decimal Decimal::FromDouble(double value, int significant) {
    Decimal d;
    // Zero, NaN and the infinities all return the untouched d, so a caller that must tell them
    // apart checks before calling, as NumberText does.
    if (value == 0.0 || !std::isfinite(value)) return d;
    d.negative = std::signbit(value);
    const double a = std::fabs(value);
    // Twenty digits, correctly rounded, decide the rounding unless the tail reads exactly
    // "50000"; only then is the exact expansion (at most 767 digits) needed to tell a true tie.
    char small[64];
    // The precision counts digits after the point, so this yields significant + 5 digits: those to
    // keep and a tail of five.
    auto r = std::to_chars(small, small + sizeof small, a, std::chars_format::scientific, significant + 4);
    SplitScientific(std::string_view(small, r.ptr - small), d.digits, d.exponent);
    // A tail of "50000" may itself have been rounded up from 49999 and more, and would then
    // wrongly round up again. The long expansion shows the real next digit.
    if (d.digits.compare(static_cast<std::size_t>(significant), 5, "50000") == 0) {
        static thread_local char big[900];
        r = std::to_chars(big, big + sizeof big, a, std::chars_format::scientific, 770);
        SplitScientific(std::string_view(big, r.ptr - big), d.digits, d.exponent);
    }
    RoundInPlace(d, significant);
    return d;
}

std::optional<Decimal> Decimal::Parse(std::string_view text) {
    std::string_view s = Trim(text);
    Decimal d;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        d.negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Counts the digits before the point, which fix the exponent. "0.05" collects "005" with one
    // such digit, so exponent 0, and Normalise makes it "5" with exponent -2.
    int intDigits = 0;
    bool any = false, dot = false;
    std::size_t i = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            d.digits.push_back(c);
            if (!dot) ++intDigits;
            any = true;
        } else if (c == '.' && !dot) {
            dot = true;
        } else {
            break;
        }
    }
    // A lone sign or point has no digit and is refused, as is an "e" with no digits after it
    // further down.
    if (!any) return std::nullopt;
    long long exp10 = 0;
    if (i < s.size()) {
        if (s[i] != 'e' && s[i] != 'E') return std::nullopt;
        ++i;
        bool expNeg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            expNeg = s[i] == '-';
            ++i;
        }
        if (i >= s.size()) return std::nullopt;
        for (; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
            // The cap keeps a very long exponent from overflowing; the loop still runs on to check
            // the remaining characters.
            exp10 = std::min<long long>(exp10 * 10 + (s[i] - '0'), 1000000);
        }
        if (expNeg) exp10 = -exp10;
    }
    d.exponent = static_cast<int>(intDigits - 1 + exp10);
    Normalise(d);
    return d;
}

Decimal Decimal::RoundSignificant(int significant) const {
    Decimal d = *this;
    if (d.digits.size() > static_cast<std::size_t>(significant)) RoundInPlace(d, significant);
    return d;
}

// Multiplies by 10^n without touching the digits. Zero keeps exponent 0, its standard form.
Decimal Decimal::Shifted(int n) const {
    Decimal d = *this;
    if (!d.IsZero()) d.exponent += n;
    return d;
}

std::string Decimal::Fixed(int decimals) const {
    // kept = digits at powers >= 10^-decimals, as a whole number of 10^-decimals units.
    std::string kept;
    if (!IsZero()) {
        // The number of digits down to the last place shown. 12.345 with two decimals gives 1 + 2
        // + 1 = 4: "1234" is kept, the next digit 5 raises it to "1235", and the point makes it
        // "12.35".
        const long long keep = static_cast<long long>(exponent) + decimals + 1;
        // A negative count means the value is under a tenth of the last place and shows as zero.
        // At exactly 0 nothing is kept, yet the first digit can still round up: 0.05 with one
        // decimal gives "0.1".
        if (keep >= 0) {
            const auto k = static_cast<std::size_t>(keep);
            kept = digits.substr(0, std::min(k, digits.size()));
            if (kept.size() < k) kept.append(k - kept.size(), '0');
            if (k < digits.size() && digits[k] >= '5') Increment(kept);
        }
    }
    while (kept.size() > 1 && kept.front() == '0') kept.erase(0, 1);
    const bool zero = kept.find_first_not_of('0') == std::string::npos;
    // Pads on the left so that at least one digit stands before the point.
    if (kept.size() < static_cast<std::size_t>(decimals) + 1)
        kept.insert(0, static_cast<std::size_t>(decimals) + 1 - kept.size(), '0');
    if (decimals > 0) kept.insert(kept.size() - static_cast<std::size_t>(decimals), 1, '.');
    // A negative value that rounds to zero loses its sign: -0.04 with one decimal reads "0.0".
    if (negative && !zero) kept.insert(0, 1, '-');
    return kept;
}

std::string Decimal::Text() const {
    if (IsZero()) return "0";
    std::string out;
    if (negative) out.push_back('-');
    // Exponents -4 to 14 are written plainly, the others in scientific form with at least two
    // exponent digits, such as "1.5E+15" or "1E-05".
    if (exponent >= 15 || exponent <= -5) {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('E');
        out.push_back(exponent < 0 ? '-' : '+');
        std::string e = std::to_string(exponent < 0 ? -static_cast<long long>(exponent) : exponent);
        if (e.size() < 2) e.insert(0, 1, '0');
        out += e;
    } else if (exponent >= 0) {
        // With digits "125", exponent 4 is padded to "12500" and exponent 1 is split into "12.5".
        const auto intLen = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intLen) {
            out += digits;
            out.append(intLen - digits.size(), '0');
        } else {
            out.append(digits, 0, intLen);
            out.push_back('.');
            out.append(digits, intLen);
        }
    } else {
        out += "0.";
        // The first digit sits at place -exponent after the point, so exponent -3 needs two zeros:
        // "0.00125".
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    }
    return out;
}

double Decimal::ToDouble() const {
    if (IsZero()) return negative ? -0.0 : 0.0;
    std::string s = digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(exponent);
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars leaves v alone when out of range, so the exponent's sign chooses between infinity
    // and zero.
    if (r.ec == std::errc::result_out_of_range)
        v = exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -v : v;
}

// NaN and the infinities must be caught first, since FromDouble would turn them into zero.
std::string NumberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // A whole number below 10^15 has at most fifteen digits, so it reads as itself: most
    // numbers shown (damage, hit points, prices) are such, and need no digit expansion.
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) return std::to_string(static_cast<long long>(value));
    return Decimal::FromDouble(value, 15).Text();
}

std::string NumberText(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0.0f) return "0";
    char buf[64];
    // Without a precision, to_chars writes the shortest digits that read back as the same float.
    // 0.1f gives "0.1", where widening it to double and keeping fifteen digits would give
    // 0.100000001490116.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    return Decimal::Parse(std::string_view(buf, r.ptr - buf))->Text();
}

std::string NumberText(int value) {
    return std::to_string(value);
}
std::string NumberText(long long value) {
    return std::to_string(value);
}

namespace {

// a <= b for two non-negative decimals.
bool NotAbove(const Decimal& a, const Decimal& b) {
    // Zero carries exponent 0, so comparing exponents would put it above 0.5, whose exponent is
    // -1.
    if (a.IsZero() || b.IsZero()) return a.IsZero();
    if (a.exponent != b.exponent) return a.exponent < b.exponent;
    return a.digits <= b.digits;  // no trailing zeros, so a longer string is the larger value
}

// The largest finite value as its number text writes it.
template <typename T>
const Decimal& LargestAsText() {
    // For double this is 1.79769313486232E+308, slightly above the real maximum because of the
    // rounding to fifteen digits. It is worked out once per type.
    static const Decimal d = *Decimal::Parse(NumberText(std::numeric_limits<T>::max()));
    return d;
}

template <typename T>
std::optional<T> ParseFloating(std::string_view text) {
    std::string_view s = Trim(text);
    bool negative = false;
    std::string_view body = s;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body == "NaN") return std::numeric_limits<T>::quiet_NaN();
    if (body == "Infinity" || body == "\u221e") {
        return negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    }
    // Only plain decimals: from_chars would also take "inf" and "nan" spellings.
    auto dec = Decimal::Parse(body);
    // Decimal::Parse accepts a sign of its own, so a second one, as in "+-5", has to be refused
    // here.
    if (!dec || body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
    T v{};
    auto r = std::from_chars(body.data(), body.data() + body.size(), v);
    // Out of range covers both too small and too large, and v is not set in either case. "1E-400"
    // becomes 0 and "1.8E+308" infinity, while the text of the largest double returns that double.
    if (r.ec == std::errc::result_out_of_range) {
        // The 15-digit text of the largest value lies just above it; it still means that value,
        // or a balance at the top would come back as infinity.
        v = dec->exponent <= 0                   ? T(0)
            : NotAbove(*dec, LargestAsText<T>()) ? std::numeric_limits<T>::max()
                                                 : std::numeric_limits<T>::infinity();
    } else if (r.ec != std::errc() || r.ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

}  // namespace

std::optional<double> TryParseDouble(std::string_view text) {
    return ParseFloating<double>(text);
}
std::optional<float> TryParseFloat(std::string_view text) {
    return ParseFloating<float>(text);
}

// Throws only for text that is no number; one too large comes back as infinity, and "NaN" is
// accepted.
double ParseDouble(std::string_view text) {
    if (auto v = TryParseDouble(text)) return *v;
    throw NumberFormatError("not a number: \"" + std::string(text) + "\"");
}

float ParseFloat(std::string_view text) {
    if (auto v = TryParseFloat(text)) return *v;
    throw NumberFormatError("not a number: \"" + std::string(text) + "\"");
}

}  // namespace Tools
