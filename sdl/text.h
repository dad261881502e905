#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sdl {

// Decodes UTF-8; a broken sequence yields U+FFFD and moves on by one byte.
std::vector<char32_t> DecodeUtf8(std::string_view s);
std::string EncodeUtf8(char32_t c);

// The main face (DejaVu Sans) and the fallback for what it lacks (full-width punctuation, CJK).
// Fonts are opened lazily per pixel size; the few used last are kept open.
class FontSet {
  public:
    struct Paths {
        std::string regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        std::string bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
        std::string fallback = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    };

    FontSet() = default;
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    // Checks that the main font opens; returns an empty string or a message naming the file.
    std::string Open(const Paths& paths);
    const Paths& paths() const { return paths_; }

    std::size_t opened() const;  // faces open now, one per file and size
    TTF_Font* Main(int px, bool bold);
    TTF_Font* Fallback(int px);

    // The font that draws c at px: the main face when it has the glyph, else the fallback.
    TTF_Font* For(char32_t c, int px, bool bold);

  private:
    TTF_Font* Get(const std::string& path, int px, int face);
    static constexpr std::size_t kMaxFaces = 8;
    struct Face {
        TTF_Font* font = nullptr;
        std::uint64_t lastUse = 0;
    };
    Paths paths_;
    std::map<std::pair<std::string, int>, Face> fonts_;
    std::uint64_t uses_ = 0;
};

enum class TextAlign { Left, Center, Right };

struct TextStyle {
    int px = 24;  // font size in output pixels
    bool bold = false;
    int wrap_width = 0;  // output pixels; 0 means one line per '\n'
    TextAlign align = TextAlign::Left;
    int outline = 0;  // rim thickness in output pixels, drawn dark under the text with a drop below
    bool operator==(const TextStyle&) const = default;
};

// A string rendered once in white (the colour comes from texture modulation at draw time), kept
// until it has not been drawn for a while. Floating damage texts and counters that keep their text
// across frames are a cache hit every frame.
class TextCache {
  public:
    struct Entry {
        SDL_Texture* texture = nullptr;
        int w = 0;
        int h = 0;
        int line_count = 0;
        SDL_Surface* surface = nullptr;  // with keep_pixels: the rendered text (no texture then)
        int pad = 0;                     // rim around the glyphs on every side (outlined text)
        int drop = 0;                    // extra rim below, the shadow
    };

    // Rim width and shadow drop of an outline of o pixels.
    static int OutlineDrop(int o) { return o > 0 ? std::max(1, (o + 1) / 2) : 0; }

    TextCache(SDL_Renderer* renderer, FontSet& fonts, std::size_t max_bytes = 24u << 20,
              bool keep_pixels = false);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // Null texture (w = h = 0) for empty or unrenderable text.
    const Entry& Get(const std::string& text, const TextStyle& style);

    // Pixel size of the text without caching a texture.
    SDL_Point Measure(const std::string& text, const TextStyle& style);

    // Lines of text after wrapping to style.wrap_width.
    std::vector<std::string> Wrap(const std::string& text, const TextStyle& style);

    // The largest size from style.px down to min_px at which the text lies in a box of w x h
    // output pixels: no word cut (text of wide glyphs breaks anywhere) and no more lines than
    // the box holds (at least one). min_px when none does.
    int FitSize(const std::string& text, const TextStyle& style, int w, int h, int min_px);
    // Whether the text at style.px fits such a box, as FitSize decides.
    bool Fits(const std::string& text, const TextStyle& style, int w, int h);
    // Lines of that height a box h pixels high holds (a line may spill a little over the box).
    int LinesIn(int h, const TextStyle& style);

    // Marks a new frame and drops the strings not drawn for kKeepFrames: a damage number is drawn
    // for a second or two and never again, and each size of its animation is a string of its own.
    void BeginFrame();
    static constexpr std::uint64_t kKeepFrames = 120;

    void Clear();
    std::size_t renders() const { return renders_; }  // strings rendered so far (cache misses)
    std::size_t size() const { return entries_.size(); }
    std::size_t bytes() const { return bytes_; }

    // A surface of the text, white on transparent; the caller frees it.
    SDL_Surface* RenderSurface(const std::string& text, const TextStyle& style, int* line_count);

  private:
    struct Key {
        std::string text;
        TextStyle style;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    struct Slot {
        Entry entry;
        std::size_t bytes = 0;
        std::list<Key>::iterator lru;
        std::uint64_t lastFrame = 0;  // the frame it was last drawn in
    };

    int LineWidth(const std::vector<char32_t>& cps, std::size_t from, std::size_t to, const TextStyle& style);
    SDL_Surface* RenderLine(const std::vector<char32_t>& cps, const TextStyle& style, int line_h, int ascent);
    // The text with a dark rim of o pixels and a drop of OutlineDrop(o) below; frees nothing.
    static SDL_Surface* Outlined(SDL_Surface* text, int o);
    void Evict();

    static void Free(Entry& e);

    SDL_Renderer* renderer_;
    FontSet& fonts_;
    std::size_t max_bytes_;
    bool keep_pixels_ = false;
    std::size_t bytes_ = 0;
    std::size_t renders_ = 0;
    std::uint64_t frame_ = 0;
    std::unordered_map<Key, Slot, KeyHash> entries_;
    std::list<Key> lru_;  // front = most recently used
    Entry empty_;
};

}  // namespace sdl
