/*
 * Computes the centred viewport and its scale from integer aspect ratios, then uses the same
 * offset and scale to turn output positions back into canvas ones.
 */
#include "sdl/letterbox.h"

#include <cmath>

namespace sdl {

Viewport Letterbox(int out_w, int out_h, int canvas_w, int canvas_h) {
    Viewport vp;
    // A size of zero or less returns the default viewport, whose scale of 0 makes ToCanvas report
    // a point outside.
    if (out_w <= 0 || out_h <= 0 || canvas_w <= 0 || canvas_h <= 0) return vp;
    // Compare aspect ratios in integers so an exact 9:16 window gets no one-pixel bar.
    long long lhs = static_cast<long long>(out_w) * canvas_h;
    long long rhs = static_cast<long long>(out_h) * canvas_w;
    if (lhs > rhs) {
        // Wider than the canvas: bars left and right.
        vp.h = out_h;
        // For 1920x1080 and a 720x1280 canvas: 1080 * 720 / 1280 = 607, cut from 607.5, and x
        // becomes (1920 - 607) / 2 = 656.
        vp.w = static_cast<int>(static_cast<long long>(out_h) * canvas_w / canvas_h);
        vp.scale = static_cast<float>(out_h) / static_cast<float>(canvas_h);
    } else {
        vp.w = out_w;
        vp.h = static_cast<int>(static_cast<long long>(out_w) * canvas_h / canvas_w);
        vp.scale = static_cast<float>(out_w) / static_cast<float>(canvas_w);
    }
    vp.x = (out_w - vp.w) / 2;
    vp.y = (out_h - vp.h) / 2;
    return vp;
}

CanvasPoint ToCanvas(const Viewport& vp, float out_x, float out_y) {
    CanvasPoint p;
    if (vp.scale <= 0) return p;
    p.x = (out_x - static_cast<float>(vp.x)) / vp.scale;
    p.y = (out_y - static_cast<float>(vp.y)) / vp.scale;
    p.inside = out_x >= static_cast<float>(vp.x) && out_x < static_cast<float>(vp.x + vp.w) &&
               out_y >= static_cast<float>(vp.y) && out_y < static_cast<float>(vp.y + vp.h);
    return p;
}

}  // namespace sdl
