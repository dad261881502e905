#include "sdl/text.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A software renderer on a plain surface: no window, no video driver needed.
class TextFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(fonts_.Open(sdl::FontSet::Paths{}), "");
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface_, nullptr);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(renderer_, nullptr);
    }
    void TearDown() override {
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    sdl::FontSet fonts_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

TEST(Utf8, DecodesAndSurvivesBrokenBytes) {
    EXPECT_EQ(sdl::DecodeUtf8("a：!"), (std::vector<char32_t>{'a', 0xFF1A, '!'}));
    EXPECT_EQ(sdl::DecodeUtf8("关卡"), (std::vector<char32_t>{0x5173, 0x5361}));
    // A cut-off sequence and a stray continuation byte each become one replacement character.
    EXPECT_EQ(sdl::DecodeUtf8("\xE5\x85"), (std::vector<char32_t>{0xFFFD, 0xFFFD}));
    EXPECT_EQ(sdl::DecodeUtf8("\x80z"), (std::vector<char32_t>{0xFFFD, 'z'}));
    EXPECT_EQ(sdl::EncodeUtf8(0xFF01), "！");
}

TEST_F(TextFixture, FullWidthGlyphsComeFromTheFallbackFace) {
    // DejaVu lacks the full-width colon and exclamation mark; they must not come out as boxes.
    TTF_Font* main = fonts_.Main(24, false);
    ASSERT_NE(main, nullptr);
    for (char32_t c : {char32_t{0xFF1A}, char32_t{0xFF01}, char32_t{0x5173}}) {
        TTF_Font* f = fonts_.For(c, 24, false);
        ASSERT_NE(f, nullptr);
        EXPECT_NE(f, main) << "U+" << std::hex << static_cast<unsigned>(c);
        EXPECT_TRUE(TTF_GlyphIsProvided32(f, c));
    }
    EXPECT_EQ(fonts_.For('7', 24, false), main);
}

TEST_F(TextFixture, SameTextIsRenderedOnce) {
    sdl::TextCache cache(renderer_, fonts_);
    sdl::TextStyle style{.px = 32};
    const auto& a = cache.Get("12.34K", style);
    ASSERT_NE(a.texture, nullptr);
    EXPECT_GT(a.w, 0);
    for (int frame = 0; frame < 100; ++frame) cache.Get("12.34K", style);
    EXPECT_EQ(cache.renders(), 1u);
    // Another size or text is another entry; colour is not part of the key.
    cache.Get("12.34K", sdl::TextStyle{.px = 48});
    cache.Get("MAX！", style);
    EXPECT_EQ(cache.renders(), 3u);
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.Get("", style).texture, nullptr);
}

TEST_F(TextFixture, EvictsLeastRecentlyUsedWithinBudget) {
    sdl::TextStyle style{.px = 40};
    SDL_Surface* probe = sdl::TextCache(renderer_, fonts_).RenderSurface("00000", style, nullptr);
    ASSERT_NE(probe, nullptr);
    std::size_t one = static_cast<std::size_t>(probe->w) * probe->h * 4;
    SDL_FreeSurface(probe);
    sdl::TextCache cache(renderer_, fonts_, one * 3 + one / 2);  // room for three
    for (const char* t : {"00000", "11111", "22222"}) cache.Get(t, style);
    cache.Get("00000", style);  // touch: now 11111 is the oldest
    cache.Get("33333", style);
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_LE(cache.bytes(), one * 3 + one / 2);
    std::size_t before = cache.renders();
    cache.Get("00000", style);
    EXPECT_EQ(cache.renders(), before) << "recently used text was evicted";
    cache.Get("11111", style);
    EXPECT_EQ(cache.renders(), before + 1) << "oldest text was kept";
}

TEST_F(TextFixture, StringsNotDrawnForAWhileAreDropped) {
    sdl::TextCache cache(renderer_, fonts_);
    sdl::TextStyle style{.px = 30};
    // A damage number at each size of its rising animation, drawn once each, then gone.
    for (int px = 20; px < 40; ++px) {
        cache.BeginFrame();
        cache.Get("526.90ap", sdl::TextStyle{.px = px});
        cache.Get("Level 28", style);  // a label drawn every frame
    }
    EXPECT_EQ(cache.size(), 21u);
    for (std::uint64_t f = 0; f <= sdl::TextCache::kKeepFrames; ++f) {
        cache.BeginFrame();
        cache.Get("Level 28", style);
    }
    EXPECT_EQ(cache.size(), 1u);
    std::size_t renders = cache.renders();
    cache.Get("Level 28", style);
    EXPECT_EQ(cache.renders(), renders) << "the label drawn every frame was dropped";
    EXPECT_GT(cache.bytes(), 0u);
}

TEST_F(TextFixture, OnlyAFewFacesStayOpenWhateverTheSizes) {
    // An animated text asks for size after size; the faces do not pile up, and the size asked for
    // last is the one drawn with.
    for (int px = 10; px < 60; ++px) {
        TTF_Font* f = fonts_.For(0x5173, px, px % 2 == 0);
        ASSERT_NE(f, nullptr);
        ASSERT_NE(fonts_.Main(px, false), nullptr);
    }
    EXPECT_LE(fonts_.opened(), 8u);
    sdl::TextCache cache(renderer_, fonts_);
    int small = cache.Measure("关卡 12", sdl::TextStyle{.px = 12}).y;
    int big = cache.Measure("关卡 12", sdl::TextStyle{.px = 48}).y;
    EXPECT_GT(big, 3 * small);
    EXPECT_EQ(cache.Measure("关卡 12", sdl::TextStyle{.px = 12}).y, small);
}

TEST_F(TextFixture, WrapsAtSpacesAndBetweenWideGlyphs) {
    sdl::TextCache cache(renderer_, fonts_);
    sdl::TextStyle style{.px = 20};
    int word = cache.Measure("hello", style).x;
    style.wrap_width = cache.Measure("hello hello", style).x + 1;
    auto lines = cache.Wrap("hello hello hello", style);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "hello hello");
    EXPECT_EQ(lines[1], "hello");
    for (auto& l : lines) EXPECT_LE(cache.Measure(l, style).x, style.wrap_width);
    // Chinese has no spaces: it breaks between glyphs and loses none.
    style.wrap_width = cache.Measure("关卡", style).x;
    auto cjk = cache.Wrap("关卡头像关卡", style);
    ASSERT_EQ(cjk.size(), 3u);
    EXPECT_EQ(cjk[0] + cjk[1] + cjk[2], "关卡头像关卡");
    // Hard breaks stay, and a word longer than the line is cut rather than lost.
    EXPECT_EQ(cache.Wrap("a\nb", sdl::TextStyle{.px = 20}).size(), 2u);
    style.wrap_width = word / 2;
    std::string joined;
    for (auto& l : cache.Wrap("hello", style)) joined += l;
    EXPECT_EQ(joined, "hello");
}

TEST_F(TextFixture, RenderedTextHasInkAndMixedFacesShareOneLine) {
    sdl::TextCache cache(renderer_, fonts_);
    int lines = 0;
    SDL_Surface* s = cache.RenderSurface("05：09", sdl::TextStyle{.px = 30}, &lines);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(lines, 1);
    int inked = 0;
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) inked += (row[x] >> 24) > 128;
    }
    SDL_UnlockSurface(s);
    EXPECT_GT(inked, 50);
    EXPECT_LT(s->h, 30 * 2) << "the fallback glyph pushed the text onto a second line";
    SDL_FreeSurface(s);
}

// An outlined label: the same white glyphs, moved in by the rim, a dark rim of the given width
// around them and a shadow that reaches further below than above; narrow and wide rims alike.
TEST_F(TextFixture, OutlineRimsTheGlyphsAndDropsAShadow) {
    sdl::TextCache cache(renderer_, fonts_);
    auto at = [](SDL_Surface* s, int x, int y) {
        return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x];
    };
    auto alpha = [](Uint32 p) { return static_cast<int>(p >> 24); };
    auto dark = [](Uint32 p) {
        return ((p >> 16) & 0xff) < 100 && ((p >> 8) & 0xff) < 100 && (p & 0xff) < 100;
    };
    for (int o : {2, 4, 7}) {
        SCOPED_TRACE("outline " + std::to_string(o));
        SDL_Surface* plain = cache.RenderSurface("I", sdl::TextStyle{.px = 40, .bold = true}, nullptr);
        SDL_Surface* rim =
            cache.RenderSurface("I", sdl::TextStyle{.px = 40, .bold = true, .outline = o}, nullptr);
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(rim, nullptr);
        const int drop = sdl::TextCache::OutlineDrop(o);
        EXPECT_GE(drop, 1);
        EXPECT_EQ(rim->w, plain->w + 2 * o);
        EXPECT_EQ(rim->h, plain->h + 2 * o + drop);
        // The glyph's middle row and column in the plain text.
        int left = -1, right = -1, top = -1, bottom = -1;
        const int my = plain->h / 2;
        for (int x = 0; x < plain->w; ++x)
            if (alpha(at(plain, x, my)) > 200) {
                if (left < 0) left = x;
                right = x;
            }
        ASSERT_GE(left, 0);
        const int mx = (left + right) / 2;
        for (int y = 0; y < plain->h; ++y)
            if (alpha(at(plain, mx, y)) > 200) {
                if (top < 0) top = y;
                bottom = y;
            }
        // Glyph stays white where it was opaque.
        Uint32 mid = at(rim, mx + o, my + o);
        EXPECT_GT(alpha(mid), 250);
        EXPECT_GT((mid >> 16) & 0xff, 240u);
        // The rim: just outside the glyph on both sides, dark and opaque; nothing beyond it.
        EXPECT_TRUE(dark(at(rim, left + o - o, my + o)) && alpha(at(rim, left + o - o, my + o)) > 200);
        EXPECT_TRUE(dark(at(rim, right + o + o, my + o)) && alpha(at(rim, right + o + o, my + o)) > 200);
        if (left - 2 >= 0) {
            EXPECT_EQ(alpha(at(rim, left + o - o - 2, my + o)), 0);
        }
        // Above: rim only o deep. Below: rim and shadow, o + drop deep.
        EXPECT_GT(alpha(at(rim, mx + o, top + o - o)), 200);
        if (top + o - o - 2 >= 0) {
            EXPECT_EQ(alpha(at(rim, mx + o, top + o - o - 2)), 0);
        }
        EXPECT_TRUE(dark(at(rim, mx + o, bottom + o + o + drop)));
        EXPECT_GT(alpha(at(rim, mx + o, bottom + o + o + drop)), 200);
        SDL_FreeSurface(plain);
        SDL_FreeSurface(rim);
    }
    // The rim is part of the key: both forms are cached side by side.
    cache.Get("7", sdl::TextStyle{.px = 30});
    const auto& e = cache.Get("7", sdl::TextStyle{.px = 30, .outline = 3});
    EXPECT_EQ(e.pad, 3);
    EXPECT_EQ(e.drop, sdl::TextCache::OutlineDrop(3));
    EXPECT_EQ(cache.renders(), 2u);
}

}  // namespace

// Fitting a text to a box: a text that fits keeps its size; one that does not shrinks until its
// words are whole and its lines within the box, and no further than it must.
TEST_F(TextFixture, FittingShrinksOnlyAsFarAsTheBoxNeeds) {
    sdl::TextCache cache(renderer_, fonts_);
    struct Case {
        const char* text;
        int w, h;
        bool shrinks;
    };
    const Case cases[] = {
        {"987.65", 200, 40, false},
        {"987.65es", 60, 40, true},                    // one line: a number never breaks
        {"Partners", 50, 40, true},                    // nor a word
        {"Gain gold*633.83ae\xEF\xBC\x81", 120, 40, true},  // nor a number from its full-width mark
        {"One blow of 30 times your tap damage", 200, 60, true},  // wraps, then shrinks to the lines
        {"One blow of 30 times your tap damage", 700, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        sdl::TextStyle style;
        style.px = 28;
        int px = cache.FitSize(c.text, style, c.w, c.h, 8);
        EXPECT_EQ(px < 28, c.shrinks);
        style.px = px;
        EXPECT_TRUE(cache.Fits(c.text, style, c.w, c.h));
        style.wrap_width = c.w;
        for (const std::string& line : cache.Wrap(c.text, style))
            EXPECT_LE(cache.Measure(line, {.px = px}).x, c.w) << line;
        if (!c.shrinks) continue;
        // The next size up no longer fits: it shrank no further than it had to.
        style.px = px + (px > 12 ? 2 : 1);
        style.wrap_width = 0;
        if (style.px < 28) {
            EXPECT_FALSE(cache.Fits(c.text, style, c.w, c.h));
        }
    }
}
