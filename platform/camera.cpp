/*
 * Converts points between window pixels, the fixed canvas and world units, and gives static access
 * to the current engine's screen settings. Screen and world meet through the canvas, so the
 * letterbox and the camera are each handled in one pair of functions. The static accessors look
 * the engine up on every call; without one, getters return defaults and setters do nothing.
 */
#include "platform/camera.h"

#include <algorithm>

#include "platform/engine.h"

namespace platform {

float ScreenState::scale() const {
    // Keeps the division in ScreenToCanvas away from zero when the window has no area.
    if (width <= 0 || height <= 0) return 1;
    // The smaller ratio wins so the whole canvas fits: a 1440 x 1280 window gives min(2, 1) = 1,
    // and offset() then leaves bars of 360 pixels left and right.
    return std::min(static_cast<float>(width) / kCanvasWidth, static_cast<float>(height) / kCanvasHeight);
}

Vec2 ScreenState::offset() const {
    float s = scale();
    return {(static_cast<float>(width) - kCanvasWidth * s) / 2,
            (static_cast<float>(height) - kCanvasHeight * s) / 2};
}

Vec2 ScreenToCanvas(const ScreenState& s, Vec2 screen) {
    return (screen - s.offset()) / s.scale();
}
Vec2 CanvasToScreen(const ScreenState& s, Vec2 canvas) {
    return canvas * s.scale() + s.offset();
}

Vec2 CanvasToWorld(Vec2 canvas, Vec2 camera) {
    // y turns over here: canvas (720, 0) with the camera at the origin is world (3.6, 6.4).
    return {(canvas.x - kCanvasWidth / 2) / kPixelsPerUnit + camera.x,
            (kCanvasHeight / 2 - canvas.y) / kPixelsPerUnit + camera.y};
}

Vec2 WorldToCanvas(Vec2 world, Vec2 camera) {
    return {(world.x - camera.x) * kPixelsPerUnit + kCanvasWidth / 2,
            kCanvasHeight / 2 - (world.y - camera.y) * kPixelsPerUnit};
}

Vec2 ScreenToWorld(const ScreenState& s, Vec2 screen, Vec2 camera) {
    return CanvasToWorld(ScreenToCanvas(s, screen), camera);
}
Vec2 WorldToScreen(const ScreenState& s, Vec2 world, Vec2 camera) {
    return CanvasToScreen(s, WorldToCanvas(world, camera));
}

int Screen::width() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->screen().width : static_cast<int>(kCanvasWidth);
}
int Screen::height() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->screen().height : static_cast<int>(kCanvasHeight);
}
void Screen::SetResolution(int w, int h) {
    if (Engine* e = Engine::CurrentOrNull()) {
        // width and height stay as they are, so the point conversions still follow the window.
        e->screen().renderWidth = w;
        e->screen().renderHeight = h;
    }
}
int Screen::targetFrameRate() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->screen().targetFrameRate : 60;
}
void Screen::SetTargetFrameRate(int fps) {
    if (Engine* e = Engine::CurrentOrNull()) e->screen().targetFrameRate = fps;
}
float Screen::textScale() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->screen().textScale : 1;
}
void Screen::SetTextScale(float scale) {
    if (Engine* e = Engine::CurrentOrNull()) e->screen().textScale = scale;
}
bool Screen::reducedMotion() {
    Engine* e = Engine::CurrentOrNull();
    return e && e->screen().reducedMotion;
}
void Screen::SetReducedMotion(bool on) {
    if (Engine* e = Engine::CurrentOrNull()) e->screen().reducedMotion = on;
}

}  // namespace platform
