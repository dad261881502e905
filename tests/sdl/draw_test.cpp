#include "sdl/draw.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Area of the fan polygon in unit-square units (shoelace over centre + edge points).
float FanArea(const SDL_FPoint* p, int n) {
    float a = 0;
    for (int i = 0; i < n; ++i) {
        const SDL_FPoint& u = p[i];
        const SDL_FPoint& v = p[(i + 1) % n];
        a += u.x * v.y - v.x * u.y;
    }
    return std::fabs(a) / 2;
}

TEST(RadialFill, CoversTheFillAmountOfTheRect) {
    // Quarter steps cover exactly that share of a square; other amounts lie between their neighbours.
    for (int origin = 0; origin < 4; ++origin) {
        for (bool cw : {true, false}) {
            float last = 0;
            for (float amount : {0.125f, 0.25f, 0.4f, 0.5f, 0.75f, 0.9f, 0.999f}) {
                SDL_FPoint fan[8];
                int n = sdl::RadialFan(amount, origin, cw, fan);
                ASSERT_GE(n, 3);
                ASSERT_LE(n, 8);
                float area = FanArea(fan, n);
                if (std::fmod(amount * 4, 1.0f) == 0) {
                    EXPECT_NEAR(area, amount, 1e-4) << origin << cw << amount;
                }
                EXPECT_GT(area, last);
                last = area;
                for (int i = 0; i < n; ++i) {
                    EXPECT_GE(fan[i].x, -1e-5);
                    EXPECT_LE(fan[i].x, 1 + 1e-5);
                    EXPECT_GE(fan[i].y, -1e-5);
                    EXPECT_LE(fan[i].y, 1 + 1e-5);
                }
            }
        }
    }
    SDL_FPoint fan[8];
    EXPECT_EQ(sdl::RadialFan(0, 0, true, fan), 0);
}

TEST(RadialFill, StartsAtTheOriginAndTurnsTheRightWay) {
    SDL_FPoint fan[8];
    int n = sdl::RadialFan(0.25f, 0, true, fan);  // from the top, clockwise: the top-right quarter
    ASSERT_EQ(n, 4);
    EXPECT_NEAR(fan[1].x, 0.5f, 1e-5);
    EXPECT_NEAR(fan[1].y, 0.0f, 1e-5);
    EXPECT_NEAR(fan[2].x, 1.0f, 1e-5);  // the top-right corner
    EXPECT_NEAR(fan[2].y, 0.0f, 1e-5);
    EXPECT_NEAR(fan[3].x, 1.0f, 1e-5);
    EXPECT_NEAR(fan[3].y, 0.5f, 1e-5);
    n = sdl::RadialFan(0.25f, 0, false, fan);  // anticlockwise: the top-left quarter
    EXPECT_NEAR(fan[n - 1].x, 0.0f, 1e-5);
    EXPECT_NEAR(fan[n - 1].y, 0.5f, 1e-5);
}

class DrawFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 100, 100, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    void TearDown() override {
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
    }
    Uint32 Pixel(int x, int y) {
        SDL_RenderFlush(renderer_);
        return static_cast<Uint32*>(surface_->pixels)[y * surface_->pitch / 4 + x] & 0xffffff;
    }
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

TEST_F(DrawFixture, BarFillsKeepTheirOriginSide) {
    sdl::Quad q;
    q.dst = {0, 0, 100, 100};
    q.color = {255, 0, 0, 255};
    q.fill = sdl::Fill::Horizontal;
    q.amount = 0.3f;
    sdl::DrawQuad(renderer_, nullptr, q);
    EXPECT_EQ(Pixel(10, 50), 0xff0000u);
    EXPECT_EQ(Pixel(50, 50), 0u);
    q.fill = sdl::Fill::Vertical;  // origin 0 fills from the bottom
    q.color = {0, 255, 0, 255};
    sdl::DrawQuad(renderer_, nullptr, q);
    EXPECT_EQ(Pixel(50, 90), 0x00ff00u);
    EXPECT_EQ(Pixel(50, 30), 0u);
}

TEST_F(DrawFixture, RadialMaskLeavesTheRestUntouched) {
    sdl::Quad q;
    q.dst = {0, 0, 100, 100};
    q.color = {0, 0, 255, 255};
    q.fill = sdl::Fill::Radial;
    q.amount = 0.25f;
    sdl::DrawQuad(renderer_, nullptr, q);
    EXPECT_EQ(Pixel(80, 20), 0x0000ffu);  // top-right quarter
    EXPECT_EQ(Pixel(20, 20), 0u);
    EXPECT_EQ(Pixel(80, 80), 0u);
    EXPECT_EQ(Pixel(20, 80), 0u);
}

}  // namespace

namespace {

// A sprite whose ink sits in its right half: cropping the transparent margin must not move it,
// flipped or not.
TEST_F(DrawFixture, InkCropKeepsThePictureInPlace) {
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, 10, 10, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(src, nullptr, 0);
    SDL_Rect ink{6, 2, 3, 5};
    SDL_FillRect(src, &ink, 0xffff0000);
    sdl::SoftTarget soft{renderer_, surface_, {0, 0, 100, 100}, false};
    for (bool flip : {false, true}) {
        SDL_FillRect(surface_, nullptr, 0xff000000);
        sdl::Quad q;
        q.dst = {0, 0, 100, 100};
        q.content = ink;
        q.flipX = flip;
        sdl::DrawQuad(renderer_, nullptr, q, &soft, src);
        int inkX = flip ? 100 - 75 : 75;  // source column 7.5 of 10, mirrored when flipped
        EXPECT_EQ(Pixel(inkX, 45), 0xff0000u) << flip;
        EXPECT_EQ(Pixel(flip ? 75 : 25, 45), 0u) << flip;
        EXPECT_EQ(Pixel(inkX, 10), 0u) << flip;  // above the ink
    }
    SDL_FreeSurface(src);
}

}  // namespace

namespace {

// A row that is see-through at both ends and solid between: the solid run is found, and drawing
// with it leaves the see-through ends showing what was under them.
TEST_F(DrawFixture, OpaqueRunsAreCopiedAndTheRestBlended) {
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, 10, 1, 32, SDL_PIXELFORMAT_ARGB8888);
    auto* px = static_cast<Uint32*>(src->pixels);
    for (int x = 0; x < 10; ++x) px[x] = (x < 2 || x > 7) ? 0x000000ffu : 0xff00ff00u;  // clear blue / green
    px[5] = 0x80ffffffu;  // a half-transparent pixel splits the run
    SDL_Point spans[1];
    sdl::FindOpaqueSpans(src, spans);
    EXPECT_EQ(spans[0].x, 2);
    EXPECT_EQ(spans[0].y, 5);
    SDL_FillRect(surface_, nullptr, 0xffff0000);
    sdl::SoftTarget soft{renderer_, surface_, {0, 0, 100, 100}, false};
    sdl::SoftBlit(soft, src, {0, 0, 10, 1}, {0, 0, 10, 1}, {255, 255, 255, 255}, false, false, false, 0,
                  {0, 0}, spans);
    EXPECT_EQ(Pixel(0, 0), 0xff0000u);  // clear: the red stays
    EXPECT_EQ(Pixel(3, 0), 0x00ff00u);  // in the run: copied
    EXPECT_EQ(Pixel(6, 0), 0x00ff00u);  // after the run, opaque: still drawn
    Uint32 mid = Pixel(5, 0);           // half white over red
    EXPECT_EQ(mid >> 16, 0xffu);
    EXPECT_NEAR(static_cast<int>((mid >> 8) & 0xff), 128, 2);
    EXPECT_EQ(Pixel(9, 0), 0xff0000u);
    SDL_FreeSurface(src);
}

}  // namespace
