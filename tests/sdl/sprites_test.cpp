#include "sdl/sprites.h"

#include <gtest/gtest.h>

#include <SDL_image.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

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
        EXPECT_LE(s, px < 16 ? px : px + px / 8 + 1) << px;
        EXPECT_GE(s, last) << "steps must not go down as the request grows";
        if (s != last) ++distinct;
        last = s;
    }
    EXPECT_LT(distinct, 16 + 6 * 8 + 2);  // a sprite scaling from 1 to 2048 px makes few rasters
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
    EXPECT_LE(big.w, 460);
    EXPECT_NEAR(static_cast<double>(big.w) / big.h, 2.0, 0.05);
    auto small = cache.Get(Path("dot.svg"), 50, 25);
    EXPECT_LT(small.w, 64);
    EXPECT_EQ(cache.rasters(), 2u);
    // A small wobble in the drawn size (an animation) reuses the raster.
    cache.Get(Path("dot.svg"), 402, 201);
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

TEST_F(SpriteFixture, InTheBackgroundANewSizeIsServedByAnotherRasterUntilReady) {
    sdl::SpriteCache cache(renderer_, 64u << 20, true);
    cache.SetAsync(true);
    cache.BeginFrame();
    auto first = cache.Get(Path("dot.svg"), 100, 50);  // never drawn: made at once
    ASSERT_NE(first.pixels, nullptr);
    cache.BeginFrame();
    auto other = cache.Get(Path("dot.svg"), 400, 200);  // a new size: the old raster meanwhile
    EXPECT_EQ(other.pixels, first.pixels);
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
    ASSERT_NE(cache.Get(Path("dot.svg"), 100, 50).texture, nullptr);  // pushes the PNG out
    EXPECT_NE(cache.Get(Path("green.png"), 8, 4).texture, nullptr);
    EXPECT_EQ(cache.rasters(), 3u);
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
