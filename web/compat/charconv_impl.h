// The floating-point conversions of <charconv> on the C library's printf and strtod, which are
// exact, giving the same digits as a complete standard library: fixed precision, the shortest
// text that reads back to the same value, and from_chars' plain decimal syntax (no leading space
// or '+', no hex). Needs std::chars_format and std::to_chars_result declared first.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace quillast_compat {

using std::chars_format;
using std::errc;
using std::from_chars_result;
using std::to_chars_result;

inline const char* PrintfFormat(chars_format fmt) {
    switch (fmt) {
        case chars_format::scientific:
            return "%.*e";
        case chars_format::fixed:
            return "%.*f";
        case chars_format::hex:
            return "%.*a";
        default:
            return "%.*g";
    }
}

inline to_chars_result Put(char* first, char* last, const char* text, int n) {
    if (n < 0 || n > last - first) return {last, errc::value_too_large};
    std::memcpy(first, text, static_cast<size_t>(n));
    return {first + n, errc{}};
}

inline to_chars_result Print(char* first, char* last, double v, chars_format fmt, int precision) {
    // Up to 1100 digits: enough for any fixed double; longer asks go through a heap buffer.
    char small[1200];
    int n = std::snprintf(small, sizeof small, PrintfFormat(fmt), precision, v);
    if (n >= 0 && n < static_cast<int>(sizeof small)) return Put(first, last, small, n);
    if (n < 0) return {last, errc::value_too_large};
    char* big = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (!big) return {last, errc::value_too_large};
    std::snprintf(big, static_cast<size_t>(n) + 1, PrintfFormat(fmt), precision, v);
    to_chars_result r = Put(first, last, big, n);
    std::free(big);
    return r;
}

// Steps the last digit of "d.ddde+XX" in buf by one when that keeps the digit count and the
// result reads back; buf is changed only then.
template <class Check>
inline bool Neighbour(char* buf, int n, int step, const Check& readsBack) {
    char trial[64];
    std::memcpy(trial, buf, static_cast<size_t>(n) + 1);
    char* e = std::strchr(trial, 'e');
    char* d = e - 1;
    while (d >= trial && (*d < '0' || *d > '9')) --d;
    for (; d >= trial; --d) {
        if (*d == '.') continue;
        if (*d < '0' || *d > '9') return false;  // reached the sign: the digit count would change
        if (step > 0 && *d == '9') { *d = '0'; continue; }
        if (step < 0 && *d == '0') { *d = '9'; continue; }
        *d = static_cast<char>(*d + step);
        break;
    }
    if (d < trial) return false;
    const char* lead = trial[0] == '-' ? trial + 1 : trial;
    if (*lead == '0' || !readsBack(trial)) return false;
    std::memcpy(buf, trial, static_cast<size_t>(n) + 1);
    return true;
}

// "-d.ddde-XX" written out as a plain decimal with the same digits; the number has a fraction.
inline int PlaceDigits(const char* sci, int exp, char* out) {
    char digits[32];
    int nd = 0;
    const char* c = sci;
    char* o = out;
    if (*c == '-') *o++ = *c++;
    for (; *c != 'e'; ++c)
        if (*c != '.') digits[nd++] = *c;
    if (exp < 0) {
        *o++ = '0';
        *o++ = '.';
        for (int i = 0; i < -exp - 1; ++i) *o++ = '0';
        for (int i = 0; i < nd; ++i) *o++ = digits[i];
    } else {
        for (int i = 0; i < nd; ++i) {
            *o++ = digits[i];
            if (i == exp && i + 1 < nd) *o++ = '.';
        }
    }
    *o = '\0';
    return static_cast<int>(o - out);
}

// The fewest significant digits that read back to v exactly, in the given form.
template <class F>
inline to_chars_result Shortest(char* first, char* last, F v, chars_format fmt) {
    if (v != v || v - v != 0) return Print(first, last, static_cast<double>(v), chars_format::general, 0);
    char buf[64];
    auto readsBack = [v](const char* text) {
        return (sizeof(F) == sizeof(float) ? static_cast<F>(std::strtof(text, nullptr))
                                           : static_cast<F>(std::strtod(text, nullptr))) == v;
    };
    for (int p = 0; p <= 17; ++p) {
        int n = std::snprintf(buf, sizeof buf, "%.*e", p, static_cast<double>(v));
        // At a power of two the values that read back reach further above than below, so the
        // nearest p digits may miss while the next ones up (or down) still read back.
        if (!readsBack(buf) && !Neighbour(buf, n, +1, readsBack) && !Neighbour(buf, n, -1, readsBack)) continue;
        if (fmt == chars_format::scientific) return Put(first, last, buf, n);
        // The same digits placed by the exponent: fixed, general (as a plain %g chooses) or, with no
        // format asked, whichever is shorter (fixed on a tie).
        int exp = std::atoi(std::strchr(buf, 'e') + 1);
        char fixed[400];
        int fn = exp >= p ? std::snprintf(fixed, sizeof fixed, "%.0f", static_cast<double>(v))
                          : PlaceDigits(buf, exp, fixed);
        bool useFixed = fmt == chars_format::fixed || (fmt == chars_format::general ? exp >= -4 && exp < 6 : fn <= n);
        return useFixed ? Put(first, last, fixed, fn) : Put(first, last, buf, n);
    }
    return Print(first, last, static_cast<double>(v), chars_format::scientific, 16);
}

// The longest prefix of [first, last) that from_chars reads as a decimal number, or 0.
inline size_t DecimalLength(const char* first, const char* last) {
    const char* p = first;
    if (p < last && *p == '-') ++p;
    const char* digits = p;
    while (p < last && *p >= '0' && *p <= '9') ++p;
    bool any = p > digits;
    if (p < last && *p == '.') {
        ++p;
        const char* frac = p;
        while (p < last && *p >= '0' && *p <= '9') ++p;
        any = any || p > frac;
    }
    if (!any) return 0;
    if (p < last && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        if (e < last && (*e == '+' || *e == '-')) ++e;
        const char* expDigits = e;
        while (e < last && *e >= '0' && *e <= '9') ++e;
        if (e > expDigits) p = e;
    }
    return static_cast<size_t>(p - first);
}

inline size_t SpecialLength(const char* first, const char* last) {
    const char* p = first;
    if (p < last && *p == '-') ++p;
    auto starts = [&](const char* word) {
        size_t n = std::strlen(word);
        if (static_cast<size_t>(last - p) < n) return false;
        for (size_t i = 0; i < n; ++i)
            if ((p[i] | 0x20) != word[i]) return false;
        return true;
    };
    if (starts("infinity")) return static_cast<size_t>(p - first) + 8;
    if (starts("inf")) return static_cast<size_t>(p - first) + 3;
    if (starts("nan")) return static_cast<size_t>(p - first) + 3;
    return 0;
}

template <class F>
inline from_chars_result Read(const char* first, const char* last, F& value) {
    size_t n = DecimalLength(first, last);
    if (n == 0) n = SpecialLength(first, last);
    if (n == 0) return {first, errc::invalid_argument};
    char small[128];
    char* buf = n < sizeof small ? small : static_cast<char*>(std::malloc(n + 1));
    if (!buf) return {first, errc::not_enough_memory};
    std::memcpy(buf, first, n);
    buf[n] = '\0';
    errno = 0;
    F v = sizeof(F) == sizeof(float) ? static_cast<F>(std::strtof(buf, nullptr)) : static_cast<F>(std::strtod(buf, nullptr));
    // Out of range only when the value is lost (overflow or underflow to zero): a result in the
    // subnormal range is read as it is.
    bool range = errno == ERANGE && (v == 0 || v - v != 0);
    if (buf != small) std::free(buf);
    if (range) return {first + n, errc::result_out_of_range};
    value = v;
    return {first + n, errc{}};
}

}  // namespace quillast_compat
