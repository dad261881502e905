#pragma once

// Number text: the one text form in which the game keeps doubles in the store and hands them to
// the display converter. 15 significant digits rounded half up, "." as separator, no grouping,
// and the exponent form (1E+15, 1.5E-05) from 10^15 up and below 0.0001.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Tools {

// A text that should have been a number was not.
class NumberFormatError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// A decimal number kept as digits: value = 0.d1d2d3... x 10^(exponent + 1), i.e. the first digit
// stands for 10^exponent. No digits means zero. Used where the display must round the way a
// person reads the number, not the way binary doubles fall.
struct Decimal {
    bool negative = false;
    std::string digits;  // no leading or trailing zeros; empty for 0
    int exponent = 0;    // power of ten of the first digit

    bool IsZero() const { return digits.empty(); }

    // The exact value of a finite double, rounded half up to `significant` digits.
    static Decimal FromDouble(double value, int significant = 15);
    // Reads "-12.5", "1.5E-05", "+3", " 7 " exactly; nullopt when it is not a plain decimal.
    static std::optional<Decimal> Parse(std::string_view text);

    // Rounded half up (away from zero) to `significant` digits.
    Decimal RoundSignificant(int significant) const;
    // Multiplies by 10^n (exact).
    Decimal Shifted(int n) const;
    // Fixed-point text with exactly `decimals` places (rounded half up), at least one integer
    // digit: the "0.00" and "0" display forms.
    std::string Fixed(int decimals) const;
    // Number text of this value (digits beyond 15 are assumed already rounded away).
    std::string Text() const;
    double ToDouble() const;
};

// Number text of a double. NaN and infinities (never written by the game) give "NaN",
// "Infinity" and "-Infinity", which the parse reads back.
std::string NumberText(double value);
// Number text of a float: the float's own shortest digits in the same form, so that a float
// parse gives the same float back ("0.1", not "0.100000001490116").
std::string NumberText(float value);
// An int: its plain decimal digits.
std::string NumberText(int value);
std::string NumberText(long long value);

// The double parse of number text (also accepts surrounding spaces and a leading "+").
// A value beyond the double range reads as an infinity, one below it as 0, as the platform parse does.
std::optional<double> TryParseDouble(std::string_view text);
std::optional<float> TryParseFloat(std::string_view text);
// As above but throws NumberFormatError naming the text.
double ParseDouble(std::string_view text);
float ParseFloat(std::string_view text);

}  // namespace Tools
