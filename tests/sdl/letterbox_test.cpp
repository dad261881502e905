#include "sdl/letterbox.h"

#include <gtest/gtest.h>

#include "sdl/frame_limiter.h"

namespace {

struct LetterboxCase {
    int out_w, out_h;
    int x, y, w, h;
};

class LetterboxTable : public ::testing::TestWithParam<LetterboxCase> {};

TEST_P(LetterboxTable, FitsAndCentres) {
    const auto& c = GetParam();
    sdl::Viewport vp = sdl::Letterbox(c.out_w, c.out_h);
    EXPECT_EQ(vp.x, c.x);
    EXPECT_EQ(vp.y, c.y);
    EXPECT_EQ(vp.w, c.w);
    EXPECT_EQ(vp.h, c.h);
    // The viewport never spills out of the output and keeps 9:16 to within a pixel.
    EXPECT_LE(vp.x + vp.w, c.out_w);
    EXPECT_LE(vp.y + vp.h, c.out_h);
    EXPECT_NEAR(static_cast<double>(vp.w) / vp.h, 720.0 / 1280.0, 1.0 / vp.h + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LetterboxTable,
    ::testing::Values(LetterboxCase{405, 720, 0, 0, 405, 720},     // exact, default window
                      LetterboxCase{720, 1280, 0, 0, 720, 1280},   // the canvas itself
                      LetterboxCase{810, 1440, 0, 0, 810, 1440},   // high-DPI drawable
                      LetterboxCase{1280, 720, 437, 0, 405, 720},  // landscape: side bars
                      LetterboxCase{405, 1000, 0, 140, 405, 720},  // tall: bars top and bottom
                      LetterboxCase{406, 720, 0, 0, 405, 720},     // one pixel too wide
                      LetterboxCase{1, 1, 0, 0, 0, 1}));           // degenerate but valid

TEST(Letterbox, EmptyOutputGivesEmptyViewport) {
    for (auto [w, h] : {std::pair{0, 720}, std::pair{405, 0}, std::pair{-5, -5}}) {
        sdl::Viewport vp = sdl::Letterbox(w, h);
        EXPECT_EQ(vp.w, 0);
        EXPECT_EQ(vp.h, 0);
        EXPECT_FALSE(sdl::ToCanvas(vp, 10, 10).inside);
    }
}

TEST(Letterbox, CanvasMappingRoundTripsAndRejectsBars) {
    sdl::Viewport vp = sdl::Letterbox(1280, 720);  // side bars of 437 px
    auto centre = sdl::ToCanvas(vp, 640, 360);
    EXPECT_TRUE(centre.inside);
    EXPECT_NEAR(centre.x, 360, 1.0);
    EXPECT_NEAR(centre.y, 640, 1.0);
    auto corner = sdl::ToCanvas(vp, 437, 0);
    EXPECT_TRUE(corner.inside);
    EXPECT_NEAR(corner.x, 0, 1e-3);
    EXPECT_NEAR(corner.y, 0, 1e-3);
    EXPECT_FALSE(sdl::ToCanvas(vp, 436, 100).inside);  // on the left bar
    EXPECT_FALSE(sdl::ToCanvas(vp, 437 + 405, 100).inside);
    // High-DPI: a mouse event in window points maps to drawable pixels first.
    EXPECT_FLOAT_EQ(sdl::WindowToOutput(200, 405, 810), 400);
}

TEST(FrameLimiter, HoldsTheRateAndDoesNotChaseAStall) {
    sdl::FrameLimiter lim(60);
    const std::int64_t period = 1'000'000'000LL / 60;
    std::int64_t now = 0;
    lim.Pace(now);
    now += 5'000'000;  // a 5 ms frame: sleep the rest of the period
    EXPECT_EQ(lim.Pace(now), 2 * period - now);
    now = 10 * period;  // a long stall: start afresh instead of running frames back to back
    EXPECT_EQ(lim.Pace(now), period);
    lim.SetRate(30);
    EXPECT_EQ(lim.rate(), 30);
    EXPECT_EQ(lim.Pace(now), 1'000'000'000LL / 30);
}

}  // namespace
