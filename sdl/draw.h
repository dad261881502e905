#pragma once

#include <SDL.h>

#include "sdl/soft_blit.h"

namespace sdl {

enum class Fill { None, Horizontal, Vertical, Radial };

// One textured or plain rectangle in output pixels.
struct Quad {
    SDL_FRect dst{};     // unrotated rect
    SDL_FPoint pivot{};  // rotation centre, relative to dst's top-left
    float angle = 0;     // degrees, clockwise on screen
    SDL_Color color{255, 255, 255, 255};
    bool flipX = false;
    bool flipY = false;
    Fill fill = Fill::None;
    float amount = 1;              // 0..1
    int origin = 0;                // horizontal: 0 left, 1 right; vertical: 0 bottom, 1 top;
                                   // radial: 0 top, 1 right, 2 bottom, 3 left
    bool clockwise = true;         // radial sweep direction
    bool opaque = false;           // the texture has no transparent pixel: copy without blending
    SDL_Rect content{0, 0, 0, 0};  // texture part with ink (w 0: all of it); the rest is skipped
    OpaqueSpans spans = nullptr;   // per texture row, its opaque run (copied, not blended)
    InkSpans ink = nullptr;        // per texture row, its inked columns (the rest is skipped)
    // With pixels that hold only part of the texture (its ink; the margins are clear): the
    // texture's whole size, and where in it the pixels lie. Size 0: the pixels are all of it.
    SDL_Point size{0, 0};
    SDL_Point at{0, 0};
};

// Draws the texture (or a plain rect when null) stretched over the quad, tinted by its colour.
// With a soft target and the texture's pixels, draws straight into the target surface instead.
void DrawQuad(SDL_Renderer* r, SDL_Texture* tex, const Quad& q, SoftTarget* soft = nullptr,
              SDL_Surface* pixels = nullptr);

// The polygon of a radial fill as a triangle fan around the rect's centre, in rect-relative
// units 0..1 (x right, y down). Returns the number of points written (centre first), at most 8.
int RadialFan(float amount, int origin, bool clockwise, SDL_FPoint out[8]);

}  // namespace sdl
