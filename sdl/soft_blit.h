#pragma once

#include <SDL.h>

namespace sdl {

// Drawing straight into an ARGB8888 surface, for offscreen frames on the CPU. SDL's software
// renderer takes a slow generic path for anything scaled or faded; these loops do the common
// cases (copy, blend, fade, tint, nearest scaling, rotation) directly.
struct SoftTarget {
    SDL_Renderer* renderer = nullptr;  // the software renderer on the same surface
    SDL_Surface* surface = nullptr;
    SDL_Rect clip{0, 0, 0, 0};
    bool sdlPending = false;  // SDL has queued drawing not yet on the surface
    // Per surface row, the columns [x, y) a later opaque draw will cover: left undrawn.
    const SDL_Point* hidden = nullptr;
    // When set, blits draw nothing and instead add the columns they would copy opaque to each
    // row's entry here (one run per row; of two apart, the wider).
    SDL_Point* cover = nullptr;

    // Lets SDL's queued drawing land first, so the order of draws holds.
    void Sync() {
        if (sdlPending && renderer) SDL_RenderFlush(renderer);
        sdlPending = false;
    }
};

// Per source row, the columns [x, y) that are fully opaque (copied without blending); x == y
// for none.
using OpaqueSpans = const SDL_Point*;
// Per source row, the columns [x, y) outside which every pixel is fully transparent.
using InkSpans = const SDL_Point*;

// Draws src's srcRect over dst (output pixels), tinted by mod, rotated by angle degrees
// (clockwise) about pivot (relative to dst's top-left). opaque: src has no transparent pixel.
void SoftBlit(SoftTarget& t, SDL_Surface* src, SDL_Rect srcRect, SDL_FRect dst, SDL_Color mod, bool flipX,
              bool flipY, bool opaque, float angle = 0, SDL_FPoint pivot = {0, 0},
              OpaqueSpans spans = nullptr, InkSpans ink = nullptr);

// The opaque span of each row of an ARGB8888 surface (its longest run of alpha 255).
void FindOpaqueSpans(SDL_Surface* s, SDL_Point* out);

// The span of each row between its first and last pixel with any alpha (x == y when clear).
void FindInkSpans(SDL_Surface* s, SDL_Point* out);

// A plain rectangle, blended.
void SoftFill(SoftTarget& t, SDL_FRect dst, SDL_Color c);

}  // namespace sdl
