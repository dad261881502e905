#include "sdl/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sdl {

// Bad input never fails: a stray or cut-off byte gives one U+FFFD and decoding resumes at the very
// next byte. E2 82 at the end of the string therefore yields two U+FFFD.
std::vector<char32_t> DecodeUtf8(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The lead byte keeps only its payload bits; each continuation byte then adds six. E2 82
        // AC goes 0x2, 0x82, 0x20AC.
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            auto cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (cb & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += len;
    }
    return out;
}

// Inverse of DecodeUtf8 for one code point: 0x20AC is split 4+6+6 bits into E2 82 AC.
std::string EncodeUtf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

namespace {

// The half-open range [from, to) as UTF-8, since SDL_ttf takes strings while layout here counts
// code points.
std::string Encode(const std::vector<char32_t>& cps, std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t i = from; i < to; ++i) s += EncodeUtf8(cps[i]);
    return s;
}

// A single threshold, so U+FFFD from a bad byte counts as wide too and a line may break beside it.
bool IsWide(char32_t c) {
    return c >= 0x2E80;
}  // CJK and full-width forms may break anywhere

// Where a line of fitted text may end without cutting a word: at a space, or beside a CJK
// character (not beside full-width punctuation, which belongs to the number or word it follows).
bool WordBreakBetween(char32_t before, char32_t after) {
    auto ideograph = [](char32_t c) {
        return (c >= 0x3040 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF);
    };
    return before == ' ' || after == ' ' || before == '\n' || after == '\n' || ideograph(before) ||
           ideograph(after);
}

}  // namespace

FontSet::~FontSet() {
    for (auto& [key, open] : fonts_)
        if (open.font) TTF_CloseFont(open.font);
}

// Returns an empty string on success, else the message. Only the regular face is required: a bold
// or fallback face that cannot be opened is worked around in Main and For.
std::string FontSet::Open(const Paths& paths) {
    paths_ = paths;
    if (!TTF_WasInit() && TTF_Init() != 0) return std::string("cannot start SDL_ttf: ") + TTF_GetError();
    if (!Main(16, false)) return "cannot open font " + paths.regular + ": " + TTF_GetError();
    return {};
}

TTF_Font* FontSet::Get(const std::string& path, int px, int face) {
    px = std::clamp(px, 1, 512);
    auto key = std::make_pair(path, px);
    ++uses_;
    auto it = fonts_.find(key);
    if (it != fonts_.end()) {
        it->second.lastUse = uses_;
        return it->second.font;
    }
    // A face costs a few hundred kilobytes, and animated texts ask for size after size: the
    // longest unused one goes. (Callers hold a face only while they draw one string at one size,
    // and what they hold was used last.)
    std::size_t open = 0;
    auto oldest = fonts_.end();
    for (auto f = fonts_.begin(); f != fonts_.end(); ++f) {
        if (!f->second.font) continue;
        ++open;
        if (oldest == fonts_.end() || f->second.lastUse < oldest->second.lastUse) oldest = f;
    }
    if (open >= kMaxFaces && oldest != fonts_.end()) {
        TTF_CloseFont(oldest->second.font);
        fonts_.erase(oldest);
    }
    TTF_Font* f = TTF_OpenFontIndex(path.c_str(), px, face);
    if (f) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    fonts_[key] = {f, uses_};  // a failure is remembered too, so a missing file is not retried every frame
    return f;
}

std::size_t FontSet::opened() const {
    return static_cast<std::size_t>(
        std::count_if(fonts_.begin(), fonts_.end(), [](const auto& f) { return f.second.font != nullptr; }));
}

// Null only when the regular face fails as well; a missing bold face quietly gives regular.
TTF_Font* FontSet::Main(int px, bool bold) {
    if (bold) {
        if (TTF_Font* f = Get(paths_.bold, px, 0)) return f;
    }
    return Get(paths_.regular, px, 0);
}

TTF_Font* FontSet::Fallback(int px) {
    return Get(paths_.fallback, px, 0);
}

// ASCII skips the glyph lookup. When neither face has the glyph the main one is returned, so the
// text still gets a placeholder. Callers compare the returned pointers to split text into runs,
// which works because Get hands out the same pointer for the same path and size.
TTF_Font* FontSet::For(char32_t c, int px, bool bold) {
    TTF_Font* main = Main(px, bold);
    if (c < 0x80 || c == '\n') return main;
    if (main && TTF_GlyphIsProvided32(main, c)) return main;
    TTF_Font* fb = Fallback(px);
    if (fb && TTF_GlyphIsProvided32(fb, c)) return fb;
    return main;
}

std::size_t TextCache::KeyHash::operator()(const Key& k) const {
    std::size_t h = std::hash<std::string>()(k.text);
    // Each step shifts the running hash into itself, so the order of the fields matters and equal
    // values in two fields do not cancel out as with a plain xor.
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(static_cast<std::size_t>(k.style.px));
    mix(static_cast<std::size_t>(k.style.bold));
    mix(static_cast<std::size_t>(k.style.wrap_width));
    mix(static_cast<std::size_t>(k.style.align));
    mix(static_cast<std::size_t>(k.style.outline));
    return h;
}

TextCache::TextCache(SDL_Renderer* renderer, FontSet& fonts, std::size_t max_bytes, bool keep_pixels)
    : renderer_(renderer), fonts_(fonts), max_bytes_(max_bytes), keep_pixels_(keep_pixels) {}

// Must run while the renderer still exists, as the textures belong to it.
TextCache::~TextCache() {
    Clear();
}

// Resetting the entry clears the handles, so freeing it again does nothing.
void TextCache::Free(Entry& e) {
    if (e.texture) SDL_DestroyTexture(e.texture);
    if (e.surface) SDL_FreeSurface(e.surface);
    e = {};
}

// Invalidates every entry reference, texture and surface handed out by Get. The renders_ count is
// left as it is.
void TextCache::Clear() {
    for (auto& [key, slot] : entries_) Free(slot.entry);
    entries_.clear();
    lru_.clear();
    bytes_ = 0;
}

// Measures whole runs of one face rather than single glyphs, so kerning inside a run is counted.
// RenderLine must split runs the same way, or its surface would not fit what it draws. A run
// without a font adds no width.
int TextCache::LineWidth(const std::vector<char32_t>& cps, std::size_t from, std::size_t to,
                         const TextStyle& style) {
    int width = 0;
    std::size_t i = from;
    while (i < to) {
        TTF_Font* f = fonts_.For(cps[i], style.px, style.bold);
        std::size_t j = i + 1;
        while (j < to && fonts_.For(cps[j], style.px, style.bold) == f) ++j;
        int w = 0, h = 0;
        if (f) TTF_SizeUTF8(f, Encode(cps, i, j).c_str(), &w, &h);
        width += w;
        i = j;
    }
    return width;
}

std::vector<std::string> TextCache::Wrap(const std::string& text, const TextStyle& style) {
    std::vector<std::string> lines;
    auto cps = DecodeUtf8(text);
    std::size_t start = 0;
    // Going one past the end treats the end of the text like a newline: "a\n" gives "a" and an
    // empty line, and empty text gives one empty line.
    for (std::size_t i = 0; i <= cps.size(); ++i) {
        if (i < cps.size() && cps[i] != '\n') continue;
        // One hard line [start, i): break it greedily at spaces, or anywhere between wide glyphs.
        std::size_t a = start;
        while (style.wrap_width > 0 && a < i && LineWidth(cps, a, i, style) > style.wrap_width) {
            std::size_t fit = a + 1;  // always place at least one glyph
            while (fit < i && LineWidth(cps, a, fit + 1, style) <= style.wrap_width) ++fit;
            std::size_t brk = fit;
            // The cut at fit stands if a space follows or a wide glyph is on either side.
            // Otherwise it would split a word, so back up to just after the last space or wide
            // glyph. With room for five glyphs, "ab cde" has fit 5, backs up to 3 and gives "ab"
            // and "cde".
            if (fit < i && cps[fit] != ' ' && !IsWide(cps[fit]) && !IsWide(cps[fit - 1])) {
                std::size_t b = fit;
                while (b > a && cps[b - 1] != ' ' && !IsWide(cps[b - 1])) --b;
                // With no earlier break point the word itself is split at fit. Either way brk is
                // beyond a, so the loop advances.
                if (b > a) brk = b;
            }
            // Spaces at the break are dropped from both lines, so they do not shift right-aligned
            // or centred text.
            std::size_t end = brk;
            while (end > a && cps[end - 1] == ' ') --end;
            lines.push_back(Encode(cps, a, end));
            a = brk;
            while (a < i && cps[a] == ' ') ++a;
        }
        lines.push_back(Encode(cps, a, i));
        start = i + 1;
    }
    return lines;
}

int TextCache::LinesIn(int h, const TextStyle& style) {
    TTF_Font* main = fonts_.Main(style.px, style.bold);
    int line = main ? std::max(1, TTF_FontHeight(main)) : std::max(1, style.px);
    // Glyphs sit inside the line's height with room above and below: a line a third taller
    // than its box still looks inside it.
    return std::max(1, (3 * h + line) / (3 * line));
}

bool TextCache::Fits(const std::string& text, const TextStyle& style, int w, int h) {
    TextStyle wrapped = style;
    wrapped.wrap_width = w;
    auto lines = Wrap(text, wrapped);
    if (static_cast<int>(lines.size()) > LinesIn(h, style)) return false;
    auto cps = DecodeUtf8(text);
    std::size_t at = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        auto line = DecodeUtf8(lines[k]);
        if (LineWidth(line, 0, line.size(), style) > w) return false;  // one glyph wider than the box
        if (k > 0 && at < cps.size() && cps[at] == '\n') ++at;
        while (at < cps.size() && cps[at] == ' ' && (line.empty() || line[0] != ' ')) ++at;
        at += line.size();
        if (k + 1 == lines.size() || at >= cps.size() || at == 0) continue;
        if (!WordBreakBetween(cps[at - 1], cps[at])) return false;
    }
    return true;
}

int TextCache::FitSize(const std::string& text, const TextStyle& style, int w, int h, int min_px) {
    TextStyle s = style;
    if (text.empty() || s.px <= min_px || Fits(text, s, w, h)) return s.px;
    // A first guess from the widest line at the size asked (widths grow with the size), then
    // steps down. Sizes are kept even above a dozen pixels, so changing numbers in a box share
    // a few font faces instead of opening one per pixel.
    auto even = [](int px) { return px > 12 ? px & ~1 : px; };
    int widest = 0;
    TextStyle one = s;
    one.wrap_width = 0;
    for (const std::string& line : Wrap(text, one)) {
        auto cps = DecodeUtf8(line);
        widest = std::max(widest, LineWidth(cps, 0, cps.size(), s));
    }
    int guess = s.px - 1;
    if (widest > w && LinesIn(h, s) == 1) guess = std::min(guess, static_cast<int>(static_cast<long long>(s.px) * w / widest));
    s.px = std::max(min_px, even(guess));
    while (s.px > min_px && !Fits(text, s, w, h)) s.px = std::max(min_px, even(s.px - std::max(1, s.px / 12)));
    // The guess may have been low (a box of one line at the size asked holds two at a smaller
    // one): up again while the next size still fits.
    for (TextStyle up = s; up.px < style.px; s = up) {
        up.px = std::min(style.px - 1, up.px > 12 ? up.px + 2 : up.px + 1);
        if (up.px <= s.px || !Fits(text, up, w, h)) break;
    }
    return s.px;
}

// Draws one already wrapped line in white on a transparent surface the caller must free. line_h
// and ascent come from the whole text, so all lines share the same metrics.
SDL_Surface* TextCache::RenderLine(const std::vector<char32_t>& cps, const TextStyle& style, int line_h,
                                   int ascent) {
    int width = LineWidth(cps, 0, cps.size(), style);
    SDL_Surface* line =
        SDL_CreateRGBSurfaceWithFormat(0, std::max(width, 1), line_h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!line) return nullptr;
    SDL_FillRect(line, nullptr, 0);
    int x = 0;
    std::size_t i = 0;
    const SDL_Color white{255, 255, 255, 255};
    while (i < cps.size()) {
        TTF_Font* f = fonts_.For(cps[i], style.px, style.bold);
        std::size_t j = i + 1;
        while (j < cps.size() && fonts_.For(cps[j], style.px, style.bold) == f) ++j;
        std::string run = Encode(cps, i, j);
        if (f) {
            if (SDL_Surface* s = TTF_RenderUTF8_Blended(f, run.c_str(), white)) {
                // Runs from different faces share one baseline.
                SDL_Rect dst{x, ascent - TTF_FontAscent(f), s->w, s->h};
                // Copy colour and alpha unchanged. Blending onto the transparent black background
                // would darken the half-covered edge pixels.
                SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
                SDL_BlitSurface(s, nullptr, line, &dst);
                x += s->w;
                SDL_FreeSurface(s);
            }
        }
        i = j;
    }
    return line;
}

// The caller owns the result. Null for empty text, a size of zero or less, no main font or a
// failed allocation.
SDL_Surface* TextCache::RenderSurface(const std::string& text, const TextStyle& style, int* line_count) {
    if (line_count) *line_count = 0;
    if (text.empty() || style.px <= 0) return nullptr;
    TTF_Font* main = fonts_.Main(style.px, style.bold);
    if (!main) return nullptr;
    auto lines = Wrap(text, style);
    // Line metrics take the fallback face into account only when the text uses it, so a label
    // with ASCII only keeps DejaVu's line height.
    int ascent = TTF_FontAscent(main);
    // SDL_ttf gives the descent as a negative number, hence the min below and the subtraction for
    // the height: ascent 15 and descent -4 make 19, and a fallback of 18 and -5 raises it to 23.
    int descent = TTF_FontDescent(main);
    auto all = DecodeUtf8(text);
    for (char32_t c : all) {
        TTF_Font* f = fonts_.For(c, style.px, style.bold);
        if (f && f != main) {
            ascent = std::max(ascent, TTF_FontAscent(f));
            descent = std::min(descent, TTF_FontDescent(f));
            // For only returns the main face or the one fallback, so the first other face settles
            // the metrics.
            break;
        }
    }
    int line_h = std::max(ascent - descent, 1);
    std::vector<SDL_Surface*> rendered;
    int width = 1;
    for (auto& l : lines) {
        SDL_Surface* s = RenderLine(DecodeUtf8(l), style, line_h, ascent);
        // Failed lines are kept as null so that the index still equals the row.
        rendered.push_back(s);
        if (s) width = std::max(width, s->w);
    }
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, width, line_h * static_cast<int>(lines.size()), 32,
                                                      SDL_PIXELFORMAT_ARGB8888);
    if (out) {
        SDL_FillRect(out, nullptr, 0);
        for (std::size_t k = 0; k < rendered.size(); ++k) {
            SDL_Surface* s = rendered[k];
            if (!s) continue;
            int x = style.align == TextAlign::Left    ? 0
                    : style.align == TextAlign::Right ? width - s->w
                                                      : (width - s->w) / 2;
            SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
            SDL_Rect d{x, static_cast<int>(k) * line_h, s->w, s->h};
            SDL_BlitSurface(s, nullptr, out, &d);
        }
    }
    // Outlining the finished block lets the rims of neighbouring lines merge instead of one
    // covering the glyphs of another. If it fails, the result is null, not plain text.
    if (out && style.outline > 0) {
        SDL_Surface* rim = Outlined(out, style.outline);
        SDL_FreeSurface(out);
        out = rim;
    }
    for (SDL_Surface* s : rendered) SDL_FreeSurface(s);
    if (line_count) *line_count = static_cast<int>(lines.size());
    return out;
}

// Expects an ARGB8888 surface and leaves it to the caller to free; the result is a new, larger
// surface.
SDL_Surface* TextCache::Outlined(SDL_Surface* text, int o) {
    // The glyphs' coverage grown by a disc of radius o (a row max of each half-width, then the
    // column of rows), and once more o/2 lower for the shadow; white glyphs composited over it.
    const int drop = OutlineDrop(o);
    const int w = text->w, h = text->h;
    const int pw = w + 2 * o, ph = h + 2 * o + drop;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, pw, ph, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    std::vector<std::uint8_t> cover(static_cast<std::size_t>(pw) * ph, 0);
    for (int y = 0; y < h; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(text->pixels) + y * text->pitch);
        // Alpha is the top byte of the pixel; the glyphs move in by o so the rim has room on every
        // side.
        for (int x = 0; x < w; ++x) cover[static_cast<std::size_t>(y + o) * pw + x + o] = row[x] >> 24;
    }
    // grown[r]: coverage widened by r pixels to each side.
    std::vector<std::vector<std::uint8_t>> grown(static_cast<std::size_t>(o) + 1);
    grown[0] = cover;
    // Each pass takes the maximum of a pixel and its two neighbours from the pass before, so after
    // r passes a single covered pixel is 2r + 1 wide.
    for (int r = 1; r <= o; ++r) {
        const auto& prev = grown[r - 1];
        auto& next = grown[r];
        next.resize(prev.size());
        for (int y = 0; y < ph; ++y) {
            const std::uint8_t* p = &prev[static_cast<std::size_t>(y) * pw];
            std::uint8_t* n = &next[static_cast<std::size_t>(y) * pw];
            for (int x = 0; x < pw; ++x) {
                std::uint8_t m = p[x];
                if (x > 0) m = std::max(m, p[x - 1]);
                if (x + 1 < pw) m = std::max(m, p[x + 1]);
                n[x] = m;
            }
        }
    }
    std::vector<int> half(static_cast<std::size_t>(2 * o) + 1);
    for (int dy = -o; dy <= o; ++dy) {
        float r = static_cast<float>(o) + 0.5f;
        // Half-width of the disc at row dy. For o = 2 the radius is 2.5, giving 1, 2, 2, 2, 1 from
        // top to bottom; the min keeps it a valid index into grown.
        half[dy + o] =
            std::min(o, static_cast<int>(std::sqrt(std::max(0.0f, r * r - static_cast<float>(dy * dy)))));
    }
    std::vector<std::uint8_t> rim(cover.size(), 0);
    for (int y = 0; y < ph; ++y) {
        std::uint8_t* d = &rim[static_cast<std::size_t>(y) * pw];
        for (int dy = -o; dy <= o; ++dy) {
            int sy = y + dy;
            if (sy < 0 || sy >= ph) continue;
            const std::uint8_t* g = &grown[half[dy + o]][static_cast<std::size_t>(sy) * pw];
            for (int x = 0; x < pw; ++x) d[x] = std::max(d[x], g[x]);
        }
    }
    // Bottom up, because the row read lies above the one written and must still hold the rim
    // without its shadow.
    for (int y = ph - 1; y >= drop; --y) {  // the shadow: the rim again, drop pixels lower
        std::uint8_t* d = &rim[static_cast<std::size_t>(y) * pw];
        const std::uint8_t* up = &rim[static_cast<std::size_t>(y - drop) * pw];
        for (int x = 0; x < pw; ++x) d[x] = std::max(d[x], up[x]);
    }
    // Ink of the art's outlines; the label colour tints it at draw time like the glyphs.
    const int inkR = 0x3a, inkG = 0x25, inkB = 0x40;
    for (int y = 0; y < ph; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + y * out->pitch);
        for (int x = 0; x < pw; ++x) {
            std::size_t i = static_cast<std::size_t>(y) * pw + x;
            int a = cover[i], e = rim[i];
            // Keeps alpha at 255 or less: a = 128 and e = 255 give under = 127 and alpha = 255.
            int under = e * (255 - a) / 255;  // rim showing around the glyph's edge
            int alpha = a + under;
            if (alpha == 0) {
                row[x] = 0;
                continue;
            }
            // Dividing by alpha gives straight, not premultiplied, colour, as SDL's blend mode
            // expects. In that example red is (255 * 128 + 58 * 127) / 255 = 156.
            int r = (255 * a + inkR * under) / alpha, g = (255 * a + inkG * under) / alpha,
                b = (255 * a + inkB * under) / alpha;
            row[x] = static_cast<Uint32>(alpha) << 24 | static_cast<Uint32>(r) << 16 |
                     static_cast<Uint32>(g) << 8 | static_cast<Uint32>(b);
        }
    }
    return out;
}

// Uses the size of a cached raster if there is one, without marking it as recently used; otherwise
// lays the text out without drawing or storing anything.
SDL_Point TextCache::Measure(const std::string& text, const TextStyle& style) {
    Key key{text, style};
    auto it = entries_.find(key);
    if (it != entries_.end()) return {it->second.entry.w, it->second.entry.h};
    TTF_Font* main = fonts_.Main(style.px, style.bold);
    if (text.empty() || !main) return {0, 0};
    auto lines = Wrap(text, style);
    int w = 0;
    for (auto& l : lines) {
        auto cps = DecodeUtf8(l);
        w = std::max(w, LineWidth(cps, 0, cps.size(), style));
    }
    int o = std::max(style.outline, 0);
    return {w + 2 * o, TTF_FontHeight(main) * static_cast<int>(lines.size()) + 2 * o + OutlineDrop(o)};
}

const TextCache::Entry& TextCache::Get(const std::string& text, const TextStyle& style) {
    if (text.empty() || style.px <= 0) return empty_;
    Key key{text, style};
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second.lru);
        it->second.lastFrame = frame_;
        return it->second.entry;
    }
    ++renders_;
    Slot slot;
    int lines = 0;
    if (SDL_Surface* s = RenderSurface(text, style, &lines)) {
        slot.entry.w = s->w;
        slot.entry.h = s->h;
        slot.entry.line_count = lines;
        slot.entry.pad = std::max(style.outline, 0);
        slot.entry.drop = OutlineDrop(slot.entry.pad);
        slot.bytes = static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h) * 4;
        if (keep_pixels_) {
            slot.entry.surface = s;
        } else {
            slot.entry.texture = SDL_CreateTextureFromSurface(renderer_, s);
            if (slot.entry.texture) SDL_SetTextureBlendMode(slot.entry.texture, SDL_BLENDMODE_BLEND);
            SDL_FreeSurface(s);
        }
    }
    lru_.push_front(key);
    slot.lru = lru_.begin();
    slot.lastFrame = frame_;
    bytes_ += slot.bytes;
    auto [pos, inserted] = entries_.emplace(std::move(key), slot);
    (void)inserted;
    Evict();
    return pos->second.entry;
}

void TextCache::BeginFrame() {
    ++frame_;
    // The list runs from the latest drawn to the longest unused, so the old ones are at its end.
    while (!lru_.empty()) {
        auto it = entries_.find(lru_.back());
        if (it != entries_.end()) {
            if (it->second.lastFrame + kKeepFrames >= frame_) break;
            Free(it->second.entry);
            bytes_ -= it->second.bytes;
            entries_.erase(it);
        }
        lru_.pop_back();
    }
}

// Drops from the back, the least recently used end. With a budget of 100 and entries of 40, 50 and
// 30, losing the oldest 40 leaves 80 and stops. One entry larger than the whole budget stays until
// another is made.
void TextCache::Evict() {
    // Never drop the entry just made (the front): the caller is about to draw it.
    while (bytes_ > max_bytes_ && lru_.size() > 1) {
        auto it = entries_.find(lru_.back());
        if (it != entries_.end()) {
            Free(it->second.entry);
            bytes_ -= it->second.bytes;
            entries_.erase(it);
        }
        lru_.pop_back();
    }
}

}  // namespace sdl
