#include "tutorial/dialog_text.h"

#include <cstdint>

namespace tutorial {

namespace {

// The length of the UTF-8 character at s[i], or 0 when the bytes there are not one.
std::size_t CharLength(std::string_view s, std::size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

std::uint32_t CodePoint(std::string_view c) {
    auto b0 = static_cast<unsigned char>(c[0]);
    if (c.size() == 1) return b0;
    // The shift leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    std::uint32_t cp = b0 & (0x7F >> c.size());
    for (std::size_t k = 1; k < c.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(c[k]) & 0x3F);
    return cp;
}

// Control characters, the line and paragraph separators, and the bidirectional marks, embeddings,
// overrides and isolates: a right-to-left override in a name would turn round every text after
// it on the leaderboard and in the dialog.
bool IsControl(std::uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029 || cp == 0x061C ||
           cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string CleanName(std::string_view typed) {
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < typed.size() && chars < kNameMaxChars;) {
        std::size_t n = CharLength(typed, i);
        if (n == 0) {
            ++i;  // a stray byte is no character
            continue;
        }
        std::string_view c = typed.substr(i, n);
        i += n;
        if (IsControl(CodePoint(c))) continue;
        out += c;
        ++chars;
    }
    return out;
}

std::string PutName(std::string_view line, std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        if (line.substr(i, 3) == "{0}") {
            out += name;
            // Skipping the marker in the line, without rescanning the output, keeps a marker
            // inside the name from being replaced.
            i += 3;
        } else {
            out += line[i++];
        }
    }
    return out;
}

std::vector<std::string_view> TypedCharacters(std::string_view line) {
    // The pieces are views into the caller's text, which must outlive the returned list.
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < line.size();) {
        std::size_t n = CharLength(line, i);
        if (n == 0) n = 1;  // shown as it is rather than lost
        out.push_back(line.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace tutorial
