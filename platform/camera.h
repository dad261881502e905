#pragma once

#include "platform/vec2.h"

namespace platform {

// Reference canvas and camera: 1 world unit = 100 reference pixels; the camera shows
// 7.2 x 12.8 units centred on its position; the 720 x 1280 canvas is scaled into the window
// keeping its aspect (bars on the longer side).
inline constexpr float kCanvasWidth = 720;
inline constexpr float kCanvasHeight = 1280;
inline constexpr float kPixelsPerUnit = 100;
inline constexpr float kViewWidth = kCanvasWidth / kPixelsPerUnit;    // 7.2
inline constexpr float kViewHeight = kCanvasHeight / kPixelsPerUnit;  // 12.8

// Window size and the letterbox that maps it onto the canvas.
struct ScreenState {
    int width = 720;  // window pixels
    int height = 1280;
    int renderWidth = 720;  // SetResolution: the resolution the front end renders at
    int renderHeight = 1280;
    int targetFrameRate = 60;
    float textScale = 1;         // the player's text-size step: labels are drawn this much larger
    bool reducedMotion = false;  // the player asked for no shake, no flashes, fewer particles

    float scale() const;  // window pixels per canvas pixel
    Vec2 offset() const;  // window pixel of the canvas' top-left corner
};

// Canvas points are reference pixels with the origin top-left and y down (as window pixels).
Vec2 ScreenToCanvas(const ScreenState& s, Vec2 screen);
Vec2 CanvasToScreen(const ScreenState& s, Vec2 canvas);
// World points have y up; camera is the camera centre in world units.
Vec2 CanvasToWorld(Vec2 canvas, Vec2 camera = {});
Vec2 WorldToCanvas(Vec2 world, Vec2 camera = {});
Vec2 ScreenToWorld(const ScreenState& s, Vec2 screen, Vec2 camera = {});
Vec2 WorldToScreen(const ScreenState& s, Vec2 world, Vec2 camera = {});

// The running engine's screen, for game code.
struct Screen {
    static int width();
    static int height();
    // Sets the render resolution (the window keeps its size; the front end scales).
    static void SetResolution(int width, int height);
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);
    static float textScale();
    static void SetTextScale(float scale);
    static bool reducedMotion();
    static void SetReducedMotion(bool on);
};

}  // namespace platform
