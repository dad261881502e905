#pragma once

// Fitting the 9:16 canvas into a window of any shape, and mapping window pixels back onto it.
// Pure maths, no SDL, so it is easy to test.

namespace sdl {

// Reference size of the interface canvas in pixels.
inline constexpr int kCanvasWidth = 720;
inline constexpr int kCanvasHeight = 1280;

struct Viewport {
    int x = 0;  // left edge in output pixels
    int y = 0;  // top edge in output pixels
    int w = 0;
    int h = 0;
    float scale = 0;  // output pixels per canvas pixel
};

// Largest rectangle of the canvas' aspect that fits in out_w x out_h, centred; the rest is bars.
Viewport Letterbox(int out_w, int out_h, int canvas_w = kCanvasWidth, int canvas_h = kCanvasHeight);

struct CanvasPoint {
    float x = 0;
    float y = 0;
    bool inside = false;  // false on the bars
};

// Output pixel -> canvas pixel (top-left origin, y down).
CanvasPoint ToCanvas(const Viewport& vp, float out_x, float out_y);

// Window coordinates (what mouse events report) -> output pixels, for high-DPI windows whose
// drawable is larger than the window.
inline float WindowToOutput(float v, int window_size, int output_size) {
    return window_size > 0 ? v * static_cast<float>(output_size) / static_cast<float>(window_size) : v;
}

}  // namespace sdl
