/*
 * Draws pictures and rectangles by writing 32-bit ARGB pixels straight into a surface, blending in
 * integer arithmetic. SoftBlit rounds the destination to whole pixels, clips it, lets SDL's queued
 * drawing land, then splits the rows into stretches that are skipped, copied or blended. The
 * copied stretch comes from opaque spans and the skipped margins from ink spans, which the two
 * Find functions work out ahead of time. With cover set, the same walk writes no pixels and
 * records the columns it would copy; columns listed in hidden are left out of upright blits.
 */
#include "sdl/soft_blit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace sdl {

namespace {

// Divides a product of two bytes by 255 without a division, rounding down: 255 * 255 = 65025 gives
// 65280 >> 8 = 255, and 254 gives 255 >> 8 = 0.
inline std::uint32_t Div255(std::uint32_t v) {
    return (v + 1 + (v >> 8)) >> 8;
}

// src (already tinted, alpha a) over d, two channels per multiply. a is widened to 0..256 so
// 0 and 255 come out exact.
inline std::uint32_t Over(std::uint32_t d, std::uint32_t sr, std::uint32_t sg, std::uint32_t sb,
                          std::uint32_t a) {
    // Alpha 255 widens to 256 and 128 to 129, while values up to 127 stay. The weights w and iw
    // sum to 256, so a channel peaks at 255 * 256 and never spills into the neighbour sharing its
    // word.
    std::uint32_t w = a + (a >> 7);
    std::uint32_t iw = 256 - w;
    std::uint32_t srb = (sr << 16) | sb;
    std::uint32_t rb = ((srb * w + (d & 0xff00ffu) * iw) >> 8) & 0xff00ffu;
    std::uint32_t g = (((sg << 8) * w + (d & 0xff00u) * iw) >> 8) & 0xff00u;
    std::uint32_t oa = a + (((d >> 24) * iw) >> 8);
    return (std::min<std::uint32_t>(oa, 255) << 24) | rb | g;
}

// The pitch is in bytes and may exceed the width times four, so the row is found in bytes before
// the cast to pixels.
inline std::uint32_t* Row(SDL_Surface* s, int y) {
    return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) +
                                            static_cast<std::ptrdiff_t>(y) * s->pitch);
}

// q over d for n pixels, in blocks of 16 the compiler turns into vector code: a block with no
// ink is skipped, a solid one copied. Over is exact at alpha 0 and 255, so the mixed blocks need
// no branch per pixel.
inline void OverBlock(std::uint32_t* __restrict d, const std::uint32_t* __restrict q, int n) {
    // The same arithmetic as Over, written without branches or calls so that it vectorises; a
    // change to the rounding in one belongs in the other too, or fills and blits would differ.
    for (int k = 0; k < n; ++k) {
        std::uint32_t p = q[k], o = d[k];
        std::uint32_t a = p >> 24;
        std::uint32_t w = a + (a >> 7), iw = 256 - w;
        std::uint32_t rb = (((p & 0xff00ffu) * w + (o & 0xff00ffu) * iw) >> 8) & 0xff00ffu;
        std::uint32_t g = (((p & 0xff00u) * w + (o & 0xff00u) * iw) >> 8) & 0xff00u;
        std::uint32_t oa = a + (((o >> 24) * iw) >> 8);
        oa = oa < 255 ? oa : 255;
        d[k] = (oa << 24) | rb | g;
    }
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
// GCC on x86-64 builds an AVX2 and a plain version of this function and picks one at run time for
// the processor; other compilers get the plain one.
__attribute__((target_clones("avx2", "default"), optimize("O3")))
#endif
void BlendRow(std::uint32_t* __restrict d, const std::uint32_t* __restrict q, int n) {
    constexpr int kBlock = 16;
    int k = 0;
    for (; k + kBlock <= n; k += kBlock) {
        // OR-ing the pixels shows whether any has alpha, AND-ing them whether all have alpha 255;
        // only the top byte of either result is looked at.
        std::uint32_t any = 0, all = 0xff000000u;
        for (int j = 0; j < kBlock; ++j) {
            any |= q[k + j];
            all &= q[k + j];
        }
        if ((any >> 24) == 0) continue;
        if ((all >> 24) == 0xff) {
            std::memcpy(d + k, q + k, kBlock * 4);
            continue;
        }
        OverBlock(d + k, q + k, kBlock);
    }
    // The last n - k pixels, fewer than 16, are blended without the block shortcuts.
    OverBlock(d + k, q + k, n - k);
}

// Grows a row's covered columns by [x0, x1): joined when they touch, else the wider kept.
void AddCover(SDL_Point& c, int x0, int x1) {
    // With {10, 50} on record, [50, 80) joins to {10, 80}, [60, 70) is dropped as the narrower,
    // and [60, 120) replaces it. Bridging a gap would claim columns nobody copies and leave them
    // undrawn, while forgetting a run only costs extra drawing.
    if (x1 <= x0) return;
    if (c.y <= c.x) {
        c = {x0, x1};
    } else if (x0 <= c.y && x1 >= c.x) {
        c = {std::min(c.x, x0), std::max(c.y, x1)};
    } else if (x1 - x0 > c.y - c.x) {
        c = {x0, x1};
    }
}

// Narrows the box to the clip and the surface together, and returns false when nothing is left.
// The pixel loops do no bounds checks of their own and rely on this.
bool ClipBox(const SoftTarget& t, int& x0, int& y0, int& x1, int& y1) {
    int cx0 = std::max(0, t.clip.x), cy0 = std::max(0, t.clip.y);
    int cx1 = std::min(t.surface->w, t.clip.x + t.clip.w), cy1 = std::min(t.surface->h, t.clip.y + t.clip.h);
    x0 = std::max(x0, cx0);
    y0 = std::max(y0, cy0);
    x1 = std::min(x1, cx1);
    y1 = std::min(y1, cy1);
    return x0 < x1 && y0 < y1;
}

}  // namespace

void SoftFill(SoftTarget& t, SDL_FRect dst, SDL_Color c) {
    if (!t.surface || c.a == 0 || t.cover) return;
    // Both edges are rounded, not the width, so rects sharing an edge meet without a gap or
    // overlap: x 10.4 with width 5.2 fills columns 10 to 15.
    int x0 = static_cast<int>(std::lround(dst.x)), y0 = static_cast<int>(std::lround(dst.y));
    int x1 = static_cast<int>(std::lround(dst.x + dst.w)), y1 = static_cast<int>(std::lround(dst.y + dst.h));
    if (!ClipBox(t, x0, y0, x1, y1)) return;
    t.Sync();
    std::uint32_t solid = 0xff000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* d = Row(t.surface, y);
        if (c.a == 255) {
            std::fill(d + x0, d + x1, solid);
        } else {
            for (int x = x0; x < x1; ++x) d[x] = Over(d[x], c.r, c.g, c.b, c.a);
        }
    }
}

void FindOpaqueSpans(SDL_Surface* s, SDL_Point* out) {
    for (int y = 0; y < s->h; ++y) {
        const std::uint32_t* r = Row(s, y);
        int best = 0, bestStart = 0, run = 0;
        for (int x = 0; x < s->w; ++x) {
            if ((r[x] >> 24) == 0xff) {
                // Strictly greater, so the first of two equally long runs wins. Alphas 255 255 0
                // 255 255 255 give {3, 6}; a row with no opaque pixel gives {0, 0}.
                if (++run > best) {
                    best = run;
                    bestStart = x - run + 1;
                }
            } else {
                run = 0;
            }
        }
        out[y] = {bestStart, bestStart + best};
    }
}

void FindInkSpans(SDL_Surface* s, SDL_Point* out) {
    for (int y = 0; y < s->h; ++y) {
        const std::uint32_t* r = Row(s, y);
        // On a clear row first runs to the width and last stays there, so the span is {w, w}:
        // empty, though not zero.
        int first = 0, last = s->w;
        while (first < s->w && (r[first] >> 24) == 0) ++first;
        while (last > first && (r[last - 1] >> 24) == 0) --last;
        out[y] = {first, last};
    }
}

void SoftBlit(SoftTarget& t, SDL_Surface* src, SDL_Rect sr, SDL_FRect dst, SDL_Color mod, bool flipX,
              bool flipY, bool opaque, float angle, SDL_FPoint pivot, OpaqueSpans spans, InkSpans ink) {
    // An empty source or destination stops here, before the scale factors below divide by the
    // destination's size.
    if (!t.surface || !src || mod.a == 0 || sr.w <= 0 || sr.h <= 0 || dst.w <= 0 || dst.h <= 0) return;
    const bool tint = mod.r != 255 || mod.g != 255 || mod.b != 255;
    const std::uint32_t ma = mod.a;

    if (angle != 0) {
        if (t.cover) return;  // turned pictures cover nothing on record
        // Inverse mapping over the rotated rect's bounding box, nearest sampling.
        float rad = angle * 3.14159265358979f / 180.0f;
        float cs = std::cos(rad), sn = std::sin(rad);
        // The pivot is relative to the destination's corner; cx and cy place it on the surface.
        // With y pointing down, the rotation below turns clockwise for a positive angle.
        float cx = dst.x + pivot.x, cy = dst.y + pivot.y;
        float xs[4] = {dst.x, dst.x + dst.w, dst.x + dst.w, dst.x};
        float ys[4] = {dst.y, dst.y, dst.y + dst.h, dst.y + dst.h};
        float minx = 1e9f, miny = 1e9f, maxx = -1e9f, maxy = -1e9f;
        for (int i = 0; i < 4; ++i) {
            float x = xs[i] - cx, y = ys[i] - cy;
            float rx = cx + x * cs - y * sn, ry = cy + x * sn + y * cs;
            minx = std::min(minx, rx), maxx = std::max(maxx, rx), miny = std::min(miny, ry),
            maxy = std::max(maxy, ry);
        }
        // Rounded outwards so pixels the turned rect only partly touches are still visited; the
        // test inside the loop rejects those whose centre lies outside.
        int x0 = static_cast<int>(std::floor(minx)), y0 = static_cast<int>(std::floor(miny));
        int x1 = static_cast<int>(std::ceil(maxx)), y1 = static_cast<int>(std::ceil(maxy));
        if (!ClipBox(t, x0, y0, x1, y1)) return;
        t.Sync();
        float kx = static_cast<float>(sr.w) / dst.w, ky = static_cast<float>(sr.h) / dst.h;
        for (int y = y0; y < y1; ++y) {
            std::uint32_t* d = Row(t.surface, y);
            // Sampling is at the pixel's centre, hence the half.
            float py = static_cast<float>(y) + 0.5f - cy;
            for (int x = x0; x < x1; ++x) {
                float px = static_cast<float>(x) + 0.5f - cx;
                // Back into the unrotated rect.
                float ux = cx + px * cs + py * sn - dst.x, uy = cy - px * sn + py * cs - dst.y;
                // The bounding box has corners the turned rect does not reach; they map outside
                // the unrotated rect and are left as they are.
                if (ux < 0 || uy < 0 || ux >= dst.w || uy >= dst.h) continue;
                // Float rounding can push an index to sr.w, or to -1 once flipped, so both are
                // clamped when the pixel is read.
                int sx = static_cast<int>(ux * kx), sy = static_cast<int>(uy * ky);
                if (flipX) sx = sr.w - 1 - sx;
                if (flipY) sy = sr.h - 1 - sy;
                std::uint32_t s =
                    Row(src, sr.y + std::clamp(sy, 0, sr.h - 1))[sr.x + std::clamp(sx, 0, sr.w - 1)];
                std::uint32_t a = Div255((s >> 24) * ma);
                if (a == 0) continue;
                std::uint32_t r = (s >> 16) & 0xff, g = (s >> 8) & 0xff, b = s & 0xff;
                if (tint) r = Div255(r * mod.r), g = Div255(g * mod.g), b = Div255(b * mod.b);
                d[x] = a == 255 ? (0xff000000u | (r << 16) | (g << 8) | b) : Over(d[x], r, g, b, a);
            }
        }
        return;
    }

    // The unclipped edges dx0 and dy0 stay fixed for mapping back to the source; only x0 to y1 are
    // clipped. The size is taken from the rounded edges, so x 0.3 with width 10.3 is 11 columns
    // wide.
    const int dx0 = static_cast<int>(std::lround(dst.x)), dy0 = static_cast<int>(std::lround(dst.y));
    const int dx1 = static_cast<int>(std::lround(dst.x + dst.w)),
              dy1 = static_cast<int>(std::lround(dst.y + dst.h));
    int x0 = dx0, y0 = dy0, x1 = dx1, y1 = dy1;
    if (x1 <= x0 || y1 <= y0 || !ClipBox(t, x0, y0, x1, y1)) return;
    t.Sync();
    const int dw = dx1 - dx0, dh = dy1 - dy0;
    const bool same = dw == sr.w && dh == sr.h;
    const bool plain = !tint && ma == 255;  // source pixels land as they are
    // 16.16 fixed-point steps through the source.
    const std::int64_t stepX = (static_cast<std::int64_t>(sr.w) << 16) / dw;
    const std::int64_t stepY = (static_cast<std::int64_t>(sr.h) << 16) / dh;
    const int cols = x1 - x0;

    // Source column of each output column (relative to sr.x), the same for every row; kept
    // between calls so a frame allocates nothing.
    thread_local std::vector<int> xmapBuf;
    thread_local std::vector<std::uint32_t> rowBuf;
    const bool direct = same && !flipX;  // column x reads source column x - dx0
    if (!direct) {
        if (xmapBuf.size() < static_cast<std::size_t>(cols)) xmapBuf.resize(static_cast<std::size_t>(cols));
        // Starts at the first visible column, plus half a step to sample centres. Shrinking 100
        // columns to 40 gives a step of 2.5, so the output columns read source columns 1, 3, 6, 8,
        // 11 and so on.
        std::int64_t fx = (x0 - dx0) * stepX + stepX / 2;
        for (int i = 0; i < cols; ++i, fx += stepX) {
            int sx = same ? x0 + i - dx0 : static_cast<int>(fx >> 16);
            sx = std::min(sx, sr.w - 1);
            xmapBuf[static_cast<std::size_t>(i)] = flipX ? sr.w - 1 - sx : sx;
        }
    }
    // When direct is true the map was not filled for this call and may hold an earlier one's
    // columns, so it must not be read.
    const int* xmap = xmapBuf.data();
    // The output columns [from, to) whose source column lies in [s0, s1) (relative to sr.x).
    auto columns = [&](int s0, int s1, int& from, int& to) {
        // Turns a source span into output columns by binary search in the map. In the 100 to 40
        // case, source [5, 10) gives output columns 2 and 3, which read 6 and 8. Flipped, the map
        // falls, so the ends swap roles: ten columns mirrored send source [2, 5) to output [5, 8).
        if (direct) {
            from = std::clamp(s0 + dx0, x0, x1);
            to = std::clamp(s1 + dx0, from, x1);
            return;
        }
        const int* b = xmap;
        const int* e = xmap + cols;
        if (!flipX) {  // increasing
            from = x0 + static_cast<int>(std::lower_bound(b, e, s0) - b);
            to = x0 + static_cast<int>(std::lower_bound(b, e, s1) - b);
        } else {  // decreasing
            from = x0 + static_cast<int>(std::lower_bound(b, e, s1 - 1, std::greater<int>()) - b);
            to = x0 + static_cast<int>(std::lower_bound(b, e, s0 - 1, std::greater<int>()) - b);
        }
        to = std::max(to, from);
    };

    // Alpha and tint through tables: the same rounding as per pixel, without the multiplies.
    std::uint8_t alut[256], rl[256], gl[256], bl[256];
    if (!plain) {
        for (std::uint32_t v = 0; v < 256; ++v) {
            alut[v] = static_cast<std::uint8_t>(ma == 255 ? v : Div255(v * ma));
            rl[v] = static_cast<std::uint8_t>(Div255(v * mod.r));
            gl[v] = static_cast<std::uint8_t>(Div255(v * mod.g));
            bl[v] = static_cast<std::uint8_t>(Div255(v * mod.b));
        }
    }
    if (rowBuf.size() < static_cast<std::size_t>(cols)) rowBuf.resize(static_cast<std::size_t>(cols));
    std::uint32_t* tmp = rowBuf.data();

    // The columns [from, to) of a row whose source row is sy, opaque runs copied, the rest
    // blended; with t.cover, only the copied columns are noted.
    auto segment = [&](int y, int sy, int xa, int xb) {
        const std::uint32_t* s = Row(src, sr.y + sy) + sr.x;
        std::uint32_t* d = Row(t.surface, y);
        // An opaque picture without tint or fade needs no spans. Once faded or tinted it takes the
        // general way below and never counts as cover.
        if (opaque && plain) {
            if (t.cover) {
                AddCover(t.cover[y], xa, xb);
            } else if (direct) {
                std::memcpy(d + xa, s + (xa - dx0), static_cast<std::size_t>(xb - xa) * 4);
            } else {
                for (int x = xa; x < xb; ++x) d[x] = s[xmap[x - x0]];
            }
            return;
        }
        // Only the row's inked columns are touched.
        int b0 = xa, b1 = xb;
        if (ink) {
            // Spans are indexed by the row of the whole source surface and hold its columns, so
            // sr.y is added and sr.x taken off.
            const SDL_Point& in = ink[sr.y + sy];
            if (in.y <= in.x) return;
            columns(in.x - sr.x, in.y - sr.x, b0, b1);
            b0 = std::max(b0, xa);
            b1 = std::min(b1, xb);
            if (b1 <= b0) return;
        }
        // With nothing to tint or fade, the row's opaque run is a plain copy.
        int o0 = b1, o1 = b1;
        // Without a usable span o0 and o1 both stay at b1, so the first blend takes the whole
        // stretch and the second is empty.
        if (plain && spans) {
            const SDL_Point& span = spans[sr.y + sy];
            if (span.y > span.x) {
                columns(span.x - sr.x, span.y - sr.x, o0, o1);
                o0 = std::clamp(o0, b0, b1);
                o1 = std::clamp(o1, o0, b1);
            }
        }
        if (t.cover) {
            if (o1 > o0) AddCover(t.cover[y], o0, o1);
            return;
        }
        auto blend = [&](int from, int to) {
            int n = to - from;
            if (n <= 0) return;
            const std::uint32_t* q;
            // Unscaled, unflipped and untinted pixels are blended right from the source; the other
            // cases go through the row buffer, which holds cols pixels, as many as a stretch can
            // have.
            if (direct && plain) {
                q = s + (from - dx0);
            } else {
                // Gathered first (a plain loop per case), then blended as one run.
                std::uint32_t* out = tmp;
                if (direct) {
                    std::memcpy(out, s + (from - dx0), static_cast<std::size_t>(n) * 4);
                } else {
                    const int* m = xmap + (from - x0);
                    for (int i = 0; i < n; ++i) out[i] = s[m[i]];
                }
                // The tint case applies the fade as well, through alut, so the branch after it
                // handles a fade alone.
                if (tint) {
                    for (int i = 0; i < n; ++i) {
                        std::uint32_t p = out[i];
                        out[i] = (std::uint32_t{alut[p >> 24]} << 24) | (std::uint32_t{rl[(p >> 16) & 0xff]} << 16) |
                                 (std::uint32_t{gl[(p >> 8) & 0xff]} << 8) | bl[p & 0xff];
                    }
                } else if (!plain) {
                    for (int i = 0; i < n; ++i) {
                        std::uint32_t p = out[i];
                        out[i] = (std::uint32_t{alut[p >> 24]} << 24) | (p & 0xffffffu);
                    }
                }
                q = tmp;
            }
            BlendRow(d + from, q, n);
        };
        // Left of the opaque run, the run itself, then right of it: the three stretches meet
        // without overlap, so no pixel is blended twice.
        blend(b0, o0);
        if (o1 > o0) {
            if (direct) {
                std::memcpy(d + o0, s + (o0 - dx0), static_cast<std::size_t>(o1 - o0) * 4);
            } else {
                for (int x = o0; x < o1; ++x) d[x] = s[xmap[x - x0]];
            }
        }
        blend(o1, b1);
    };

    for (int y = y0; y < y1; ++y) {
        int sy = same ? y - dy0 : static_cast<int>(((y - dy0) * stepY + stepY / 2) >> 16);
        sy = std::clamp(sy, 0, sr.h - 1);
        // Mirrored after the scaling, so a flipped picture samples the same source rows in
        // reverse.
        if (flipY) sy = sr.h - 1 - sy;
        // What a later opaque draw covers is left alone.
        if (t.hidden && !t.cover && t.hidden[y].y > t.hidden[y].x) {
            // The row is drawn in up to two pieces around the hidden run: columns 0 to 100 with
            // {30, 80} hidden draw [0, 30) and [80, 100). A run entirely to one side leaves a
            // single full piece. While recording cover, hidden is ignored so the record is
            // complete.
            const SDL_Point& h = t.hidden[y];
            if (h.x > x0) segment(y, sy, x0, std::min(x1, h.x));
            if (h.y < x1) segment(y, sy, std::max(x0, h.y), x1);
        } else {
            segment(y, sy, x0, x1);
        }
    }
}

}  // namespace sdl
