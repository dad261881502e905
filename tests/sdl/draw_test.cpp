/*
 * Checks the drawing code against independent results: exact shares of a unit square for radial
 * fills, single pixels read back from a software surface, and a slow per-pixel blend to compare
 * whole images with. Radial fans are tested as plain geometry, quads through a fixture with a 100
 * x 100 surface, and the randomised blits on surfaces of their own. Blits can take per-row spans,
 * which have to be computed from the final source pixels before the call. The two random tests use
 * fixed seeds, so a failing round comes back on the next run.
 */
#include "sdl/draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Area of the fan polygon in unit-square units (shoelace over centre + edge points).
float FanArea(const SDL_FPoint* p, int n) {
    // Each edge adds the cross product of its ends, the last point joining back to the first; the
    // sign depends on the turning direction, so the result takes the absolute value.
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
                // Eight points are the most the buffer holds, and fewer than three would enclose
                // no area.
                SDL_FPoint fan[8];
                int n = sdl::RadialFan(amount, origin, cw, fan);
                ASSERT_GE(n, 3);
                ASSERT_LE(n, 8);
                float area = FanArea(fan, n);
                // True for 0.25, 0.5 and 0.75 only: 0.25 x 4 = 1 leaves no remainder, 0.4 x 4
                // leaves 0.6. An even turn of the angle does not sweep even shares of a square
                // between the quarters, so the other amounts only have to grow and stay inside the
                // square.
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
    // Centre, start of the sweep, corner, end of the sweep; the centre, fan[0], is not checked.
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
        // SDL may queue draw commands; without the flush the surface could still hold the old
        // pixels.
        SDL_RenderFlush(renderer_);
        // The pitch is in bytes and may exceed the row's width, hence the division by 4 to step in
        // 32-bit pixels. The mask drops alpha, so the results compare as plain RGB.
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
    // Drawn over the red bar: rows 70 to 99 turn green, while (50, 30) lies outside both bars and
    // stays black.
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
    // Origin and direction stay at their defaults, which gives the quarter from the top clockwise;
    // one pixel is read in each quarter.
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
    // Ink in columns 6 to 8 and rows 2 to 6; at ten times the size it covers x 60 to 89 and y 20
    // to 69.
    SDL_Rect ink{6, 2, 3, 5};
    SDL_FillRect(src, &ink, 0xffff0000);
    sdl::SoftTarget soft{renderer_, surface_, {0, 0, 100, 100}, false};
    for (bool flip : {false, true}) {
        SDL_FillRect(surface_, nullptr, 0xff000000);
        sdl::Quad q;
        q.dst = {0, 0, 100, 100};
        // Limits the drawing to the ink, while dst still describes the whole 10 x 10 picture;
        // stretching the ink over dst would colour the points checked as empty.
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
    // The clear pixels still carry blue, so a blit that ignored alpha would show it at the ends.
    for (int x = 0; x < 10; ++x) px[x] = (x < 2 || x > 7) ? 0x000000ffu : 0xff00ff00u;  // clear blue / green
    px[5] = 0x80ffffffu;  // a half-transparent pixel splits the run
    SDL_Point spans[1];
    sdl::FindOpaqueSpans(src, spans);
    // A span is start and end with the end excluded: 2 to 5 means pixels 2, 3 and 4. The other
    // opaque run, 6 and 7, is shorter and is not the one returned.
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
    // White and red both have full red, so only green and blue show the mix: about 255 x 128 / 256
    // = 128.
    EXPECT_EQ(mid >> 16, 0xffu);
    EXPECT_NEAR(static_cast<int>((mid >> 8) & 0xff), 128, 2);
    EXPECT_EQ(Pixel(9, 0), 0xff0000u);
    SDL_FreeSurface(src);
}

}  // namespace

namespace {

// The plain per-pixel definition of a blit: nearest sample, alpha times the tint's alpha, colour
// times its colour, then source over destination.
Uint32 Div255(Uint32 v) {
    // Divides a product of two bytes by 255 without a division: 255 x 255 = 65025 gives (65025 + 1
    // + 254) >> 8 = 255, where a plain shift by 8 would give 254.
    return (v + 1 + (v >> 8)) >> 8;
}

void ReferenceBlit(SDL_Surface* dstSurf, SDL_Rect clip, SDL_Surface* src, SDL_Rect sr, SDL_Rect dr,
                   SDL_Color mod, bool flipX, bool flipY) {
    auto row = [](SDL_Surface* s, int y) {
        return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
    };
    // Source step per target pixel in 16.16 fixed point. Adding half a step samples at pixel
    // centres: 2 columns stretched to 4 step by 0.5, sample at 0.25, 0.75, 1.25 and 1.75, and so
    // read 0, 0, 1, 1.
    const std::int64_t stepX = (static_cast<std::int64_t>(sr.w) << 16) / dr.w;
    const std::int64_t stepY = (static_cast<std::int64_t>(sr.h) << 16) / dr.h;
    // Visits just the overlap of target rectangle and clip, while the sample is still counted from
    // dr, so clipping does not shift the picture.
    for (int y = std::max(dr.y, clip.y); y < std::min(dr.y + dr.h, clip.y + clip.h); ++y) {
        int sy = std::min(static_cast<int>(((y - dr.y) * stepY + stepY / 2) >> 16), sr.h - 1);
        if (flipY) sy = sr.h - 1 - sy;
        for (int x = std::max(dr.x, clip.x); x < std::min(dr.x + dr.w, clip.x + clip.w); ++x) {
            int sx = std::min(static_cast<int>(((x - dr.x) * stepX + stepX / 2) >> 16), sr.w - 1);
            if (flipX) sx = sr.w - 1 - sx;
            Uint32 p = row(src, sr.y + sy)[sr.x + sx];
            Uint32 a = Div255((p >> 24) * mod.a);
            Uint32 r = Div255(((p >> 16) & 0xff) * mod.r), g = Div255(((p >> 8) & 0xff) * mod.g),
                   b = Div255((p & 0xff) * mod.b);
            Uint32& d = row(dstSurf, y)[x];
            // Stretches alpha from 0..255 to a weight of 0..256, so that 255 becomes 256 and an
            // opaque pixel replaces the target exactly, with iw at 0.
            Uint32 w = a + (a >> 7), iw = 256 - w;
            Uint32 dr8 = (d >> 16) & 0xff, dg = (d >> 8) & 0xff, db = d & 0xff, da = d >> 24;
            Uint32 oa = std::min<Uint32>(a + ((da * iw) >> 8), 255);
            d = (oa << 24) | (((r * w + dr8 * iw) >> 8) << 16) | (((g * w + dg * iw) >> 8) << 8) |
                ((b * w + db * iw) >> 8);
        }
    }
}

// The fast paths (copied opaque runs, skipped clear margins, tables for fade and tint, scaled and
// flipped column maps, clipping) land exactly the pixels of the per-pixel definition.
TEST(SoftBlitPaths, MatchThePlainPerPixelBlend) {
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, 40, 30, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* got = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* want = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    std::vector<SDL_Point> spans(30), ink(30);
    for (int round = 0; round < 300; ++round) {
        // Rows: clear margins, an opaque middle with soft edges, now and then a clear row.
        auto* px = static_cast<Uint32*>(src->pixels);
        for (int y = 0; y < 30; ++y) {
            // Each pick is bounded by earlier ones, which gives a0 <= o0 <= o1 <= a1: the opaque
            // run lies inside the soft edges, and either part may be empty.
            int a0 = pick(0, 20), a1 = pick(a0, 40), o0 = pick(a0, a1), o1 = pick(o0, a1);
            bool clearRow = pick(0, 9) == 0;
            for (int x = 0; x < 40; ++x) {
                Uint32 a = 0;
                if (!clearRow && x >= a0 && x < a1) a = (x >= o0 && x < o1) ? 255 : pick(0, 255);
                // Clear pixels get random colour too, so a path that lets them through is noticed.
                px[y * 40 + x] = (a << 24) | (static_cast<Uint32>(pick(0, 0xffffff)));
            }
        }
        bool opaque = round % 10 == 0;
        // Has to come before the spans are computed, and makes the opaque flag passed below true
        // of every pixel.
        if (opaque)
            for (int i = 0; i < 40 * 30; ++i) px[i] |= 0xff000000u;
        sdl::FindOpaqueSpans(src, spans.data());
        sdl::FindInkSpans(src, ink.data());
        auto* g = static_cast<Uint32*>(got->pixels);
        // Doubling a 31-bit number and adding 1 lets the values reach 0xffffffff, so target alpha
        // varies as well.
        for (int i = 0; i < 64 * 64; ++i) g[i] = static_cast<Uint32>(pick(0, 0x7fffffff)) * 2 + 1;
        std::memcpy(want->pixels, got->pixels, 64 * 64 * 4);

        SDL_Rect sr{pick(0, 10), pick(0, 8), 0, 0};
        sr.w = pick(1, 40 - sr.x);
        sr.h = pick(1, 30 - sr.y);
        bool scaled = round % 2 == 1;
        SDL_Rect dr{pick(-10, 50), pick(-10, 50), scaled ? pick(1, 70) : sr.w, scaled ? pick(1, 70) : sr.h};
        SDL_Color mod{255, 255, 255, 255};
        // Fade and tint overlap by round number: round 10 has both, as 10 % 3 = 1 and 10 % 4 = 2.
        // The tint keeps the alpha already chosen.
        if (round % 3 == 1) mod.a = static_cast<Uint8>(pick(1, 254));
        if (round % 4 == 2) mod = {static_cast<Uint8>(pick(0, 255)), static_cast<Uint8>(pick(0, 255)),
                                   static_cast<Uint8>(pick(0, 255)), mod.a};
        bool flipX = pick(0, 3) == 0, flipY = pick(0, 3) == 0;
        SDL_Rect clip{pick(0, 20), pick(0, 20), pick(10, 64), pick(10, 64)};

        sdl::SoftTarget soft{nullptr, got, clip, false};
        sdl::SoftBlit(soft, src, sr,
                      {static_cast<float>(dr.x), static_cast<float>(dr.y), static_cast<float>(dr.w),
                       static_cast<float>(dr.h)},
                      mod, flipX, flipY, opaque, 0, {0, 0}, spans.data(), ink.data());
        // The clip can reach x = 20 + 64 = 84 on a target 64 wide. ReferenceBlit checks no surface
        // bounds of its own, so it gets the clip cut to the surface.
        SDL_Rect c{clip.x, clip.y, std::min(clip.w, 64 - clip.x), std::min(clip.h, 64 - clip.y)};
        ReferenceBlit(want, c, src, sr, dr, mod, flipX, flipY);
        int bad = 0;
        for (int i = 0; i < 64 * 64 && bad < 3; ++i) {
            Uint32 w = static_cast<Uint32*>(want->pixels)[i];
            if (g[i] != w) {
                ADD_FAILURE() << "round " << round << " pixel " << i % 64 << "," << i / 64 << " got " << std::hex
                              << g[i] << " want " << w;
                ++bad;
            }
        }
        if (bad) break;
    }
    SDL_FreeSurface(src);
    SDL_FreeSurface(got);
    SDL_FreeSurface(want);
}

}  // namespace

namespace {

// A layer drawn under a later opaque one may leave the covered columns undrawn: noting what the
// later one copies, then drawing both, gives the same picture as drawing both in full.
TEST(SoftBlitPaths, ColumnsCoveredByALaterLayerAreLeftAsTheyWouldEndUp) {
    std::mt19937 rng(11);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto make = [&](bool solid) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 30, 30, 32, SDL_PIXELFORMAT_ARGB8888);
        auto* px = static_cast<Uint32*>(s->pixels);
        for (int y = 0; y < 30; ++y) {
            int o0 = pick(0, 30), o1 = pick(o0, 30);
            for (int x = 0; x < 30; ++x) {
                Uint32 a = solid || (x >= o0 && x < o1) ? 255 : static_cast<Uint32>(pick(0, 255));
                px[y * 30 + x] = (a << 24) | static_cast<Uint32>(pick(0, 0xffffff));
            }
        }
        return s;
    };
    SDL_Surface* full = SDL_CreateRGBSurfaceWithFormat(0, 48, 48, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* skipped = SDL_CreateRGBSurfaceWithFormat(0, 48, 48, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int round = 0; round < 60; ++round) {
        SDL_Surface* under = make(false);
        SDL_Surface* over = make(round % 3 == 0);
        SDL_Surface* top = make(true);  // a second cover, beside or across the first
        std::vector<SDL_Point> underSpans(30), overSpans(30), underInk(30), overInk(30), topSpans(30);
        sdl::FindOpaqueSpans(top, topSpans.data());
        SDL_FRect td{static_cast<float>(pick(-5, 40)), static_cast<float>(pick(-5, 30)),
                     static_cast<float>(pick(2, 12)), 30};
        sdl::FindOpaqueSpans(under, underSpans.data());
        sdl::FindOpaqueSpans(over, overSpans.data());
        sdl::FindInkSpans(under, underInk.data());
        sdl::FindInkSpans(over, overInk.data());
        SDL_FRect ud{static_cast<float>(pick(-5, 30)), static_cast<float>(pick(-5, 30)), 30, 30};
        SDL_FRect od{static_cast<float>(pick(-5, 30)), static_cast<float>(pick(-5, 30)), 30, 30};
        if (round % 2) od.w = static_cast<float>(pick(5, 50)), od.h = static_cast<float>(pick(5, 50));
        bool flip = pick(0, 1) == 1;
        SDL_Color fade{255, 255, 255, static_cast<Uint8>(round % 5 == 0 ? 200 : 255)};
        SDL_FillRect(full, nullptr, 0xff203040u);
        SDL_FillRect(skipped, nullptr, 0xff203040u);
        SDL_Rect all{0, 0, 48, 48};

        sdl::SoftTarget a{nullptr, full, all, false};
        sdl::SoftBlit(a, under, {0, 0, 30, 30}, ud, {255, 255, 255, 255}, false, false, false, 0, {0, 0},
                      underSpans.data(), underInk.data());
        sdl::SoftBlit(a, over, {0, 0, 30, 30}, od, fade, flip, false, round % 3 == 0, 0, {0, 0},
                      overSpans.data(), overInk.data());
        sdl::SoftBlit(a, top, {0, 0, 30, 30}, td, {255, 255, 255, 255}, false, false, true);

        // One span per target row, start and excluded end, empty at first.
        std::vector<SDL_Point> cover(48, SDL_Point{0, 0});
        sdl::SoftTarget rec{nullptr, skipped, all, false};
        rec.cover = cover.data();
        // Covers are noted from the top layer down, before the lowest layer is drawn.
        sdl::SoftBlit(rec, top, {0, 0, 30, 30}, td, {255, 255, 255, 255}, false, false, true);
        sdl::SoftBlit(rec, over, {0, 0, 30, 30}, od, fade, flip, false, round % 3 == 0, 0, {0, 0},
                      overSpans.data(), overInk.data());
        sdl::SoftTarget b{nullptr, skipped, all, false};
        b.hidden = cover.data();
        sdl::SoftBlit(b, under, {0, 0, 30, 30}, ud, {255, 255, 255, 255}, false, false, false, 0, {0, 0},
                      underSpans.data(), underInk.data());
        // Skipping holds for the lowest layer only: the layers above have to be drawn in full,
        // since they fill the columns it left out.
        b.hidden = nullptr;
        sdl::SoftBlit(b, over, {0, 0, 30, 30}, od, fade, flip, false, round % 3 == 0, 0, {0, 0},
                      overSpans.data(), overInk.data());
        sdl::SoftBlit(b, top, {0, 0, 30, 30}, td, {255, 255, 255, 255}, false, false, true);

        EXPECT_EQ(std::memcmp(full->pixels, skipped->pixels, 48 * 48 * 4), 0) << round;
        // In the other rounds the middle layer has alpha 200 and hides nothing, and the top one
        // can miss the target, for example at x = -5 with width 2.
        if (fade.a == 255) {
            long covered = 0;
            for (const auto& c : cover) covered += c.y - c.x;
            EXPECT_GT(covered, 0) << round;  // something was skipped
        }
        SDL_FreeSurface(under);
        SDL_FreeSurface(over);
        SDL_FreeSurface(top);
    }
    SDL_FreeSurface(full);
    SDL_FreeSurface(skipped);
}

}  // namespace
