// The web build's floating-point <charconv> (web/compat/charconv_impl.h) against the desktop's
// complete standard library: the number text of the game depends on the digits being the same.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "../../web/compat/charconv_impl.h"

namespace {

// How one call to the converters is shaped. hasFormat picks the overload: "plain" and "general"
// both hold chars_format::general, yet only the second passes it on, and the standard lays the two
// out by different rules.
struct Form {
    const char* name;
    bool hasFormat;
    std::chars_format format;
    int precision;  // < 0: the shortest text that reads back
};

// The 770 digits go past the 767 significant ones the longest double needs, so that row compares
// exact expansions down to their trailing zeros, while the -1 rows compare the shortest text.
const Form kForms[] = {
    {"plain", false, std::chars_format::general, -1},
    {"scientific", true, std::chars_format::scientific, -1},
    {"general", true, std::chars_format::general, -1},
    {"fixed", true, std::chars_format::fixed, -1},
    {"scientific 7", true, std::chars_format::scientific, 7},
    {"scientific 770", true, std::chars_format::scientific, 770},
};

std::string Std(double v, const Form& f) {
    // The longest text is a negative one at scientific 770: sign, digit, point, 770 digits and
    // e-308 make 778 characters, so 2000 hold every form.
    char buf[2000];
    std::to_chars_result r = !f.hasFormat        ? std::to_chars(buf, buf + sizeof buf, v)
                             : f.precision < 0 ? std::to_chars(buf, buf + sizeof buf, v, f.format)
                                               : std::to_chars(buf, buf + sizeof buf, v, f.format, f.precision);
    return std::string(buf, r.ptr);
}

std::string Ours(double v, const Form& f) {
    char buf[2000];
    // The empty chars_format{} matches the call in Std that names no format.
    std::to_chars_result r = !f.hasFormat ? quillast_compat::Shortest(buf, buf + sizeof buf, v, std::chars_format{})
                             : f.precision < 0
                                 ? quillast_compat::Shortest(buf, buf + sizeof buf, v, f.format)
                                 : quillast_compat::Print(buf, buf + sizeof buf, v, f.format, f.precision);
    return std::string(buf, r.ptr);
}

// Every form on one value, and the text read back both ways.
int Mismatches(double v) {
    int bad = 0;
    for (const Form& f : kForms) {
        std::string a = Std(v, f), b = Ours(v, f);
        if (a != b) {
            ADD_FAILURE() << f.name << " of " << a << ": ours gave " << b;
            ++bad;
        }
        // Both start equal, so when neither reader stores a value the pointers and error codes
        // alone decide.
        double x = 1, y = 1;
        auto ra = std::from_chars(a.data(), a.data() + a.size(), x);
        auto rb = quillast_compat::Read(a.data(), a.data() + a.size(), y);
        // NaN differs from itself, so two NaNs need their own test to count as agreement.
        if (ra.ptr != rb.ptr || ra.ec != rb.ec || !(x == y || (x != x && y != y))) {
            ADD_FAILURE() << "reading " << a << " back";
            ++bad;
        }
    }
    return bad;
}

}  // namespace

TEST(CharconvCompat, SameDigitsAsTheStandardLibrary) {
    // Random bit patterns reach every exponent; the scaled integers and cents are the game's own
    // kind of number; powers of two are where the shortest text is hardest to find.
    std::mt19937_64 rng(11);
    int bad = 0;
    // One value can add up to 12, two for each of six forms; the limit of 10 keeps a broken
    // converter from flooding the log.
    for (int i = 0; i < 20000 && bad < 10; ++i) {
        std::uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        // How a NaN is spelled is left to the library, so its text is no fair comparison.
        if (!std::isnan(v)) bad += Mismatches(v);
        double scaled = std::ldexp(static_cast<double>(rng() % 1000000), static_cast<int>(rng() % 80) - 40);
        bad += Mismatches(scaled) + Mismatches(std::round(scaled * 100) / 100);
    }
    // 2^-1074 is the smallest subnormal and 2^1023 the largest power of two a double holds.
    for (int e = -1074; e < 1024 && bad < 10; e += 1) bad += Mismatches(std::ldexp(1.0, e)) + Mismatches(-std::ldexp(1.0, e));
    for (double v : {0.0, -0.0, 1.0, 0.1, 1e21, 1e22, 1e23, 123456789012345680.0, 5e-324, 1.7976931348623157e308,
                     HUGE_VAL, -HUGE_VAL})
        bad += Mismatches(v);
    EXPECT_EQ(bad, 0);
}

TEST(CharconvCompat, ReadsWhatFromCharsReads) {
    struct Case {
        const char* text;
    };
    const Case cases[] = {{"1e5"},  {"-0.5"},   {"+1"},   {"  1"},   {".5"},     {"5."},   {"1e"},
                          {"1e+"},  {"inf"},    {"-INF"}, {"nan"},   {"1.5e3x"}, {"abc"},  {"-"},
                          {"0x10"}, {"1e400"},  {"1e-400"}, {"2e-310"}, {"Infinity"}, {"00012.50"}};
    for (const Case& c : cases) {
        const char* end = c.text + std::strlen(c.text);
        // A refused text such as "abc" leaves the target of from_chars alone, so b must still be 7
        // as well.
        double a = 7, b = 7;
        auto ra = std::from_chars(c.text, end, a);
        auto rb = quillast_compat::Read(c.text, end, b);
        EXPECT_EQ(ra.ptr - c.text, rb.ptr - c.text) << c.text;
        EXPECT_EQ(ra.ec, rb.ec) << c.text;
        EXPECT_TRUE(a == b || (a != a && b != b)) << c.text << ": " << a << " vs " << b;
    }
}
