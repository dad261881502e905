// The window on SDL's dummy video driver: what it shows before the first frame, the CPU
// compositor on the window's own pixels across a resize, and how frames are paced.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/components.h"
#include "platform/headless.h"
#include "platform/scene.h"
#include "sdl/front_end.h"
#include "sdl/video.h"

namespace {

const char* kScene = R"({
  "nodes": [
    { "name": "Main Camera", "components": { "Camera": { "background": "#FF9A6B" } } },
    { "name": "Canvas", "components": { "Canvas": {} },
      "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0] },
      "children": [
        { "name": "corner", "rect": { "anchor": [1, 1], "pivot": [1, 1], "size": [200, 200] },
          "components": { "Image": { "color": "#2040C0" } } },
        { "name": "label", "rect": { "anchor": [0.5, 0.5], "size": [600, 100] },
          "components": { "Text": { "text": "Level 7", "fontSize": 60, "color": "#FFFFFF" } } }
      ] }
  ]
})";

class WindowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        driver_.engine().scenes().LoadSceneFromJson(nlohmann::json::parse(kScene), "small");
        front_ = std::make_unique<sdl::FrontEnd>(driver_.engine(), sdl::FrontEnd::Options{});
        std::string err = front_->Open();
        ASSERT_EQ(err, "");
    }
    void TearDown() override {
        front_.reset();
        unsetenv("SDL_VIDEODRIVER");
    }
    // The window's pixels, RGB.
    Uint32 Pixel(int x, int y) const {
        SDL_Surface* s = front_->window()->surface();
        return static_cast<const Uint32*>(s->pixels)[y * s->pitch / 4 + x] & 0xffffffu;
    }
    void RunOneFrame() {
        front_->Run([this](platform::Engine&) { front_->RequestQuit(); });
    }
    platform::HeadlessDriver driver_;
    std::unique_ptr<sdl::FrontEnd> front_;
};

TEST_F(WindowFixture, ShowsTheSceneColourBeforeTheFirstFrame) {
    ASSERT_NE(front_->window()->surface(), nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(front_->window()->window()) & SDL_WINDOW_SHOWN);
    // No frame has run: the whole window is the camera's background already.
    for (auto [x, y] : {std::pair{0, 0}, {404, 719}, {200, 360}}) EXPECT_EQ(Pixel(x, y), 0xFF9A6Bu) << x << "," << y;
}

TEST_F(WindowFixture, DrawsStraightIntoTheWindowAcrossAResize) {
    ASSERT_TRUE(front_->renderer()->direct());
    RunOneFrame();
    // 405x720 shows the canvas at 0.5625: the 200-pixel corner is 112 pixels wide.
    EXPECT_EQ(Pixel(404, 0), 0x2040C0u);
    EXPECT_EQ(Pixel(404 - 115, 0), 0xFF9A6Bu);
    std::set<Uint32> label;
    for (int x = 100; x < 305; ++x) label.insert(Pixel(x, 360));
    EXPECT_GT(label.size(), 2u) << "the label's glyphs are drawn";

    SDL_SetWindowSize(front_->window()->window(), 720, 1280);
    RunOneFrame();  // the resize arrives as an event, the frame draws on the new surface
    ASSERT_EQ(front_->window()->surface()->w, 720);
    EXPECT_EQ(driver_.engine().screen().width, 720);
    EXPECT_EQ(Pixel(719, 199), 0x2040C0u);
    EXPECT_EQ(Pixel(719, 201), 0xFF9A6Bu);
    EXPECT_EQ(Pixel(719 - 201, 0), 0xFF9A6Bu);
}

TEST(SoftwareGl, NamedFromTheRendererString) {
    for (const char* cpu : {"llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Mesa X11 swrast",
                            "Software Rasterizer", "Google SwiftShader"})
        EXPECT_TRUE(sdl::IsSoftwareGl(cpu)) << cpu;
    for (const char* gpu : {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "AMD Radeon RX 6600 (radeonsi)",
                            "NVIDIA GeForce GTX 1070/PCIe/SSE2", ""})
        EXPECT_FALSE(sdl::IsSoftwareGl(gpu)) << gpu;
}

TEST(VsyncWatch, TrustsVsyncOnlyWhileItHoldsTheRate) {
    const std::int64_t period = 16'666'667;
    struct Case {
        const char* what;
        std::int64_t interval;  // most frames
        int shortEvery;         // every n-th frame comes at a quarter of the period (0: none)
        bool holds;
    };
    for (const Case& c : {Case{"a 60 Hz display", period, 0, true},
                          Case{"slow frames missing a refresh", 2 * period, 0, true},
                          Case{"a catch-up frame now and then", period, 10, true},
                          Case{"a driver that does not wait", period / 10, 0, false},
                          Case{"a 120 Hz display", period / 2, 0, false},
                          Case{"every other frame early", period, 2, false}}) {
        sdl::VsyncWatch watch(period);
        bool held = true;
        for (int i = 1; i <= 600 && held; ++i)
            held = watch.Holds(c.shortEvery && i % c.shortEvery == 0 ? period / 4 : c.interval);
        EXPECT_EQ(held, c.holds) << c.what;
    }
}

}  // namespace
