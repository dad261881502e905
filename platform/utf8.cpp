/*
 * Finds where whole UTF-8 characters start and end, and builds the checking, cleaning and display
 * of text on that. Cleaning and display move on by the length found, or by one byte where there is
 * none, so they pick up again at the next good character.
 */
#include "platform/utf8.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform {

// The caller must keep i below s.size(). Lead bytes 0xC0, 0xC1 and those above 0xF4 match no
// range, leave n at 0 and are refused.
std::size_t Utf8CharLength(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return 1;
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) lo = 0xA0;  // overlong below
        if (b == 0xED) hi = 0x9F;  // surrogates above
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;  // beyond U+10FFFF above
    }
    // Must come before the reads below, which would otherwise run past a character cut off at the
    // end.
    if (n == 0 || i + n > s.size()) return 0;
    const auto second = static_cast<unsigned char>(s[i + 1]);
    if (second < lo || second > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

bool IsUtf8(std::string_view s) {
    for (std::size_t i = 0, n; i < s.size(); i += n) {
        // Plain ASCII, the most of any record, eight bytes at a time.
        while (i + 8 <= s.size()) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, sizeof word);
            // A set top bit means a non-ASCII byte somewhere in the word, whatever the byte order.
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= s.size()) break;
        if ((n = Utf8CharLength(s, i)) == 0) return false;
    }
    return true;
}

std::string DropBrokenUtf8(std::string_view s) {
    if (IsUtf8(s)) return std::string(s);
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (std::size_t n = Utf8CharLength(s, i)) {
            out += s.substr(i, n);
            i += n;
        } else {
            ++i;
        }
    }
    return out;
}

std::string ShowBrokenUtf8(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (std::size_t n = Utf8CharLength(s, i)) {
            out += s.substr(i, n);
            i += n;
            continue;
        }
        // Four characters and the terminator fit: a lone 0xC3 gives \xC3.
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(s[i++]));
        out += hex;
    }
    return out;
}

}  // namespace platform
