/*
 * Pins how numbers are written as text and what the parser makes of that text. A table of hard
 * values fixes the form for doubles: 15 significant digits, exact ties rounded up, and an exponent
 * form below 10^-4 and from 10^15 on. A sweep then compares NumberText with the digit expansion in
 * Tools::Decimal, and the round-trip tests feed its output back to TryParseDouble and
 * TryParseFloat. The last test rounds decimal text to fixed places with Decimal::Fixed.
 */
#include "core/number_text.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using Tools::NumberText;
using Tools::TryParseDouble;

namespace {

struct TextCase {
    double value;
    const char* text;
};

// Readable case names in test lists and failures, instead of the bytes of the case.
void PrintTo(const TextCase& c, std::ostream* os) {
    // 17 significant digits tell any two doubles apart: 0.1 + 0.2 shows as 0.30000000000000004 and
    // not as 0.3. The longest text is a sign, 17 digits, a point and an exponent such as e-308, 24
    // characters, so it fits with its terminator.
    char value[40];
    std::snprintf(value, sizeof value, "%.17g", c.value);
    *os << value << " as " << c.text;
}

class NumberTextTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(NumberTextTable, WritesTheExpectedText) {
    const auto& c = GetParam();
    EXPECT_EQ(NumberText(c.value), c.text) << "value " << c.value;
}

// The table also fixes smaller rules: -0.0 loses its sign, trailing zeros of a fraction are
// dropped and an exponent has at least two digits. The smallest normal double,
// 2.2250738585072014e-308, rounds to 2.22507385850720 and so is written 2.2250738585072E-308. A
// carry alone does not force an exponent: 99999999999999.95 becomes 10^14, still below the switch.
INSTANTIATE_TEST_SUITE_P(
    HardValues, NumberTextTable,
    ::testing::Values(TextCase{0.0, "0"}, TextCase{-0.0, "0"}, TextCase{12, "12"}, TextCase{1234.5, "1234.5"},
                      TextCase{0.1 + 0.2, "0.3"}, TextCase{1.0 / 3.0, "0.333333333333333"},
                      TextCase{2.0 / 3.0, "0.666666666666667"},
                      // the switch to the exponent form at 10^15
                      TextCase{1e14, "100000000000000"}, TextCase{999999999999999.0, "999999999999999"},
                      TextCase{1e15, "1E+15"}, TextCase{1e16, "1E+16"}, TextCase{1e13, "10000000000000"},
                      // the form follows the rounded value: a carry to 10^15 or 10^-4 switches it
                      TextCase{999999999999999.9, "1E+15"}, TextCase{99999999999999.95, "100000000000000"},
                      TextCase{9.99999999999999951e-5, "0.0001"},
                      TextCase{9.9999999999999e-5, "9.9999999999999E-05"},
                      // 999999999999999.5 is exact: a true tie at the 16th digit rounds up and carries
                      TextCase{999999999999999.5, "1E+15"},
                      // nearest double is ...999.375: below the tie
                      TextCase{999999999999999.4, "999999999999999"},
                      // exact ties that round-half-even would send down
                      TextCase{1000000000000005.0, "1.00000000000001E+15"},
                      TextCase{123456789012344.5, "123456789012345"}, TextCase{0.5, "0.5"},
                      // the switch at 10^-4
                      TextCase{0.0001, "0.0001"}, TextCase{0.00001, "1E-05"}, TextCase{0.00012, "0.00012"},
                      TextCase{0.001, "0.001"}, TextCase{1e-6, "1E-06"}, TextCase{1e-100, "1E-100"},
                      TextCase{0.000099999, "9.9999E-05"}, TextCase{1.5e-5, "1.5E-05"},
                      TextCase{1.23456789012346e17, "1.23456789012346E+17"}, TextCase{1e100, "1E+100"},
                      // negatives
                      TextCase{-1234.5, "-1234.5"}, TextCase{-999999999999999.0, "-999999999999999"}, TextCase{-1e20, "-1E+20"}, TextCase{-0.00001, "-1E-05"},
                      // the ends of the double range
                      TextCase{std::numeric_limits<double>::max(), "1.79769313486232E+308"},
                      TextCase{std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
                      TextCase{std::numeric_limits<double>::min(), "2.2250738585072E-308"},
                      TextCase{-std::numeric_limits<double>::max(), "-1.79769313486232E+308"}));

// Whole numbers below 10^15 take a short way; it must write what the digit expansion writes.
TEST(NumberText, WholeNumbersReadAsTheirDigitExpansion) {
    std::vector<double> values;
    // The last power of two here is 2^50, about 1.13e15, so the sweep runs just past the switch.
    // The values stay below 2^53, where p - 1 and p + 1 are exact. The first step gives 0, which
    // the loop over both signs also checks as -0.
    for (double p = 1; p < 2e15; p *= 2) values.insert(values.end(), {p - 1, p, p + 1});
    for (double p = 10; p < 2e15; p *= 10) values.insert(values.end(), {p - 1, p, p + 1});
    values.insert(values.end(), {999999999999999.0, 1e15 - 2, 123456789012345.0, 4294967296.0 * 3});
    for (double v : values)
        for (double s : {v, -v}) EXPECT_EQ(NumberText(s), Tools::Decimal::FromDouble(s, 15).Text()) << s;
}

TEST(NumberText, NonFiniteValuesReadBack) {
    for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        auto back = TryParseDouble(NumberText(v));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, v);
    }
    // NaN is unequal to itself, so an EXPECT_EQ as in the loop would fail even on a correct
    // result.
    EXPECT_TRUE(std::isnan(*TryParseDouble(NumberText(std::nan("")))));
}

TEST(NumberText, IntsAndFloats) {
    EXPECT_EQ(NumberText(0), "0");
    EXPECT_EQ(NumberText(-42), "-42");
    EXPECT_EQ(NumberText(1000), "1000");
    // a float keeps its own digits, so a float parse gives the same float back
    EXPECT_EQ(NumberText(0.1f), "0.1");
    // Widened to double, 1.1f is about 1.1000000238418579, which 15 digits would write as
    // 1.10000002384186. The expected text holds only if the float is not written as a double.
    EXPECT_EQ(NumberText(1.1f), "1.1");
    EXPECT_EQ(NumberText(3e-7f), "3E-07");
    EXPECT_EQ(NumberText(1e20f), "1E+20");
    for (float f : {0.1f, 1.15f, 0.05f, 123.456f, 1e-30f, 3.4e38f}) {
        EXPECT_EQ(*Tools::TryParseFloat(NumberText(f)), f) << f;
    }
}

TEST(NumberText, RoundTripsValuesOfFifteenDigits) {
    for (double v : {1e15, 1.5e-5, 123456789012345.0, 0.0001, 1.23456789012346e17, 9.87654321e-300,
                     1.7976931348623e308, 4.94065645841247e-324, 42.125}) {
        auto back = TryParseDouble(NumberText(v));
        ASSERT_TRUE(back) << v;
        // The text must settle after one pass, so writing and reading again cannot make a value
        // drift. The check on the number below is looser: EXPECT_DOUBLE_EQ allows a distance of
        // four units in the last place.
        EXPECT_EQ(NumberText(*back), NumberText(v));
        EXPECT_DOUBLE_EQ(*back, v);
    }
}

// The top of the double range rounds up in 15 digits; its text must still mean a finite value.
TEST(NumberText, TheLargestDoubleReadsBackFinite) {
    constexpr double kMax = std::numeric_limits<double>::max();
    // The largest double is about 1.7976931348623157e308, and 15 digits turn it into
    // 1.79769313486232E+308, which lies above it. Plain rounding to the nearest double would read
    // that text as infinity, so the parser has to bring it back to the largest double.
    for (double v : {kMax, -kMax, std::nextafter(kMax, 0.0), 1.797693134862315e308}) {
        const std::string text = NumberText(v);
        auto back = TryParseDouble(text);
        ASSERT_TRUE(back) << text;
        EXPECT_TRUE(std::isfinite(*back)) << text;
        EXPECT_EQ(NumberText(*back), text);
    }
    EXPECT_EQ(*TryParseDouble("1.79769313486232E+308"), kMax);
    EXPECT_EQ(*TryParseDouble("-1.79769313486232E+308"), -kMax);
    // one step past that text is past every double
    EXPECT_EQ(*TryParseDouble("1.79769313486233E+308"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(*TryParseDouble("1.8E+308"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(*Tools::TryParseFloat("1E+39"), std::numeric_limits<float>::infinity());
}

TEST(NumberParse, AcceptsTheFormAndRefusesOthers) {
    EXPECT_EQ(*TryParseDouble("1E+15"), 1e15);
    EXPECT_EQ(*TryParseDouble("1.5E-05"), 1.5e-5);
    EXPECT_EQ(*TryParseDouble("-12.5"), -12.5);
    EXPECT_EQ(*TryParseDouble(" 7 "), 7.0);
    EXPECT_EQ(*TryParseDouble("+3"), 3.0);
    EXPECT_EQ(*TryParseDouble("0"), 0.0);
    EXPECT_EQ(*TryParseDouble("1E+400"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(*TryParseDouble("1E-400"), 0.0);
    // A refusal is an empty result, which a caller can tell from a real 0. A readable start is not
    // enough: 12k, 1.2.3 and 1E+ each begin with a number. Numbers out of range, as above, are
    // well formed and give infinity or 0 instead.
    for (const char* bad :
         {"", " ", "abc", "1,5", "1E", "1E+", "--1", "+-1", "1.2.3", "0x10", "inf", "12k"}) {
        EXPECT_FALSE(TryParseDouble(bad)) << bad;
    }
    EXPECT_THROW(Tools::ParseDouble("abc"), Tools::NumberFormatError);
    EXPECT_THROW(Tools::ParseFloat(""), Tools::NumberFormatError);
}

TEST(Decimal, FixedRoundsHalfUpOnTheDigits) {
    auto fixed = [](const char* text, int decimals) { return Tools::Decimal::Parse(text)->Fixed(decimals); };
    // The double nearest to 1.005 lies slightly below it, so rounding that double would give 1.00;
    // the digits of the text give 1.01.
    EXPECT_EQ(fixed("1.005", 2), "1.01");
    EXPECT_EQ(fixed("1.004999", 2), "1.00");
    EXPECT_EQ(fixed("0.125", 2), "0.13");
    EXPECT_EQ(fixed("999.995", 2), "1000.00");
    EXPECT_EQ(fixed("0.004", 2), "0.00");
    EXPECT_EQ(fixed("0.005", 2), "0.01");
    EXPECT_EQ(fixed("0.0000001", 2), "0.00");
    // Half up applies to the size without the sign, so -2.5 moves away from zero. A negative that
    // rounds to nothing, like -0.001 below, loses its sign.
    EXPECT_EQ(fixed("-2.5", 0), "-3");
    EXPECT_EQ(fixed("-0.001", 2), "0.00");
    EXPECT_EQ(fixed("12.9", 0), "13");
    EXPECT_EQ(fixed("0", 2), "0.00");
    EXPECT_EQ(fixed("1E+3", 2), "1000.00");
}

}  // namespace
