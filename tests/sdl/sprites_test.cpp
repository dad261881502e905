#include "sdl/sprites.h"

#include "sdl/draw.h"

#include <gtest/gtest.h>

#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// A missing height follows from the viewBox ratio: width 200 with a 100 by 50 box gives 200 * 50 /
// 100 = 100. Percentages are not sizes, so there the viewBox decides, and input with neither gives
// 0 by 0.
TEST(SvgSize, ReadsRootSizeOrViewBox) {
    struct Case {
        const char* svg;
        float w, h;
    } cases[] = {
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="120"><rect/></svg>)", 300, 120},
        {R"(<?xml version="1.0"?><svg viewBox="0 0 64 32"></svg>)", 64, 32},
        {R"(<svg width="100%" height="100%" viewBox="0,0,50,80"/>)", 50, 80},
        {R"(<svg width="200px" viewBox="0 0 100 50"/>)", 200, 100},
        {R"(<svg stroke-width="3" width="10" height="20"/>)", 10, 20},  // not fooled by stroke-width
        {R"(<svg/>)", 0, 0},
        {"not an svg", 0, 0},
    };
    for (const auto& c : cases) {
        sdl::SvgSize s = sdl::ParseSvgSize(c.svg);
        EXPECT_FLOAT_EQ(s.w, c.w) << c.svg;
        EXPECT_FLOAT_EQ(s.h, c.h) << c.svg;
    }
}

TEST(RasterStep, NeverBelowTheRequestAndFewSteps) {
    int distinct = 0, last = 0;
    for (int px = 1; px <= 2048; ++px) {
        int s = sdl::RasterStep(px);
        EXPECT_GE(s, px);
        EXPECT_LE(s, px < 16 ? px : px + px * 27 / 100 + 1) << px;  // steps of 2^(1/3)
        EXPECT_GE(s, last) << "steps must not go down as the request grows";
        if (s != last) ++distinct;
        last = s;
    }
    EXPECT_LT(distinct, 16 + 3 * 8 + 2);  // a sprite scaling from 1 to 2048 px makes few rasters
}

class SpriteFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("quillast_sprites_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "dot.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50">)"
               R"(<rect x="0" y="0" width="100" height="50" fill="#ff0000"/></svg>)";
        SDL_Surface* png = SDL_CreateRGBSurfaceWithFormat(0, 8, 4, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(png, nullptr, 0xff00ff00);
        IMG_SavePNG(png, (dir_ / "green.png").string().c_str());
        SDL_FreeSurface(png);
        std::ofstream(dir_ / "broken.svg") << "<html>no</html>";
        // Ink in one corner only: the rest of its raster is clear.
        std::ofstream(dir_ / "corner.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)"
               R"(<rect x="60" y="20" width="30" height="50" fill="#0000ff"/></svg>)";
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(renderer_, nullptr);
    }
    void TearDown() override {
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
        std::filesystem::remove_all(dir_);
    }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

TEST_F(SpriteFixture, SvgIsRasterisedAtTheDrawnSizeAndCached) {
    sdl::SpriteCache cache(renderer_);
    EXPECT_FLOAT_EQ(cache.NaturalSize(Path("dot.svg")).x, 100);
    auto big = cache.Get(Path("dot.svg"), 400, 200);
    ASSERT_NE(big.texture, nullptr);
    EXPECT_GE(big.w, 400);
    // The step bound for 400 is 400 + 50 + 1 = 451, which leaves a little slack here.
    EXPECT_LE(big.w, 460);
    EXPECT_NEAR(static_cast<double>(big.w) / big.h, 2.0, 0.05);
    auto small = cache.Get(Path("dot.svg"), 50, 25);
    EXPECT_LT(small.w, 64);
    EXPECT_EQ(cache.rasters(), 2u);
    // A small wobble in the drawn size (an animation) reuses the raster.
    cache.Get(Path("dot.svg"), 402, 201);
    // Both sizes must fit the raster made for 400. Without a BeginFrame in this test, no size
    // becomes steady and earns an exact raster of its own.
    cache.Get(Path("dot.svg"), 399, 199.5f);
    EXPECT_EQ(cache.rasters(), 2u);
}

TEST_F(SpriteFixture, ASteadySizeGetsItsOwnExactRaster) {
    sdl::SpriteCache cache(renderer_);
    sdl::SpriteCache::Sprite s;
    // Asked for many times within one frame: not yet steady.
    for (int i = 0; i < 5; ++i) s = cache.Get(Path("dot.svg"), 333, 120);
    EXPECT_NE(s.w, 333);
    for (int frame = 0; frame < 5; ++frame) {  // stretched, too
        cache.BeginFrame();
        s = cache.Get(Path("dot.svg"), 333, 120);
    }
    EXPECT_EQ(s.w, 333);
    EXPECT_EQ(s.h, 120);
    EXPECT_TRUE(s.opaque);           // the red rect covers the whole document
    EXPECT_EQ(cache.rasters(), 2u);  // one stepped raster for the first frames, one exact
    EXPECT_EQ(cache.size(), 1u) << "the stepped raster that stood in for the size is gone";
    for (int frame = 0; frame < 5; ++frame) {
        cache.BeginFrame();
        cache.Get(Path("dot.svg"), 333, 120);
    }
    EXPECT_EQ(cache.rasters(), 2u);
    // An animation asks for a new size every frame: it shares stepped rasters instead.
    for (int frame = 0; frame < 30; ++frame) {
        cache.BeginFrame();
        cache.Get(Path("dot.svg"), 300.0f + frame, 120);
    }
    EXPECT_LE(cache.rasters(), 2u + 2u);
    // The exact raster is filled edge to edge, not letterboxed.
    SDL_Surface* probe = SDL_CreateRGBSurfaceWithFormat(0, 333, 120, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(probe);
    sdl::SpriteCache other(r);
    for (int i = 0; i < 3; ++i) {
        other.BeginFrame();
        s = other.Get(Path("dot.svg"), 333, 120);
    }
    SDL_RenderCopy(r, s.texture, nullptr, nullptr);
    SDL_RenderFlush(r);
    auto px = [&](int x, int y) {
        return static_cast<Uint32*>(probe->pixels)[y * probe->pitch / 4 + x] & 0xffffff;
    };
    EXPECT_EQ(px(1, 1), 0xff0000u);
    EXPECT_EQ(px(331, 118), 0xff0000u);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(probe);
}

TEST_F(SpriteFixture, ANewScreensFirstFrameIsDrawnAtItsSizes) {
    sdl::SpriteCache cache(renderer_);
    cache.SyncFrames(2);
    cache.BeginFrame();
    auto first = cache.Get(Path("dot.svg"), 333, 120);
    EXPECT_EQ(first.w, 333);
    EXPECT_EQ(first.h, 120);
    cache.BeginFrame();  // after the first frame a new size is stepped again until it holds
    auto next = cache.Get(Path("dot.svg"), 250, 125);
    EXPECT_GT(next.w, 250);
    EXPECT_EQ(cache.rasters(), 2u);
    // A big picture not drawn before (a stage's backdrop) is made at its size at once too.
    sdl::SpriteCache other(renderer_);
    auto big = other.Get(Path("corner.svg"), 600, 600);
    EXPECT_EQ(big.w, 600);
    EXPECT_EQ(other.rasters(), 1u);
}

TEST_F(SpriteFixture, InTheBackgroundANewSizeIsServedByAnotherRasterUntilReady) {
    sdl::SpriteCache cache(renderer_, 64u << 20, true);
    cache.SetAsync(true);
    cache.BeginFrame();
    auto first = cache.Get(Path("dot.svg"), 100, 50);  // never drawn: made at once
    ASSERT_NE(first.pixels, nullptr);
    cache.BeginFrame();
    auto other = cache.Get(Path("dot.svg"), 400, 200);  // a new size: the old raster meanwhile
    EXPECT_EQ(other.pixels, first.pixels);
    // Waits at most 200 * 5 ms, one second, and stops as soon as nothing is pending.
    for (int i = 0; i < 200 && cache.pending() > 0; ++i) SDL_Delay(5);
    cache.BeginFrame();
    auto ready = cache.Get(Path("dot.svg"), 400, 200);
    EXPECT_GE(ready.w, 400);
    cache.SetAsync(false);
}

TEST_F(SpriteFixture, PngLoadsOnceAtItsOwnSize) {
    sdl::SpriteCache cache(renderer_);
    auto a = cache.Get(Path("green.png"), 300, 300);
    ASSERT_NE(a.texture, nullptr);
    EXPECT_EQ(a.w, 8);
    EXPECT_EQ(a.h, 4);
    cache.Get(Path("green.png"), 10, 10);
    EXPECT_EQ(cache.rasters(), 1u);
}

TEST_F(SpriteFixture, MissingOrBrokenFilesGiveNoSpriteAndAreNotRetried) {
    sdl::SpriteCache cache(renderer_);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cache.Get(Path("nope.svg"), 10, 10).texture, nullptr);
        EXPECT_EQ(cache.Get(Path("broken.svg"), 10, 10).texture, nullptr);
    }
    EXPECT_EQ(cache.rasters(), 0u);
    EXPECT_FLOAT_EQ(cache.NaturalSize(Path("nope.svg")).x, 0);
}

TEST_F(SpriteFixture, EvictedPngComesBack) {
    sdl::SpriteCache cache(renderer_, 8 * 4 * 4);  // room for the PNG alone
    ASSERT_NE(cache.Get(Path("green.png"), 8, 4).texture, nullptr);
    // Drawn past the window, the SVG pushes the PNG out (before the PNG is old enough to go anyway).
    for (std::uint64_t f = 0; f <= sdl::SpriteCache::kWindowFrames; ++f) {
        cache.BeginFrame();
        ASSERT_NE(cache.Get(Path("dot.svg"), 100, 50).texture, nullptr);
    }
    static_assert(sdl::SpriteCache::kWindowFrames + 1 < sdl::SpriteCache::kKeepFrames);
    EXPECT_EQ(cache.size(), 1u);  // the SVG's exact raster; the stepped one it replaced is gone too
    EXPECT_NE(cache.Get(Path("green.png"), 8, 4).texture, nullptr);
    EXPECT_EQ(cache.rasters(), 4u);
}

}  // namespace

namespace {

TEST_F(SpriteFixture, RastersNotDrawnForAWhileAreDropped) {
    // A picture drawn once (a fruit long gone) beside one drawn every frame.
    auto play = [&](sdl::SpriteCache& cache, std::uint64_t frames) {
        for (std::uint64_t f = 0; f < frames; ++f) {
            cache.BeginFrame();
            cache.Get(Path("green.png"), 8, 4);
        }
    };
    sdl::SpriteCache kept(renderer_);
    kept.Get(Path("dot.svg"), 100, 50);
    play(kept, sdl::SpriteCache::kKeepFrames - 1);
    std::size_t made = kept.rasters();
    kept.Get(Path("dot.svg"), 100, 50);
    EXPECT_EQ(kept.rasters(), made) << "dropped before its time";

    sdl::SpriteCache dropped(renderer_);
    dropped.Get(Path("dot.svg"), 100, 50);
    std::size_t withDot = dropped.bytes();
    play(dropped, sdl::SpriteCache::kKeepFrames + 2);
    EXPECT_LT(dropped.bytes(), withDot);
    EXPECT_LE(dropped.bytes(), 2u * 8 * 4 * 4) << "only the picture still drawn is kept";
    made = dropped.rasters();
    EXPECT_NE(dropped.Get(Path("dot.svg"), 100, 50).texture, nullptr);
    EXPECT_EQ(dropped.rasters(), made + 1) << "drawn again, it is made again";
}

}  // namespace

namespace {

// What a raster draws over a clear 100x100 surface: the colour at (x, y) after drawing the sprite
// over the whole surface, turned by angle degrees about its centre.
class InkFixture : public SpriteFixture {
  protected:
    Uint32 DrawnAt(const sdl::SpriteCache::Sprite& s, int x, int y, float angle = 0) {
        SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, 100, 100, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(out, nullptr, 0xff000000);
        sdl::SoftTarget soft{nullptr, out, {0, 0, 100, 100}, false};
        sdl::Quad q;
        q.dst = {0, 0, 100, 100};
        q.pivot = {50, 50};
        q.angle = angle;
        sdl::TakeRaster(q, s);
        sdl::DrawQuad(nullptr, nullptr, q, &soft, s.pixels);
        Uint32 px = static_cast<Uint32*>(out->pixels)[y * out->pitch / 4 + x] & 0xffffff;
        SDL_FreeSurface(out);
        return px;
    }
};

TEST_F(InkFixture, ARasterKeepsOnlyItsInkAndDrawsItInPlace) {
    sdl::SpriteCache cache(renderer_, 64u << 20, true);
    sdl::SpriteCache::Sprite s;
    for (int f = 0; f < sdl::SpriteCache::kSettledFrames; ++f) {  // the exact raster
        cache.BeginFrame();
        s = cache.Get(Path("corner.svg"), 100, 100);
    }
    ASSERT_NE(s.pixels, nullptr);
    EXPECT_EQ(s.w, 100);
    EXPECT_EQ(s.h, 100);
    EXPECT_LE(s.pixels->w, 32);  // the blue rect and its antialiased edge
    EXPECT_LE(s.pixels->h, 52);
    EXPECT_NEAR(s.at.x, 60, 1);
    EXPECT_NEAR(s.at.y, 20, 1);
    EXPECT_LE(cache.bytes(), 2u * 100 * 100 * 4 / 3) << "two rasters, each only its ink";
    struct Case {
        float angle;
        int x, y;
        Uint32 want;
    } cases[] = {
        {0, 75, 45, 0x0000ffu}, {0, 30, 45, 0u}, {0, 75, 80, 0u},
        // Turned half round its centre, the ink lies in the opposite corner.
        {180, 25, 55, 0x0000ffu}, {180, 75, 45, 0u},
        {90, 45, 75, 0x0000ffu}, {90, 75, 45, 0u},  // clockwise a quarter: right top to right bottom
    };
    for (const auto& c : cases) EXPECT_EQ(DrawnAt(s, c.x, c.y, c.angle), c.want) << c.angle << " " << c.x << "," << c.y;
    // The texture made for SDL's own drawing is the whole raster, the ink where it belongs.
    SDL_Texture* tex = cache.TextureOf(s);
    ASSERT_NE(tex, nullptr);
    int tw = 0, th = 0;
    SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
    EXPECT_EQ(tw, 100);
    EXPECT_EQ(th, 100);
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, 100, 100, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(out);
    sdl::SpriteCache other(r, 64u << 20, true);
    for (int f = 0; f < sdl::SpriteCache::kSettledFrames; ++f) {
        other.BeginFrame();
        s = other.Get(Path("corner.svg"), 100, 100);
    }
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderCopy(r, other.TextureOf(s), nullptr, nullptr);
    SDL_RenderFlush(r);
    auto px = [&](int x, int y) { return static_cast<Uint32*>(out->pixels)[y * out->pitch / 4 + x] & 0xffffff; };
    EXPECT_EQ(px(75, 45), 0x0000ffu);
    EXPECT_EQ(px(30, 45), 0u);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(out);
}

TEST_F(InkFixture, ASizeAPixelOffDrawsFromTheRasterMadeUntilItHolds) {
    sdl::SpriteCache cache(renderer_, 64u << 20, true);
    sdl::SpriteCache::Sprite s;
    for (int f = 0; f < 3; ++f) {
        cache.BeginFrame();
        s = cache.Get(Path("dot.svg"), 300, 150);
    }
    ASSERT_EQ(s.w, 300);
    const std::size_t made = cache.rasters();
    // A squash and stretch a few pixels wide, as a fruit that is hit: no raster per size.
    for (int f = 0; f < 40; ++f) {
        cache.BeginFrame();
        s = cache.Get(Path("dot.svg"), 300.0f + static_cast<float>(f % 5), 150.0f - static_cast<float>(f % 3));
        EXPECT_EQ(s.w, 300);
    }
    EXPECT_EQ(cache.rasters(), made);
    EXPECT_EQ(DrawnAt(s, 50, 50), 0xff0000u);
    // A size that then holds gets its own raster after a while.
    for (int f = 0; f < sdl::SpriteCache::kSettledFrames; ++f) {
        cache.BeginFrame();
        s = cache.Get(Path("dot.svg"), 304, 150);
    }
    EXPECT_EQ(s.w, 304);
    EXPECT_EQ(cache.rasters(), made + 1);
    // Far from any raster made, a new size is not stretched from one.
    cache.BeginFrame();
    s = cache.Get(Path("dot.svg"), 200, 100);
    EXPECT_GE(s.w, 200);
    EXPECT_LE(s.w, 260);
}

// A screen drawn steadily while new pictures keep coming, each drawn for a moment (a burst, a
// fruit that is gone): the cache keeps to the rasters recent frames drew and drops the rest
// before their age would, and what it draws stays right.
TEST_F(InkFixture, TheCacheKeepsToItsWorkingSetWhileMoreComes) {
    constexpr int kBursts = 40;
    for (int i = 0; i < kBursts; ++i) {  // each its own picture, ink in a different corner
        std::ofstream(dir_ / ("burst" + std::to_string(i) + ".svg"))
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)"
            << "<rect x=\"" << (i % 2 ? 0 : 50) << "\" y=\"0\" width=\"50\" height=\"100\" fill=\"#0000ff\"/></svg>";
    }
    sdl::SpriteCache cache(renderer_, 64u << 20, true);
    constexpr int kEvery = 5;
    std::size_t most = 0;
    int shown = 0;
    sdl::SpriteCache::Sprite steady, burst;
    for (int f = 0; f < 700; ++f) {
        cache.BeginFrame();
        steady = cache.Get(Path("dot.svg"), 1000, 500);  // 2 MB
        if (f % kEvery == 0) {
            shown = f / kEvery % kBursts;  // about 0.5 MB of its half, drawn for one frame
            burst = cache.Get(Path(("burst" + std::to_string(shown) + ".svg").c_str()), 500, 500);
            ASSERT_NE(burst.pixels, nullptr);
            EXPECT_GE(burst.w, 500);
        }
        if (f < 10) continue;
        // Beyond the budget only what this frame made: the working set is at most the budget.
        EXPECT_LE(cache.workingSet(), cache.budget()) << f;
        EXPECT_LE(cache.bytes(), cache.budget() + static_cast<std::size_t>(burst.pixels->w) * burst.pixels->h * 4)
            << f;
        most = std::max(most, cache.size());
    }
    EXPECT_GT(cache.budget(), sdl::SpriteCache::kMinBudget);
    // The window holds about one burst every kEvery frames; the age rule alone would keep
    // kKeepFrames / kEvery of them.
    EXPECT_LE(most, 2 + sdl::SpriteCache::kWindowFrames / kEvery + 6);
    EXPECT_LT(most, sdl::SpriteCache::kKeepFrames / kEvery);
    // The steady picture was made once (stepped, then exact) and never pushed out.
    EXPECT_EQ(DrawnAt(steady, 50, 50), 0xff0000u);
    cache.BeginFrame();
    std::size_t before = cache.rasters();
    cache.Get(Path("dot.svg"), 1000, 500);
    EXPECT_EQ(cache.rasters(), before);
    // The latest burst draws its ink in its half.
    EXPECT_EQ(DrawnAt(burst, shown % 2 ? 25 : 75, 45), 0x0000ffu);
    EXPECT_EQ(DrawnAt(burst, shown % 2 ? 75 : 25, 45), 0u);
}

}  // namespace

namespace {

// A new stage: its backdrops come in as the old ones stop being drawn. The old big rasters go at
// once rather than being held beside the new through the window; what is drawn this frame, and
// small rasters, stay; the new pictures draw their own colours where their ink is.
TEST_F(InkFixture, ABigPictureNotDrawnGivesWayToANewBigOne) {
    auto backdrop = [&](const char* name, const char* ink) {
        std::ofstream(dir_ / name) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)"
                                   << ink << "</svg>";
    };
    backdrop("old.svg", R"(<rect width="100" height="100" fill="#00ff00"/>)");
    backdrop("sky.svg", R"(<rect width="100" height="100" fill="#ff8000"/>)");              // full bleed
    backdrop("ground.svg", R"(<rect y="50" width="100" height="50" fill="#20a0ff"/>)");  // its lower half
    sdl::SpriteCache cache(renderer_, 64u << 20, true);
    sdl::SpriteCache::Sprite panel, old, small;
    for (int f = 0; f < 10; ++f) {
        cache.BeginFrame();
        panel = cache.Get(Path("dot.svg"), 1000, 500);  // big, drawn every frame
        old = cache.Get(Path("old.svg"), 600, 600);
        small = cache.Get(Path("corner.svg"), 100, 100);
    }
    ASSERT_NE(old.pixels, nullptr);
    const std::size_t oldBytes = static_cast<std::size_t>(old.pixels->w) * old.pixels->h * 4;
    const std::size_t withOld = cache.bytes();
    const std::size_t made = cache.rasters();

    cache.BeginFrame();  // the stage changes: the old backdrop is not drawn any more
    panel = cache.Get(Path("dot.svg"), 1000, 500);
    sdl::SpriteCache::Sprite sky = cache.Get(Path("sky.svg"), 600, 600);
    EXPECT_LE(cache.bytes() + oldBytes, withOld + 600u * 600 * 4) << "the old backdrop went as the new came";
    sdl::SpriteCache::Sprite ground = cache.Get(Path("ground.svg"), 600, 600);
    ASSERT_NE(sky.pixels, nullptr);
    ASSERT_NE(ground.pixels, nullptr);
    EXPECT_EQ(sky.w, 600);
    EXPECT_EQ(ground.h, 600);
    EXPECT_EQ(cache.rasters(), made + 2);
    // What this frame drew, and what is small, were not pushed out: drawn again, nothing is made.
    cache.Get(Path("dot.svg"), 1000, 500);
    cache.Get(Path("corner.svg"), 100, 100);
    EXPECT_EQ(cache.rasters(), made + 2);
    cache.Get(Path("old.svg"), 600, 600);
    EXPECT_EQ(cache.rasters(), made + 3) << "the old backdrop was made again";
    // Both new rasters draw their own colours (red and blue in their places), the ground only below.
    EXPECT_EQ(DrawnAt(sky, 20, 20), 0xff8000u);
    EXPECT_EQ(DrawnAt(sky, 80, 90), 0xff8000u);
    EXPECT_EQ(DrawnAt(ground, 50, 75), 0x20a0ffu);
    EXPECT_EQ(DrawnAt(ground, 50, 25), 0u);
    EXPECT_LE(ground.pixels->h, 302) << "only the ink is kept";
    EXPECT_EQ(DrawnAt(panel, 50, 50), 0xff0000u);
    EXPECT_EQ(DrawnAt(small, 75, 45), 0x0000ffu);
}

}  // namespace
