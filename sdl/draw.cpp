/*
 * Draws one quad, either through SDL's renderer or straight into a soft target's pixels. A partial
 * radial fill becomes a triangle fan, while a partial straight fill trims the destination and
 * source rects together. What remains is drawn as a plain rect, a blit from pixels or a texture
 * copy. When a soft target is present, each SDL draw is preceded by Sync and followed by setting
 * sdlPending, and a new SDL path has to do the same.
 */
#include "sdl/draw.h"

#include <algorithm>
#include <cmath>

namespace sdl {

namespace {

constexpr float kPi = 3.14159265358979f;

// Where a ray from the centre of the unit square at angle a (0 up, clockwise) meets its edge.
SDL_FPoint EdgePoint(float a) {
    float dx = std::sin(a);
    float dy = -std::cos(a);
    // Stretches the direction until its larger part reaches half the square's side. At 45 degrees
    // both parts are 0.707, so t is 0.707 and the point is the corner (1, 0). The larger part is
    // never below about 0.707, so there is no division by zero.
    float t = 0.5f / std::max(std::fabs(dx), std::fabs(dy));
    return {0.5f + dx * t, 0.5f + dy * t};
}

// As y points down, a positive angle turns clockwise on screen. The sine and cosine are passed in
// so that one pair serves all points of a shape.
SDL_FPoint Rotate(SDL_FPoint p, SDL_FPoint c, float s, float co) {
    float x = p.x - c.x, y = p.y - c.y;
    return {c.x + x * co - y * s, c.y + x * s + y * co};
}

}  // namespace

// Writes the centre, the start point, the corners passed and the end point: at most 1 + 1 + 4 + 1
// = 7. A clockwise quarter from the top gives (0.5, 0.5), (0.5, 0), (1, 0) and (1, 0.5). An amount
// of 0 or less writes nothing.
int RadialFan(float amount, int origin, bool clockwise, SDL_FPoint out[8]) {
    amount = std::clamp(amount, 0.0f, 1.0f);
    if (amount <= 0) return 0;
    float start = static_cast<float>(origin & 3) * kPi / 2;
    float sweep = amount * 2 * kPi * (clockwise ? 1.0f : -1.0f);
    int n = 0;
    out[n++] = {0.5f, 0.5f};
    out[n++] = EdgePoint(start);
    // Corners sit at 45 + k*90 degrees: add those the sweep passes, in sweep order.
    const float quarter = kPi / 2;
    for (int step = 0; step < 4; ++step) {
        float corner;
        if (clockwise) {
            // Floor plus one finds the first corner strictly after the start: from 0 degrees it is
            // 45, from 90 it is 135.
            corner =
                kPi / 4 + (std::floor((start - kPi / 4) / quarter) + 1 + static_cast<float>(step)) * quarter;
            // A corner at or past the end of the sweep is left out, as the end point is added
            // after the loop.
            if (corner - start >= std::fabs(sweep)) break;
        } else {
            // The mirror image for the other direction: from 0 degrees the first corner is -45.
            corner =
                kPi / 4 + (std::ceil((start - kPi / 4) / quarter) - 1 - static_cast<float>(step)) * quarter;
            if (start - corner >= std::fabs(sweep)) break;
        }
        out[n++] = EdgePoint(corner);
    }
    out[n++] = EdgePoint(start + sweep);
    return n;
}

void DrawQuad(SDL_Renderer* r, SDL_Texture* tex, const Quad& q, SoftTarget* soft, SDL_Surface* pixels) {
    if (q.color.a == 0 || q.dst.w == 0 || q.dst.h == 0) return;
    float amount = std::clamp(q.amount, 0.0f, 1.0f);
    // The amount counts only when a fill is set; with Fill::None even an amount of 0 draws the
    // whole quad.
    if (q.fill != Fill::None && amount <= 0) return;
    // From here on, non-null pixels imply a soft target, which the blit at the end relies on when
    // it dereferences soft.
    if (!soft) pixels = nullptr;

    int tw = 0, th = 0;
    // tw and th are the whole texture's size even when the pixels hold just a part of it, so src
    // stays in texture coordinates until the blit.
    if (pixels) {
        tw = q.size.x > 0 ? q.size.x : pixels->w;
        th = q.size.y > 0 ? q.size.y : pixels->h;
    } else if (tex) {
        SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
    }

    // A full radial fill falls through and is drawn as an ordinary rect.
    if (q.fill == Fill::Radial && amount < 1) {
        SDL_FPoint fan[8];
        int n = RadialFan(amount, q.origin, q.clockwise, fan);
        if (n < 3) return;
        float a = q.angle * kPi / 180;
        float s = std::sin(a), co = std::cos(a);
        SDL_FPoint c{q.dst.x + q.pivot.x, q.dst.y + q.pivot.y};
        SDL_Vertex v[8];
        for (int i = 0; i < n; ++i) {
            SDL_FPoint p{q.dst.x + fan[i].x * q.dst.w, q.dst.y + fan[i].y * q.dst.h};
            v[i].position = Rotate(p, c, s, co);
            v[i].color = q.color;
            // Flipping mirrors the picture inside the wedge, while the wedge itself keeps its
            // place and direction.
            float u = q.flipX ? 1 - fan[i].x : fan[i].x;
            float w = q.flipY ? 1 - fan[i].y : fan[i].y;
            v[i].tex_coord = {u, w};
        }
        int idx[18];
        int m = 0;
        // Each triangle joins the centre to two neighbouring points, so n points make n - 2
        // triangles: at most 5, or 15 indices.
        for (int i = 1; i + 1 < n; ++i) {
            idx[m++] = 0;
            idx[m++] = i;
            idx[m++] = i + 1;
        }
        if (soft) soft->Sync();
        SDL_RenderGeometry(r, tex, v, n, idx, m);
        if (soft) soft->sdlPending = true;
        return;
    }

    SDL_FRect dst = q.dst;
    SDL_Rect src{0, 0, tw, th};
    SDL_FPoint pivot = q.pivot;
    if (q.fill == Fill::Horizontal && amount < 1) {
        float keep = dst.w * amount;
        // The source is cut in whole pixels but the destination is not: a quarter of a 50-pixel
        // texture keeps 13, while a quad 50 wide keeps 12.5.
        int srcKeep = static_cast<int>(std::lround(tw * amount));
        bool fromRight = (q.origin == 1) != q.flipX;
        if (fromRight) {
            // The pivot is relative to dst's corner, so it moves back by as much as the corner
            // moves on, and the centre of rotation stays put on screen.
            pivot.x -= dst.w - keep;
            dst.x += dst.w - keep;
            src.x = tw - srcKeep;
        }
        dst.w = keep;
        src.w = srcKeep;
    } else if (q.fill == Fill::Vertical && amount < 1) {
        float keep = dst.h * amount;
        int srcKeep = static_cast<int>(std::lround(th * amount));
        bool fromTop = (q.origin == 1) != q.flipY;
        // Origin 0 is the bottom: an unflipped quad 80 high at a quarter keeps 20 and starts 60
        // lower.
        if (!fromTop) {
            pivot.y -= dst.h - keep;
            dst.y += dst.h - keep;
            src.y = th - srcKeep;
        }
        dst.h = keep;
        src.h = srcKeep;
    }
    if (dst.w <= 0 || dst.h <= 0) return;

    if (!tex && !pixels) {
        // Only an unturned rect can be filled directly; a turned one goes to SDL as two triangles.
        if (soft && q.angle == 0) {
            SoftFill(*soft, dst, q.color);
            return;
        }
        if (soft) soft->Sync();
        SDL_SetRenderDrawColor(r, q.color.r, q.color.g, q.color.b, q.color.a);
        if (q.angle == 0) {
            SDL_RenderFillRectF(r, &dst);
            if (soft) soft->sdlPending = true;
            return;
        }
        float a = q.angle * kPi / 180;
        float s = std::sin(a), co = std::cos(a);
        SDL_FPoint c{dst.x + pivot.x, dst.y + pivot.y};
        SDL_FPoint corners[4] = {
            {dst.x, dst.y}, {dst.x + dst.w, dst.y}, {dst.x + dst.w, dst.y + dst.h}, {dst.x, dst.y + dst.h}};
        SDL_Vertex v[4];
        for (int i = 0; i < 4; ++i) {
            v[i].position = Rotate(corners[i], c, s, co);
            v[i].color = q.color;
            v[i].tex_coord = {0, 0};
        }
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(r, nullptr, v, 4, idx, 6);
        if (soft) soft->sdlPending = true;
        return;
    }
    // A thin fill can round to no source pixels: 0.04 of a 10-pixel texture keeps 0.
    if (src.w <= 0 || src.h <= 0) return;
    if (q.angle == 0 && q.fill == Fill::None && std::fabs(dst.w - static_cast<float>(tw)) < 1.0f &&
        std::fabs(dst.h - static_cast<float>(th)) < 1.0f) {
        // A raster made for this size: land it on whole pixels so it is copied, not resampled.
        dst = {std::round(dst.x), std::round(dst.y), static_cast<float>(tw), static_cast<float>(th)};
    }
    if (pixels) {
        // Only what the pixels hold is drawn; unturned, only the ink too (the margins are clear).
        SDL_Rect keep{q.at.x, q.at.y, pixels->w, pixels->h};  // texture pixels, as src
        // An empty intersection is caught below, where x1 <= x0 or y1 <= y0 ends the draw.
        if (q.angle == 0 && q.content.w > 0 && q.content.h > 0) SDL_IntersectRect(&keep, &q.content, &keep);
        int x0 = std::max(src.x, keep.x), y0 = std::max(src.y, keep.y);
        int x1 = std::min(src.x + src.w, keep.x + keep.w), y1 = std::min(src.y + src.h, keep.y + keep.h);
        if (x1 <= x0 || y1 <= y0) return;
        // Take a source 100 wide drawn 200 wide, with columns 10 to 70 kept. The scale kx is 2, so
        // the rect moves right by 20 and becomes 120 wide. Flipped, the 30 columns cut from the
        // right come first, so it moves by 60.
        if (x0 != src.x || y0 != src.y || x1 != src.x + src.w || y1 != src.y + src.h) {
            // Crop the source and the rect with it; a turned one keeps turning about the same point.
            float kx = dst.w / static_cast<float>(src.w), ky = dst.h / static_cast<float>(src.h);
            // In the destination the flipped source runs backwards.
            float ox = q.flipX ? static_cast<float>(src.x + src.w - x1) : static_cast<float>(x0 - src.x);
            float oy = q.flipY ? static_cast<float>(src.y + src.h - y1) : static_cast<float>(y0 - src.y);
            pivot = {pivot.x - ox * kx, pivot.y - oy * ky};
            dst = {dst.x + ox * kx, dst.y + oy * ky, static_cast<float>(x1 - x0) * kx,
                   static_cast<float>(y1 - y0) * ky};
            src = {x0, y0, x1 - x0, y1 - y0};
        }
        src.x -= q.at.x;  // into the pixels' own coordinates
        src.y -= q.at.y;
        SoftBlit(*soft, pixels, src, dst, q.color, q.flipX, q.flipY, q.opaque, q.angle, pivot, q.spans,
                 q.ink);
        return;
    }
    if (!tex) return;
    if (soft) soft->Sync();
    // Even an opaque texture must blend once the quad is faded. Blend mode, tint and alpha stay on
    // the texture between draws, so all three are set each time or the previous quad's would carry
    // over.
    SDL_SetTextureBlendMode(tex, q.opaque && q.color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(tex, q.color.r, q.color.g, q.color.b);
    SDL_SetTextureAlphaMod(tex, q.color.a);
    int flip = (q.flipX ? SDL_FLIP_HORIZONTAL : 0) | (q.flipY ? SDL_FLIP_VERTICAL : 0);
    if (q.angle == 0 && flip == 0) {
        SDL_RenderCopyF(r, tex, &src, &dst);
    } else {
        SDL_RenderCopyExF(r, tex, &src, &dst, q.angle, &pivot, static_cast<SDL_RendererFlip>(flip));
    }
    if (soft) soft->sdlPending = true;
}

}  // namespace sdl
