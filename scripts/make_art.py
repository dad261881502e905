#!/usr/bin/env python3
"""Writes every sprite of the game as SVG into assets/sprites/.

One palette, one outline colour and one shading recipe keep the pictures consistent. Only the SVG
subset that nanosvg (SDL2_image) draws is used: paths, basic shapes, linear and radial gradients,
fill/stroke/opacity and transforms. No text, filters, masks, clip paths or <use>.

Run from anywhere: python3 scripts/make_art.py
"""

import math
import os
import random

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "sprites")

# ---------------------------------------------------------------------------------------------
# Palette
# ---------------------------------------------------------------------------------------------
P = {
    "ink": "#3a2540",  # outline of everything
    "white": "#ffffff",
    "cream": "#fff6e0",
    "red": "#ec4452",
    "red_d": "#b72238",
    "orange": "#ff9a2e",
    "orange_d": "#e0641a",
    "yellow": "#ffd43b",
    "yellow_l": "#fff07a",
    "lime": "#a6d93b",
    "green": "#4cb648",
    "green_d": "#2e8740",
    "teal": "#2ec4b6",
    "sky": "#6ccff6",
    "blue": "#3d7be0",
    "navy": "#263a7a",
    "purple": "#8a4fd1",
    "purple_d": "#55307f",
    "pink": "#ff6fa5",
    "pink_l": "#ffb3c9",
    "brown": "#a5643a",
    "brown_d": "#5e3520",
    "gold": "#ffc531",
    "gold_d": "#d98a0b",
    "grey": "#9aa0b0",
    "grey_d": "#5d6275",
    "steel": "#cfd8e6",
    "skin": "#ffd2a6",
}
INK = P["ink"]


def _rgb(h):
    h = h.lstrip("#")
    return [int(h[i:i + 2], 16) for i in (0, 2, 4)]


def _hex(c):
    return "#%02x%02x%02x" % tuple(max(0, min(255, int(round(v)))) for v in c)


def mix(a, b, t):
    ca, cb = _rgb(a), _rgb(b)
    return _hex([ca[i] + (cb[i] - ca[i]) * t for i in range(3)])


def light(c, t):
    return mix(c, "#ffffff", t)


def dark(c, t):
    return mix(c, "#1a0f24", t)


def f(v):
    """Short number text for coordinates."""
    s = "%.1f" % v
    return s[:-2] if s.endswith(".0") else s


def pc(v):
    """Gradient coordinates in the shape's box. nanosvg reads them only as percentages."""
    return f(v * 100) + "%"


# ---------------------------------------------------------------------------------------------
# SVG building blocks
# ---------------------------------------------------------------------------------------------
class Doc:
    """One SVG file: its gradients and its body. Gradient ids are unique inside the file."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.defs = []
        self.body = []
        self.n = 0

    def add(self, *els):
        for e in els:
            if e:
                self.body.append(e)

    def _id(self):
        self.n += 1
        return "g%d" % self.n

    def lin(self, stops, x1=0, y1=0, x2=0, y2=1):
        gid = self._id()
        s = "".join('<stop offset="%s" stop-color="%s"%s/>' % (
            f(o), c, (' stop-opacity="%s"' % f(a)) if a < 1 else "") for o, c, a in _stops(stops))
        self.defs.append('<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s">%s</linearGradient>'
                         % (gid, pc(x1), pc(y1), pc(x2), pc(y2), s))
        return "url(#%s)" % gid

    def rad(self, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
        gid = self._id()
        s = "".join('<stop offset="%s" stop-color="%s"%s/>' % (
            f(o), c, (' stop-opacity="%s"' % f(a)) if a < 1 else "") for o, c, a in _stops(stops))
        fx = cx if fx is None else fx
        fy = cy if fy is None else fy
        self.defs.append('<radialGradient id="%s" cx="%s" cy="%s" r="%s" fx="%s" fy="%s">%s</radialGradient>'
                         % (gid, pc(cx), pc(cy), pc(r), pc(fx), pc(fy), s))
        return "url(#%s)" % gid

    def shade(self, base, hi=0.45, lo=0.28):
        """The house shading: lit from the upper left, darker at the lower right rim."""
        return self.rad([(0, light(base, hi)), (0.55, base), (1, dark(base, lo))],
                        cx=0.4, cy=0.38, r=0.68, fx=0.32, fy=0.26)

    def text(self):
        return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
                '<defs>%s</defs>%s</svg>\n' % (self.w, self.h, self.w, self.h, "".join(self.defs),
                                               "".join(self.body)))


def _stops(stops):
    out = []
    for s in stops:
        if len(s) == 2:
            out.append((s[0], s[1], 1.0))
        else:
            out.append(s)
    return out


def attrs(fill=None, stroke=None, sw=None, op=None, extra=""):
    a = ""
    a += ' fill="%s"' % (fill if fill else "none")
    if stroke:
        a += ' stroke="%s" stroke-width="%s" stroke-linejoin="round" stroke-linecap="round"' % (
            stroke, f(sw if sw is not None else 6))
    if op is not None and op < 1:
        a += ' opacity="%s"' % f(op)
    return a + extra


def circle(cx, cy, r, fill=None, stroke=None, sw=None, op=None):
    return '<circle cx="%s" cy="%s" r="%s"%s/>' % (f(cx), f(cy), f(r), attrs(fill, stroke, sw, op))


def ellipse(cx, cy, rx, ry, fill=None, stroke=None, sw=None, op=None, rot=0):
    t = (' transform="rotate(%s %s %s)"' % (f(rot), f(cx), f(cy))) if rot else ""
    return '<ellipse cx="%s" cy="%s" rx="%s" ry="%s"%s%s/>' % (
        f(cx), f(cy), f(rx), f(ry), attrs(fill, stroke, sw, op), t)


def rect(x, y, w, h, rx=0, fill=None, stroke=None, sw=None, op=None):
    return '<rect x="%s" y="%s" width="%s" height="%s" rx="%s"%s/>' % (
        f(x), f(y), f(w), f(h), f(rx), attrs(fill, stroke, sw, op))


def path(d, fill=None, stroke=None, sw=None, op=None, rule=None):
    extra = (' fill-rule="%s"' % rule) if rule else ""
    return '<path d="%s"%s/>' % (d, attrs(fill, stroke, sw, op, extra))


def poly(pts, fill=None, stroke=None, sw=None, op=None):
    return '<polygon points="%s"%s/>' % (" ".join("%s,%s" % (f(x), f(y)) for x, y in pts),
                                         attrs(fill, stroke, sw, op))


def line(pts, stroke, sw, op=None):
    return '<polyline points="%s"%s/>' % (" ".join("%s,%s" % (f(x), f(y)) for x, y in pts),
                                          attrs(None, stroke, sw, op))


def g(els, transform=None, op=None):
    t = (' transform="%s"' % transform) if transform else ""
    o = (' opacity="%s"' % f(op)) if op is not None and op < 1 else ""
    return "<g%s%s>%s</g>" % (t, o, "".join(e for e in els if e))


def star_pts(cx, cy, r1, r2, n=5, rot=-90):
    pts = []
    for i in range(n * 2):
        a = math.radians(rot + i * 180.0 / n)
        r = r1 if i % 2 == 0 else r2
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def blob_path(cx, cy, rx, ry, n=48, wob=None, seed=0):
    """Closed smooth blob: an ellipse whose radius is shaped by wob(angle) (1 = plain)."""
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n
        k = wob(a) if wob else 1.0
        pts.append((cx + rx * k * math.cos(a), cy + ry * k * math.sin(a)))
    return smooth_closed(pts)


def smooth_closed(pts):
    """Catmull-Rom through the points, as cubic Béziers."""
    n = len(pts)
    d = "M%s %s" % (f(pts[0][0]), f(pts[0][1]))
    for i in range(n):
        p0, p1, p2, p3 = pts[(i - 1) % n], pts[i], pts[(i + 1) % n], pts[(i + 2) % n]
        c1 = (p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6)
        d += "C%s %s %s %s %s %s" % (f(c1[0]), f(c1[1]), f(c2[0]), f(c2[1]), f(p2[0]), f(p2[1]))
    return d + "Z"


def crescent(cx, cy, r, a0, a1, width, n=24):
    """Tapered arc (slash / swoosh shape) around (cx, cy), angles in degrees."""
    outer, inner = [], []
    for i in range(n + 1):
        t = i / n
        a = math.radians(a0 + (a1 - a0) * t)
        w = width * math.sin(math.pi * t) ** 0.8
        outer.append((cx + (r + w / 2) * math.cos(a), cy + (r + w / 2) * math.sin(a)))
        inner.append((cx + (r - w / 2) * math.cos(a), cy + (r - w / 2) * math.sin(a)))
    return outer + inner[::-1]


def write(rel, doc):
    p = os.path.join(ROOT, rel + ".svg")
    os.makedirs(os.path.dirname(p), exist_ok=True)
    with open(p, "w", encoding="utf-8") as fh:
        fh.write(doc.text())
    MANIFEST.append((rel, doc.w, doc.h))


MANIFEST = []


# ---------------------------------------------------------------------------------------------
# Faces
# ---------------------------------------------------------------------------------------------
def face(x, y, s, mood="happy"):
    """Cute face centred at (x, y); s = 1 is sized for a 300 px fruit."""
    els = []
    ex = 26 * s
    if mood == "happy":
        for sx in (-1, 1):
            cx = x + sx * ex
            els.append(ellipse(cx, y, 11 * s, 14 * s, INK))
            els.append(circle(cx - 3.5 * s, y - 5 * s, 4.5 * s, P["white"]))
            els.append(ellipse(x + sx * (ex + 16 * s), y + 17 * s, 11 * s, 6.5 * s, P["pink"], op=0.55))
        els.append(path("M%s %s Q%s %s %s %s" % (f(x - 11 * s), f(y + 17 * s), f(x), f(y + 30 * s),
                                                  f(x + 11 * s), f(y + 17 * s)), None, INK, 5 * s))
    elif mood == "hit":
        for sx in (-1, 1):
            cx = x + sx * ex
            els.append(line([(cx - 10 * s * sx, y - 9 * s), (cx + 8 * s * sx, y), (cx - 10 * s * sx, y + 9 * s)],
                            INK, 6 * s))
            els.append(ellipse(x + sx * (ex + 16 * s), y + 17 * s, 11 * s, 6.5 * s, P["red"], op=0.5))
        els.append(ellipse(x, y + 24 * s, 9 * s, 11 * s, INK))
        els.append(ellipse(x, y + 28 * s, 5 * s, 4 * s, P["pink"]))
        # sweat drop
        els.append(path("M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (
            f(x + 58 * s), f(y - 40 * s), f(x + 70 * s), f(y - 20 * s), f(x + 62 * s), f(y - 14 * s),
            f(x + 50 * s), f(y - 16 * s), f(x + 58 * s), f(y - 40 * s)), "#9fe3ff", INK, 3 * s))
    elif mood in ("angry", "angry_hit"):
        for sx in (-1, 1):
            cx = x + sx * ex
            if mood == "angry":
                els.append(ellipse(cx, y + 2 * s, 12 * s, 12 * s, P["white"], INK, 4 * s))
                els.append(circle(cx - sx * 3 * s, y + 4 * s, 6 * s, INK))
            else:
                els.append(line([(cx - 10 * s * sx, y - 7 * s), (cx + 8 * s * sx, y + 2 * s),
                                 (cx - 10 * s * sx, y + 11 * s)], INK, 6 * s))
            # brows slanting down to the middle
            els.append(line([(cx + sx * 16 * s, y - 20 * s), (cx - sx * 14 * s, y - 8 * s)], INK, 8 * s))
        # toothy frown
        m = "M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (
            f(x - 22 * s), f(y + 34 * s), f(x), f(y + 14 * s), f(x + 22 * s), f(y + 34 * s),
            f(x), f(y + 28 * s), f(x - 22 * s), f(y + 34 * s))
        els.append(path(m, INK, INK, 4 * s))
        els.append(poly([(x - 12 * s, y + 25 * s), (x - 7 * s, y + 32 * s), (x - 3 * s, y + 22 * s)], P["white"]))
        els.append(poly([(x + 12 * s, y + 25 * s), (x + 7 * s, y + 32 * s), (x + 3 * s, y + 22 * s)], P["white"]))
    return g(els)


def inside_runs(pts, cx, cy, rx, ry, k=0.97):
    """Splits a polyline into the runs that lie inside an ellipse (no clip paths in nanosvg)."""
    dense = []
    for (x1, y1), (x2, y2) in zip(pts, pts[1:]):
        n = max(1, int(math.hypot(x2 - x1, y2 - y1) / 4))
        for i in range(n):
            t = i / n
            dense.append((x1 + (x2 - x1) * t, y1 + (y2 - y1) * t))
    dense.append(pts[-1])
    runs, cur = [], []
    for x, y in dense:
        if ((x - cx) / (rx * k)) ** 2 + ((y - cy) / (ry * k)) ** 2 <= 1:
            cur.append((x, y))
        elif cur:
            runs.append(cur)
            cur = []
    if cur:
        runs.append(cur)
    return [r for r in runs if len(r) > 1]


def hatch(lines, cx, cy, rx, ry, col, sw, op=0.8):
    out = []
    for pts in lines:
        for run in inside_runs(pts, cx, cy, rx, ry):
            out.append(line(run, col, sw, op))
    return out


def qpts(p0, p1, p2, n=16):
    return [((1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * p1[0] + t * t * p2[0],
             (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * p1[1] + t * t * p2[1]) for t in (i / n for i in range(n + 1))]


def shadow(cx, cy, rx, ry=None, op=0.22):
    return ellipse(cx, cy, rx, ry if ry else rx * 0.18, INK, op=op)


def shine(x, y, rx, ry, rot=-30, op=0.55):
    return g([ellipse(x, y, rx, ry, P["white"], op=op, rot=rot),
              circle(x + rx * 0.9, y + ry * 1.6, min(rx, ry) * 0.35, P["white"], op=op)])


def leaf(x, y, ln, ang, col=None):
    col = col or P["green"]
    d = "M0 0 Q%s %s %s 0 Q%s %s 0 0 Z" % (f(ln * 0.5), f(-ln * 0.42), f(ln), f(ln * 0.5), f(ln * 0.42))
    vein = "M%s 0 L%s 0" % (f(ln * 0.12), f(ln * 0.8))
    return g([path(d, col, INK, 5), path(vein, None, dark(col, 0.3), 3)],
             "translate(%s %s) rotate(%s)" % (f(x), f(y), f(ang)))


def stem(x1, y1, x2, y2, col=None):
    col = col or P["brown"]
    d = "M%s %s Q%s %s %s %s" % (f(x1), f(y1), f((x1 + x2) / 2 + 6), f((y1 + y2) / 2), f(x2), f(y2))
    return g([path(d, None, INK, 15), path(d, None, col, 8)])


# ---------------------------------------------------------------------------------------------
# Fruits (300 x 300). Each returns (elements, face (x, y, scale), crown point (x, y)).
# ---------------------------------------------------------------------------------------------
def fr_mango(d):
    body = blob_path(150, 165, 100, 112, wob=lambda a: 1 + 0.08 * math.cos(2 * a + 0.6) - 0.05 * math.sin(a))
    fill = d.rad([(0, "#fff27a"), (0.45, "#ffb732"), (0.85, "#ff6b3d"), (1, "#d9423a")],
                 cx=0.35, cy=0.3, r=0.8, fx=0.3, fy=0.22)
    els = [shadow(150, 282, 95), path(body, fill, INK, 7), stem(148, 60, 160, 38),
           leaf(160, 44, 70, -20), shine(100, 110, 22, 13)]
    return els, (150, 175, 1.0), (150, 55)


def fr_hami(d):
    fill = d.shade("#d8e27a", 0.4, 0.3)
    els = [shadow(150, 282, 110), ellipse(150, 160, 120, 112, fill, INK, 7)]
    lines = []
    for i in range(-3, 4):
        lines.append(qpts((150 + i * 30, 40), (150 + i * 44, 160), (150 + i * 30, 280)))
    for j in range(1, 6):
        y = 52 + j * 36
        lines.append(qpts((20, y), (150, y + 14), (280, y)))
    net = hatch(lines, 150, 160, 120, 112, "#f6f4c8", 3.5)
    els += net + [ellipse(150, 160, 120, 112, None, INK, 7), stem(150, 50, 150, 34, P["green_d"]),
                  shine(95, 100, 24, 14)]
    return els, (150, 172, 1.05), (150, 50)


def fr_lemon(d):
    dd = "M40 165 C40 105 95 70 150 70 C205 70 260 105 260 165 C260 225 205 258 150 258 C95 258 40 225 40 165 Z"
    tips = [ellipse(30, 165, 18, 14, "#ffe14d", INK, 6), ellipse(270, 165, 18, 14, "#ffe14d", INK, 6)]
    fill = d.rad([(0, "#fffbb0"), (0.55, "#ffe14d"), (1, "#e7b21d")], cx=0.4, cy=0.35, r=0.7, fx=0.3, fy=0.25)
    els = [shadow(150, 280, 100)] + tips + [path(dd, fill, INK, 7), leaf(160, 76, 62, -35, P["green"]),
                                            shine(100, 118, 26, 12, -20)]
    for i in range(14):
        random.seed(i + 3)
        els.append(circle(70 + random.random() * 160, 100 + random.random() * 130, 2.5, "#e9c12c", op=0.7))
    return els, (150, 168, 1.0), (150, 72)


def fr_pear(d):
    dd = ("M150 52 C178 52 186 82 190 110 C196 140 250 160 250 210 C250 262 200 282 150 282 "
          "C100 282 50 262 50 210 C50 160 104 140 110 110 C114 82 122 52 150 52 Z")
    fill = d.rad([(0, "#f4ff9c"), (0.5, "#c6e04a"), (1, "#7fa52b")], cx=0.4, cy=0.4, r=0.7, fx=0.32, fy=0.3)
    els = [shadow(150, 286, 95), path(dd, fill, INK, 7), stem(150, 56, 158, 26), leaf(158, 36, 56, -15),
           shine(110, 180, 18, 26, 20)]
    return els, (150, 205, 0.95), (150, 55)


def fr_pitaya(d):
    fill = d.rad([(0, "#ff9cc8"), (0.55, "#f0408a"), (1, "#b0195b")], cx=0.4, cy=0.35, r=0.7, fx=0.3, fy=0.25)
    els = [shadow(150, 282, 100)]
    scales = []
    for i, (x, y, a) in enumerate([(60, 120, -140), (240, 120, -40), (45, 190, 170), (255, 190, 10),
                                   (80, 250, 140), (220, 250, 40), (150, 45, -90), (110, 55, -115),
                                   (190, 55, -65)]):
        scales.append(g([path("M0 -14 Q40 -10 52 0 Q40 10 0 14 Z", "#9fe04a", INK, 5),
                         path("M30 -6 Q44 -3 52 0 Q44 3 30 6 Z", "#4cb648")],
                        "translate(%s %s) rotate(%s)" % (f(x), f(y), f(a))))
    els += scales + [ellipse(150, 160, 105, 108, fill, INK, 7)]
    for x, y, a in [(95, 120, -130), (205, 120, -50), (100, 215, 130), (200, 215, 50), (150, 240, 90)]:
        els.append(g([path("M0 -12 Q30 -8 40 0 Q30 8 0 12 Z", "#a8e35a", INK, 4)],
                     "translate(%s %s) rotate(%s)" % (f(x), f(y), f(a))))
    els.append(shine(105, 105, 22, 12))
    return els, (150, 168, 0.95), (150, 55)


def fr_pineapple(d):
    els = [shadow(150, 286, 90)]
    for a, ln, col in [(-120, 95, P["green_d"]), (-60, 95, P["green_d"]), (-105, 110, P["green"]),
                       (-75, 110, P["green"]), (-90, 125, P["lime"])]:
        rad_ = math.radians(a)
        tx, ty = 150 + ln * math.cos(rad_), 118 + ln * math.sin(rad_)
        nx, ny = -math.sin(rad_) * 16, math.cos(rad_) * 16
        els.append(path("M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (
            f(150 - nx), f(118 - ny), f((150 + tx) / 2 - nx * 0.6), f((118 + ty) / 2 - ny * 0.6), f(tx), f(ty),
            f((150 + tx) / 2 + nx * 0.6), f((118 + ty) / 2 + ny * 0.6), f(150 + nx), f(118 + ny)), col, INK, 5))
    fill = d.rad([(0, "#ffe98a"), (0.5, "#ffb938"), (1, "#d77a1c")], cx=0.4, cy=0.35, r=0.7, fx=0.3, fy=0.25)
    els.append(ellipse(150, 200, 88, 84, fill, INK, 7))
    lines = []
    for i in range(-5, 6):
        lines.append([(150 + i * 28 - 70, 110), (150 + i * 28 + 70, 290)])
        lines.append([(150 + i * 28 + 70, 110), (150 + i * 28 - 70, 290)])
    els += hatch(lines, 150, 200, 88, 84, "#c9711d", 3.5)
    for i in range(-3, 4):
        for j in range(-3, 4):
            x, y = 150 + i * 28, 200 + j * 28 + (14 if i % 2 else 0)
            if ((x - 150) / 80.0) ** 2 + ((y - 200) / 76.0) ** 2 < 1:
                els.append(circle(x, y, 3, "#fff3b0", op=0.8))
    els.append(ellipse(150, 200, 88, 84, None, INK, 7))
    els.append(shine(110, 158, 18, 11))
    return els, (150, 205, 0.92), (150, 118)


def _ellipse_d(cx, cy, rx, ry):
    return "M%s %s A%s %s 0 1 0 %s %s A%s %s 0 1 0 %s %s Z" % (
        f(cx - rx), f(cy), f(rx), f(ry), f(cx + rx), f(cy), f(rx), f(ry), f(cx - rx), f(cy))


def fr_blueberry(d):
    els = [shadow(150, 284, 110)]
    for cx, cy, r in [(75, 200, 58), (228, 205, 55)]:
        els.append(circle(cx, cy, r, d.shade("#4a63c9", 0.4, 0.3), INK, 6))
        els.append(poly(star_pts(cx, cy - r * 0.55, r * 0.28, r * 0.12), "#2b3a82", INK, 3))
    els.append(circle(150, 160, 100, d.shade("#5b78e0", 0.45, 0.35), INK, 7))
    els.append(poly(star_pts(150, 82, 30, 13), "#2f3f8f", INK, 5))
    els.append(circle(150, 82, 7, "#1c2560"))
    els.append(ellipse(150, 160, 96, 96, "#a9c1ff", op=0.12))
    els.append(shine(100, 118, 22, 12))
    return els, (150, 175, 1.0), (150, 70)


def fr_kiwi(d):
    els = [shadow(150, 284, 110)]
    els.append(ellipse(150, 165, 118, 100, d.shade("#a8753e", 0.35, 0.35), INK, 7))
    for i in range(40):
        random.seed(100 + i)
        a = random.random() * 2 * math.pi
        rr = math.sqrt(random.random()) * 0.9
        els.append(circle(150 + 110 * rr * math.cos(a), 165 + 92 * rr * math.sin(a), 2.2, "#6e4520", op=0.6))
    # a slice leaning on the front
    sx, sy = 238, 238
    els.append(circle(sx, sy, 46, "#8a5a2e", INK, 6))
    els.append(circle(sx, sy, 38, d.rad([(0, "#f5ffcf"), (0.35, "#c9f06a"), (1, "#6fbf2a")]), None))
    els.append(circle(sx, sy, 13, "#fbffe6"))
    for i in range(12):
        a = 2 * math.pi * i / 12
        els.append(ellipse(sx + 22 * math.cos(a), sy + 22 * math.sin(a), 3, 5, INK, rot=math.degrees(a) + 90))
    els.append(shine(98, 110, 24, 12))
    return els, (140, 165, 1.0), (150, 65)


def fr_tomato(d):
    body = blob_path(150, 172, 118, 98, wob=lambda a: 1 + 0.022 * math.cos(5 * a))
    els = [shadow(150, 282, 110), path(body, d.shade("#f0443a", 0.4, 0.3), INK, 7)]
    els.append(poly(star_pts(150, 84, 56, 18, 5, -90), P["green"], INK, 5))
    els.append(stem(150, 84, 154, 56, P["green_d"]))
    els.append(shine(98, 125, 24, 13))
    return els, (150, 182, 1.0), (150, 70)


def fr_grape(d):
    els = [shadow(150, 288, 90), stem(150, 62, 160, 26), leaf(158, 44, 78, -10, P["green"])]
    pos = [(95, 85), (150, 80), (205, 85), (70, 135), (125, 130), (180, 130), (232, 135),
           (95, 182), (150, 180), (205, 182), (120, 228), (180, 228), (150, 268)]
    for x, y in pos:
        els.append(circle(x, y, 34, d.shade("#9a55d8", 0.45, 0.35), INK, 5))
        els.append(circle(x - 10, y - 12, 6, P["white"], op=0.5))
    els.append(circle(150, 168, 52, d.shade("#a968e6", 0.45, 0.35), INK, 6))
    els.append(circle(128, 146, 8, P["white"], op=0.5))
    return els, (150, 168, 0.85), (150, 60)


def fr_apple(d):
    dd = ("M150 88 C175 62 245 60 262 120 C280 185 240 270 190 276 C170 279 160 268 150 268 "
          "C140 268 130 279 110 276 C60 270 20 185 38 120 C55 60 125 62 150 88 Z")
    els = [shadow(150, 284, 108), path(dd, d.shade("#ee3b49", 0.45, 0.3), INK, 7),
           stem(150, 92, 158, 40), leaf(160, 58, 70, -25), shine(80, 130, 20, 28, 25)]
    return els, (150, 178, 1.0), (150, 80)


def fr_mangosteen(d):
    els = [shadow(150, 282, 108), circle(150, 172, 110, d.shade("#6b2d6e", 0.35, 0.35), INK, 7)]
    for a in (-150, -110, -70, -30):
        r = math.radians(a)
        els.append(ellipse(150 + 38 * math.cos(r), 80 + 22 * math.sin(r) + 12, 34, 20, "#6e8f3a", INK, 5, rot=a + 90))
    els.append(circle(150, 74, 14, "#5c7a2d", INK, 5))
    els.append(stem(150, 68, 150, 40, P["brown_d"]))
    els.append(shine(100, 130, 22, 12))
    return els, (150, 180, 1.0), (150, 64)


def fr_pomegranate(d):
    els = [shadow(150, 284, 108)]
    crown = [(118, 80), (112, 40), (132, 60), (150, 30), (168, 60), (188, 40), (182, 80)]
    els.append(poly(crown, "#c8283f", INK, 6))
    els.append(circle(150, 175, 110, d.shade("#d93146", 0.4, 0.35), INK, 7))
    els.append(shine(98, 128, 24, 13))
    for x, y in [(215, 110), (225, 220), (80, 235)]:
        els.append(circle(x, y, 4, "#ffd0d5", op=0.7))
    return els, (150, 182, 1.0), (150, 40)


def fr_persimmon(d):
    body = blob_path(150, 178, 118, 95, wob=lambda a: 1 + 0.02 * math.cos(4 * a))
    els = [shadow(150, 282, 110), path(body, d.shade("#ff8a1f", 0.45, 0.3), INK, 7)]
    for a in (45, 135, 225, 315):
        els.append(ellipse(150, 92, 38, 16, "#5a9c38", INK, 5, rot=a - 30))
    els.append(rect(138, 72, 24, 24, 6, "#4a7f2e", INK, 5))
    els.append(stem(150, 76, 150, 50, P["brown_d"]))
    els.append(shine(96, 135, 24, 13))
    return els, (150, 186, 1.0), (150, 60)


def fr_peach(d):
    dd = ("M150 72 C200 50 268 90 262 170 C256 240 205 280 150 280 C95 280 44 240 38 170 "
          "C32 90 100 50 150 72 Z")
    fill = d.rad([(0, "#fff0c8"), (0.4, "#ffb38a"), (0.8, "#ff7a8a"), (1, "#e24b6c")],
                 cx=0.38, cy=0.34, r=0.75, fx=0.3, fy=0.25)
    els = [shadow(150, 286, 105), path(dd, fill, INK, 7),
           path("M150 80 C128 130 128 220 150 272", None, "#e8607a", 4, op=0.7),
           stem(150, 76, 146, 52), leaf(148, 64, 72, -160, P["green"]), leaf(152, 64, 56, -30, P["lime"]),
           shine(88, 130, 18, 26, 25)]
    return els, (150, 185, 1.0), (150, 66)


def fr_watermelon(d):
    els = [shadow(150, 284, 120), circle(150, 165, 122, d.shade("#3fae4a", 0.4, 0.35), INK, 7)]
    lines = []
    for i in range(-3, 4):
        x = 150 + i * 34
        pts = []
        for k in range(0, 11):
            y = 38 + k * 26
            half = math.sqrt(max(0.0, 1 - ((y - 165) / 122.0) ** 2))
            pts.append((150 + (x - 150) * (0.35 + 0.65 * half) + (7 if k % 2 else -7), y))
        lines.append(pts)
    els += hatch(lines, 150, 165, 122, 122, "#1f6b33", 13, 0.85)
    els.append(circle(150, 165, 122, None, INK, 7))
    els.append(stem(150, 45, 156, 26, P["green_d"]))
    els.append(shine(95, 105, 26, 14))
    return els, (150, 172, 1.05), (150, 44)


def fr_banana(d):
    dd = ("M62 62 C20 170 90 276 210 262 C248 258 272 236 282 212 C240 226 196 226 160 206 "
          "C118 182 104 130 112 66 Z")
    fill = d.lin([(0, "#fff3a0"), (0.45, "#ffd93b"), (1, "#e0a41c")], 0, 0, 1, 1)
    els = [shadow(165, 278, 110), path(dd, fill, INK, 7),
           path("M92 80 C84 160 120 214 200 240", None, "#e7b52c", 5, op=0.8),
           rect(64, 38, 44, 34, 9, "#8a5a2e", INK, 5), circle(280, 213, 10, "#6e4520", INK, 4),
           shine(70, 150, 9, 30, 10)]
    return els, (150, 205, 0.85), (86, 40)


def fr_cherry(d):
    els = [shadow(150, 284, 115)]
    els.append(path("M100 190 Q120 90 170 50", None, INK, 14))
    els.append(path("M100 190 Q120 90 170 50", None, "#6aa83b", 7))
    els.append(path("M210 200 Q200 110 170 50", None, INK, 14))
    els.append(path("M210 200 Q200 110 170 50", None, "#6aa83b", 7))
    els.append(leaf(172, 50, 74, -20, P["green"]))
    els.append(circle(215, 210, 62, d.shade("#d8203f", 0.45, 0.35), INK, 6))
    els.append(circle(100, 200, 78, d.shade("#ea2f4b", 0.45, 0.35), INK, 7))
    els.append(shine(70, 165, 14, 9))
    els.append(shine(196, 182, 11, 7))
    return els, (100, 205, 0.85), (170, 50)


FRUITS = [
    ("mango", fr_mango), ("hami_melon", fr_hami), ("lemon", fr_lemon), ("pear", fr_pear),
    ("pitaya", fr_pitaya), ("pineapple", fr_pineapple), ("blueberry", fr_blueberry),
    ("kiwifruit", fr_kiwi), ("tomatoes", fr_tomato), ("grape", fr_grape), ("apple", fr_apple),
    ("mangosteen", fr_mangosteen), ("pomegranate", fr_pomegranate), ("persimmon", fr_persimmon),
    ("peach", fr_peach), ("watermelon", fr_watermelon), ("banana", fr_banana), ("cherry", fr_cherry),
]


def make_fruits():
    for i, (name, fn) in enumerate(FRUITS):
        for mood, suffix in (("happy", ""), ("hit", "_hit")):
            d = Doc(300, 300)
            els, (fx, fy, fs), _ = fn(d)
            d.add(*els)
            d.add(face(fx, fy, fs * 1.15, mood))
            write("fruits/%s%s" % (name, suffix), d)
            # the same picture under its kind number, for templates indexed like fruitNameString
            write("fruits/%d%s" % (i, suffix), d)


# ---------------------------------------------------------------------------------------------
# Bosses (420 x 420): a big fruit with a crown, an angry face and a red aura
# ---------------------------------------------------------------------------------------------
BOSSES = [("watermelon", fr_watermelon), ("apple", fr_apple), ("grape", fr_grape),
          ("mangosteen", fr_mangosteen), ("persimmon", fr_persimmon)]


def crown(x, y, w, d):
    h = w * 0.62
    pts = [(x - w / 2, y), (x - w / 2 - w * 0.06, y - h), (x - w / 4, y - h * 0.45), (x, y - h * 1.12),
           (x + w / 4, y - h * 0.45), (x + w / 2 + w * 0.06, y - h), (x + w / 2, y)]
    fill = d.lin([(0, "#fff3a0"), (0.5, P["gold"]), (1, P["gold_d"])], 0, 0, 0, 1)
    sw = max(2.0, w * 0.05)
    els = [poly(pts, fill, INK, sw), rect(x - w / 2 - w * 0.03, y - w * 0.05, w * 1.06, w * 0.18, w * 0.07, P["gold_d"], INK, sw)]
    for px, py in [(x - w / 2 - w * 0.06, y - h), (x, y - h * 1.12), (x + w / 2 + w * 0.06, y - h)]:
        els.append(circle(px, py, w * 0.07, P["yellow_l"], INK, sw * 0.7))
    els.append(circle(x, y + w * 0.04, w * 0.065, P["red"], INK, sw * 0.6))
    els.append(circle(x - w * 0.3, y + w * 0.04, w * 0.05, P["teal"], INK, sw * 0.5))
    els.append(circle(x + w * 0.3, y + w * 0.04, w * 0.05, P["teal"], INK, sw * 0.5))
    return g(els)


def make_bosses():
    for i, (name, fn) in enumerate(BOSSES):
        for mood, suffix in (("angry", ""), ("angry_hit", "_hit")):
            d = Doc(420, 420)
            aura = d.rad([(0, "#ff5a3c", 0.8), (0.55, "#ff3c5a", 0.4), (1, "#ff3c5a", 0.0)])
            d.add(circle(210, 235, 205, aura))
            els, (fx, fy, fs), (tx, ty) = fn(d)
            sc, ox, oy = 1.2, 30, 58
            d.add(g(els + [face(fx, fy, fs * 1.35, mood)], "translate(%s %s) scale(%s)" % (ox, oy, sc)))
            d.add(crown(ox + tx * sc, oy + ty * sc + 8, 120, d))
            write("bosses/%d%s" % (i, suffix), d)


# ---------------------------------------------------------------------------------------------
# Effects
# ---------------------------------------------------------------------------------------------
def juice_drop_path(cx, cy, r):
    return "M%s %s C%s %s %s %s %s %s C%s %s %s %s %s %s Z" % (
        f(cx), f(cy - r * 1.5), f(cx + r * 0.4), f(cy - r * 0.8), f(cx + r), f(cy - r * 0.3), f(cx + r), f(cy + r * 0.25),
        f(cx + r), f(cy + r * 1.25), f(cx - r), f(cy + r * 1.25), f(cx - r), f(cy + r * 0.25)) + \
        " C%s %s %s %s %s %s Z" % (f(cx - r), f(cy - r * 0.3), f(cx - r * 0.4), f(cy - r * 0.8), f(cx), f(cy - r * 1.5))


def drop(d, cx, cy, r, col=None):
    col = col or P["orange"]
    return g([path(juice_drop_path(cx, cy, r), d.shade(col, 0.5, 0.25), INK, max(2, r * 0.16)),
              ellipse(cx - r * 0.35, cy - r * 0.05, r * 0.18, r * 0.32, P["white"], op=0.7, rot=20)])


def coin(d, cx, cy, r, emblem="drop"):
    """A gold coin; juice coins carry a drop, the gold currency a star."""
    els = [circle(cx, cy + r * 0.08, r, P["gold_d"], INK, r * 0.12),
           circle(cx, cy, r * 0.98, d.shade(P["gold"], 0.55, 0.25), INK, r * 0.12),
           circle(cx, cy, r * 0.72, None, "#fff0a0", r * 0.08, op=0.8)]
    if emblem == "drop":
        els.append(drop(d, cx, cy + r * 0.1, r * 0.34, P["orange"]))
    else:
        els.append(poly(star_pts(cx, cy + r * 0.02, r * 0.46, r * 0.2, 5), P["gold_d"], INK, r * 0.07))
    els.append(ellipse(cx - r * 0.45, cy - r * 0.45, r * 0.2, r * 0.12, P["white"], op=0.7, rot=-40))
    return g(els)


def rays(cx, cy, r1, r2, n, col, op=1.0, rot=0, w=0.5):
    els = []
    for i in range(n):
        a = math.radians(rot + i * 360.0 / n)
        da = math.pi / n * w
        els.append(poly([(cx + r1 * math.cos(a - da), cy + r1 * math.sin(a - da)),
                         (cx + r2 * math.cos(a), cy + r2 * math.sin(a)),
                         (cx + r1 * math.cos(a + da), cy + r1 * math.sin(a + da))], col, op=op))
    return g(els)


def make_skill_fx():
    # skill 0: a giant blade, point down, with a white-hot edge
    d = Doc(340, 340)
    d.add(circle(170, 250, 80, d.rad([(0, "#ffffff", 0.9), (0.5, "#fff3a0", 0.6), (1, "#ffd43b", 0)])))
    d.add(path("M150 20 L190 20 L196 250 L170 320 L144 250 Z", d.lin([(0, "#f4f8ff"), (1, "#9fb4d8")]), INK, 6))
    d.add(path("M170 30 L176 250 L170 300 Z", "#ffffff", op=0.8))
    d.add(rect(110, 12, 120, 22, 8, d.shade(P["gold"], 0.5, 0.25), INK, 5))
    d.add(rect(158, -40, 24, 56, 8, P["brown"], INK, 5))
    d.add(rays(170, 262, 30, 86, 10, "#ffffff", 0.85, 18, 0.3))
    write("fx/big_hit", d)

    # skill 1: a red, flickering aura
    d = Doc(360, 360)
    d.add(circle(180, 180, 176, d.rad([(0, "#ffd0c0", 0.0), (0.45, P["red"], 0.45), (0.8, P["orange"], 0.3),
                                       (1, P["orange"], 0)])))
    d.add(rays(180, 180, 90, 176, 14, P["orange"], 0.35, 0, 0.35))
    d.add(rays(180, 180, 70, 150, 14, P["red"], 0.35, 12, 0.3))
    write("fx/frenzy_glow", d)

    # skill 3: juice drops and coins falling round the target
    d = Doc(440, 320)
    rnd = random.Random(31)
    for k in range(14):
        x, y = 30 + rnd.random() * 380, 20 + rnd.random() * 270
        if k % 3 == 0:
            d.add(coin(d, x, y, 14 + rnd.random() * 6))
        else:
            d.add(drop(d, x, y, 9 + rnd.random() * 6, P["orange"] if k % 2 else P["yellow"]))
    write("fx/juice_rain", d)

    # skill 4: a golden ring of light on the ground with sparks
    d = Doc(720, 200)
    d.add(ellipse(360, 110, 350, 80, d.rad([(0, "#fff6b0", 0.0), (0.6, P["yellow"], 0.45), (0.9, P["gold"], 0.35),
                                            (1, P["gold"], 0)])))
    d.add(ellipse(360, 110, 330, 66, None, "#fff07a", 5, op=0.7))
    for k in range(9):
        x = 60 + k * 75
        d.add(poly(star_pts(x, 60 + (k % 3) * 22, 12, 5, 4), "#ffffff", op=0.85))
    write("fx/partner_glow", d)


def make_fx():
    d = Doc(64, 64)
    d.add(coin(d, 32, 31, 28))
    write("fx/coin", d)

    # a spinning coin: the disc narrowing to its edge and back
    for k, sx in enumerate((1.0, 0.62, 0.18, 0.62)):
        d = Doc(64, 64)
        d.add(g([coin(d, 32, 31, 28)], "translate(32 0) scale(%s 1) translate(-32 0)" % f(sx)))
        write("fx/coin_spin_%d" % k, d)

    d = Doc(40, 40)
    d.add(drop(d, 20, 21, 12))
    write("fx/juice_drop", d)

    d = Doc(160, 160)
    glow = d.rad([(0, "#ffffff", 1), (0.35, "#fff6b0", 0.9), (1, "#ffd43b", 0)])
    d.add(circle(80, 80, 78, glow), rays(80, 80, 14, 76, 8, "#ffffff", 0.9, 22.5, 0.35),
          rays(80, 80, 10, 50, 8, "#fff3a0", 0.9, 0, 0.4), circle(80, 80, 14, "#ffffff"))
    write("fx/flash", d)

    d = Doc(120, 120)
    glow = d.rad([(0, "#ffffff", 1), (0.3, "#bff3ff", 0.95), (0.65, "#6ccff6", 0.45), (1, "#6ccff6", 0)])
    d.add(circle(60, 60, 58, glow), circle(60, 60, 12, "#ffffff"))
    write("fx/trail", d)

    for i, (a0, a1, cy) in enumerate([(200, 340, 260), (-30, 110, 140), (150, 290, 200)]):
        d = Doc(420, 420)
        cx = 210
        out = crescent(cx, cy if i != 1 else 170, 170, a0, a1, 70)
        mid = crescent(cx, cy if i != 1 else 170, 170, a0 + 6, a1 - 6, 40)
        core = crescent(cx, cy if i != 1 else 170, 170, a0 + 12, a1 - 12, 16)
        d.add(poly(out, "#7fe3ff", op=0.55), poly(mid, "#e8fbff", op=0.9), poly(core, "#ffffff"))
        write("fx/slash_%d" % i, d)

    d = Doc(420, 420)
    glow = d.rad([(0, "#ffffff", 0.9), (0.4, "#fff3a0", 0.6), (1, "#ffd43b", 0)])
    d.add(circle(210, 210, 200, glow), rays(210, 210, 70, 205, 12, "#ffffff", 0.7, 0, 0.3))
    for k in range(10):
        a = math.radians(k * 36 + 10)
        d.add(drop(d, 210 + 150 * math.cos(a), 210 + 150 * math.sin(a), 16, [P["orange"], P["pink"], P["lime"]][k % 3]))
    d.add(circle(210, 210, 120, None, "#ffffff", 10, op=0.8))
    write("fx/explore", d)

    d = Doc(300, 300)
    ring = d.rad([(0, "#fff3a0", 0), (0.7, "#ffd43b", 0.25), (0.86, "#fff3a0", 0.9), (1, "#ffd43b", 0)])
    d.add(circle(150, 150, 148, ring))
    arrow = [(150, 60), (215, 135), (180, 135), (180, 215), (120, 215), (120, 135), (85, 135)]
    d.add(poly(arrow, d.lin([(0, "#fff9c0"), (1, P["gold"])]), INK, 7))
    d.add(poly(star_pts(70, 80, 18, 7, 4), "#ffffff"), poly(star_pts(232, 200, 14, 5, 4), "#ffffff"))
    write("fx/level_up", d)

    d = Doc(64, 64)
    d.add(poly(star_pts(32, 32, 30, 7, 4), "#ffffff"), poly(star_pts(32, 32, 18, 5, 4, -45), "#fff3a0", op=0.9))
    write("fx/sparkle", d)

    # backdrops of the three damage texts (the number itself is a text label on top)
    d = Doc(240, 110)
    d.add(rect(20, 28, 200, 56, 28, INK, op=0.35))
    write("fx/damage_plain", d)

    d = Doc(240, 110)
    burst = []
    for i in range(28):
        a = 2 * math.pi * i / 28
        r = 1.0 if i % 2 == 0 else 0.72
        burst.append((120 + 116 * r * math.cos(a), 55 + 52 * r * math.sin(a)))
    d.add(poly(burst, d.lin([(0, "#fff3a0"), (1, P["orange"])]), INK, 5))
    d.add(poly([(120 + 0.8 * (x - 120), 55 + 0.8 * (y - 55)) for x, y in burst], None, "#fffbe0", 3, op=0.8))
    write("fx/damage_crit", d)

    d = Doc(240, 110)
    burst = []
    for i in range(22):
        a = 2 * math.pi * i / 22
        r = 1.0 if i % 2 == 0 else 0.62 + 0.1 * math.sin(i * 1.7)
        burst.append((120 + 116 * r * math.cos(a), 55 + 52 * r * math.sin(a)))
    d.add(poly(burst, d.lin([(0, "#ff8a7a"), (1, P["red_d"])]), INK, 5))
    # skull badge on the top-left spike, clear of the number in the middle
    d.add(circle(30, 24, 16, P["cream"], INK, 4), rect(22, 32, 16, 11, 3, P["cream"], INK, 4),
          circle(24.5, 24, 4, INK), circle(35.5, 24, 4, INK))
    write("fx/damage_kill", d)


# ---------------------------------------------------------------------------------------------
# Heroes (360 x 340, facing right, feet at y 311). One rig, posed by a few angles.
# ---------------------------------------------------------------------------------------------
WARRIOR = {"armor": "#3d7be0", "trim": P["gold"], "cape": P["red"], "plume": P["red"], "hat": "helmet",
           "blade": 112, "shield": True}
ROGUE = {"armor": "#5a9c38", "trim": P["gold"], "cape": "#2ec4b6", "plume": "#2ec4b6", "hat": "hood",
         "blade": 80, "shield": False}

POSES = {
    # lean: body tilt (deg); arm: arm angle (0 = right, -90 = up); sword: relative to the arm;
    # dx, dy: body shift; legs: spread (deg); swoosh: (a0, a1) around the shoulder or None
    "idle": dict(lean=0, arm=60, sword=-150, dx=0, dy=0, legs=8, swoosh=None),
    "attack_1": dict(lean=12, arm=35, sword=0, dx=8, dy=0, legs=18, swoosh=(-110, 40)),
    "attack_2": dict(lean=6, arm=-5, sword=0, dx=14, dy=0, legs=22, swoosh=(-70, 30)),
    "attack_3": dict(lean=16, arm=-8, sword=6, dx=30, dy=0, legs=28, swoosh="thrust"),
    "attack_4": dict(lean=-10, arm=-75, sword=-8, dx=6, dy=-12, legs=14, swoosh=(90, -70)),
    "attack_5": dict(lean=-4, arm=-175, sword=0, dx=0, dy=0, legs=20, swoosh=(-200, 120)),
    "attack_6": dict(lean=14, arm=55, sword=18, dx=10, dy=-36, legs=-20, swoosh=(-90, 80)),
    "strike_0": dict(lean=12, arm=30, sword=0, dx=10, dy=0, legs=18, swoosh=(-100, 35)),
    "strike_1": dict(lean=8, arm=-6, sword=0, dx=22, dy=0, legs=24, swoosh="thrust"),
    "strike_2": dict(lean=-8, arm=-70, sword=-6, dx=6, dy=-10, legs=14, swoosh=(80, -70)),
    "recoil_0": dict(lean=-8, arm=-120, sword=-20, dx=-8, dy=0, legs=12, swoosh=None),
    "recoil_1": dict(lean=-10, arm=160, sword=10, dx=-12, dy=0, legs=14, swoosh=None),
    "recoil_2": dict(lean=4, arm=90, sword=-30, dx=-4, dy=4, legs=10, swoosh=None),
}


def _rot(px, py, cx, cy, deg):
    a = math.radians(deg)
    x, y = px - cx, py - cy
    return cx + x * math.cos(a) - y * math.sin(a), cy + x * math.sin(a) + y * math.cos(a)


def hero(d, style, pose):
    q = POSES[pose]
    hx, hy = 126 + q["dx"], 236 + q["dy"]
    lean = q["lean"]
    armor = style["armor"]
    els = []
    els.append(shadow(130 + q["dx"] * 0.5, 306, 70 if q["dy"] > -20 else 50, 11))
    # swoosh behind the body
    sx, sy = _rot(hx + 14, hy - 64, hx, hy, lean)
    if q["swoosh"] == "thrust":
        for k, (oy, ln) in enumerate([(-18, 120), (0, 150), (18, 110)]):
            els.append(poly([(sx + 60, sy + oy - 5), (sx + 60 + ln, sy + oy), (sx + 60, sy + oy + 5)],
                            "#bff3ff", op=0.85))
    elif q["swoosh"]:
        a0, a1 = q["swoosh"]
        els.append(poly(crescent(sx, sy, style["blade"] + 30, a0, a1, 46), "#8fe6ff", op=0.5))
        els.append(poly(crescent(sx, sy, style["blade"] + 34, a0 + 5, a1 - 5, 18), "#ffffff", op=0.85))
    body = []
    # cape
    body.append(path("M-26 -76 C-60 -50 -70 -10 -64 14 C-44 8 -30 12 -14 6 L10 -70 Z", style["cape"], INK, 5))
    body.append(path("M-50 -30 C-56 -10 -58 2 -60 10", None, dark(style["cape"], 0.25), 4))
    # legs
    sp = q["legs"]
    for side, ang in ((-1, sp), (1, -sp)):
        lx = side * 14
        leg = [rect(lx - 12, -6, 24, 44, 10, dark(armor, 0.35), INK, 5),
               rect(lx - 14, 30, 32, 22, 9, P["brown_d"], INK, 5)]
        body.append(g(leg, "rotate(%s %s 0)" % (f(ang), f(lx))))
    # back arm with shield
    if style["shield"]:
        body.append(g([circle(-30, -40, 32, d.shade(P["red"], 0.35, 0.3), INK, 5),
                       circle(-30, -40, 20, None, P["gold"], 6), circle(-30, -40, 7, P["gold"], INK, 3)]))
    else:
        body.append(circle(-24, -44, 11, P["skin"], INK, 4))
    # torso
    body.append(rect(-34, -82, 68, 86, 26, d.shade(armor, 0.4, 0.3), INK, 6))
    body.append(rect(-34, -16, 68, 14, 6, style["trim"], INK, 4))
    body.append(rect(-8, -17, 16, 16, 4, P["yellow_l"], INK, 3))
    body.append(path("M-20 -70 Q0 -58 20 -70", None, light(armor, 0.5), 4, op=0.8))
    # head
    hxh, hyh = 4, -124
    body.append(circle(hxh, hyh, 52, d.shade(P["skin"], 0.35, 0.18), INK, 6))
    if style["hat"] == "helmet":
        body.append(path("M%s %s A54 54 0 0 1 %s %s L%s %s Q%s %s %s %s Z" % (
            f(hxh - 56), f(hyh + 4), f(hxh + 56), f(hyh + 4), f(hxh + 56), f(hyh - 4),
            f(hxh), f(hyh - 14), f(hxh - 56), f(hyh - 4)), d.shade(P["steel"], 0.5, 0.35), INK, 6))
        body.append(rect(hxh - 58, hyh - 8, 116, 16, 8, P["steel"], INK, 5))
        body.append(path("M%s %s C%s %s %s %s %s %s" % (f(hxh - 4), f(hyh - 52), f(hxh - 30), f(hyh - 96),
                                                       f(hxh - 70), f(hyh - 80), f(hxh - 80), f(hyh - 50)),
                         None, INK, 26))
        body.append(path("M%s %s C%s %s %s %s %s %s" % (f(hxh - 4), f(hyh - 52), f(hxh - 30), f(hyh - 96),
                                                       f(hxh - 70), f(hyh - 80), f(hxh - 80), f(hyh - 50)),
                         None, style["plume"], 16))
    else:
        body.append(path("M%s %s A56 56 0 0 1 %s %s L%s %s Q%s %s %s %s Z" % (
            f(hxh - 58), f(hyh + 10), f(hxh + 58), f(hyh + 10), f(hxh + 48), f(hyh - 10),
            f(hxh), f(hyh - 24), f(hxh - 48), f(hyh - 10)), d.shade(style["cape"], 0.3, 0.3), INK, 6))
        body.append(path("M%s %s L%s %s L%s %s Z" % (f(hxh - 50), f(hyh - 4), f(hxh - 92), f(hyh + 14),
                                                    f(hxh - 58), f(hyh + 22)), style["cape"], INK, 5))
        body.append(rect(hxh - 40, hyh + 30, 84, 16, 8, dark(style["cape"], 0.2), INK, 5))
    # eyes look at the target
    for ex in (hxh + 8, hxh + 34):
        body.append(ellipse(ex, hyh + 8, 7, 10, INK))
        body.append(circle(ex + 2, hyh + 4, 3, P["white"]))
    body.append(ellipse(hxh + 44, hyh + 24, 8, 5, P["pink"], op=0.6))
    body.append(path("M%s %s Q%s %s %s %s" % (f(hxh + 14), f(hyh + 28), f(hxh + 22), f(hyh + 34),
                                              f(hxh + 30), f(hyh + 28)), None, INK, 4))
    # front arm with the weapon
    arm = q["arm"]
    blade = style["blade"]
    fill_blade = d.lin([(0, "#ffffff"), (0.5, P["steel"]), (1, "#8e9bb5")], 0, 0, 0, 1)
    if style.get("weapon") == "staff":
        orb = d.rad([(0, "#ffffff"), (0.5, "#c9a6ff"), (1, P["purple"])])
        weapon = g([path("M-10 0 L%s 0" % f(blade + 20), None, INK, 14), path("M-10 0 L%s 0" % f(blade + 20), None, P["brown"], 8),
                    circle(blade + 34, 0, 30, d.rad([(0, "#e6d6ff", 0.8), (1, "#c9a6ff", 0)])),
                    circle(blade + 34, 0, 16, orb, INK, 4), circle(blade + 29, -5, 5, "#ffffff", op=0.8)],
                   "translate(36 0) rotate(%s)" % f(q["sword"]))
    else:
        weapon = None
    weapon = weapon or g([rect(-6, -5, 24, 10, 4, P["brown_d"], INK, 3),
                rect(18, -18, 10, 36, 4, P["gold"], INK, 4),
                path("M28 -10 L%s -9 L%s 0 L%s 9 L28 10 Z" % (f(28 + blade - 16), f(28 + blade), f(28 + blade - 16)),
                     fill_blade, INK, 5),
                path("M34 0 L%s 0" % f(28 + blade - 20), None, "#ffffff", 3, op=0.9),
                circle(-8, 0, 6, P["gold"], INK, 3)],
               "translate(36 0) rotate(%s)" % f(q["sword"]))
    body.append(g([path("M0 0 L34 0", None, INK, 26), path("M0 0 L34 0", None, dark(armor, 0.1), 16),
                   weapon, circle(36, 0, 12, P["skin"], INK, 4)],
                  "translate(14 -64) rotate(%s)" % f(arm)))
    els.append(g(body, "translate(%s %s) rotate(%s)" % (f(hx), f(hy), f(lean))))
    if pose == "attack_6":
        els.append(poly(star_pts(236, 292, 34, 14, 8), "#fff3a0", INK, 4))
    # the rig is drawn on a 280 x 320 grid; the canvas leaves room for the weapon's reach
    return [g(els, "translate(40 30) scale(0.92)")]


def make_heroes():
    for pose in ["idle"] + ["attack_%d" % i for i in range(1, 7)]:
        d = Doc(360, 340)
        d.add(*hero(d, WARRIOR, pose))
        write("hero/warrior_" + pose, d)
    for pose in ["idle", "strike_0", "strike_1", "strike_2", "recoil_0", "recoil_1", "recoil_2"]:
        d = Doc(360, 340)
        d.add(*hero(d, ROGUE, pose))
        write("hero/sprite_" + pose, d)


# ---------------------------------------------------------------------------------------------
# A tiny stroke font for drawn words (no text elements in sprites). Glyph box: width x 100.
# ---------------------------------------------------------------------------------------------
GLYPHS = {
    "Q": (64, "M32 0 C70 0 70 100 32 100 C-6 100 -6 0 32 0 Z M40 72 L66 104"),
    "U": (56, "M0 0 V62 C0 108 56 108 56 62 V0"),
    "I": (0, "M0 0 V100"),
    "L": (46, "M0 0 V100 H46"),
    "A": (64, "M0 100 L32 0 L64 100 M14 64 H50"),
    "S": (54, "M52 14 C42 -4 2 -2 2 24 C2 50 54 44 54 74 C54 104 8 106 0 84"),
    "T": (60, "M0 0 H60 M30 0 V100"),
    "R": (54, "M0 100 V0 H28 C62 0 62 52 28 52 H0 M26 52 L54 100"),
    "E": (46, "M46 0 H0 V100 H46 M0 50 H38"),
    "F": (46, "M46 0 H0 V100 M0 50 H38"),
    "H": (54, "M0 0 V100 M54 0 V100 M0 50 H54"),
    "P": (50, "M0 100 V0 H24 C58 0 58 54 24 54 H0"),
    "O": (64, "M32 0 C70 0 70 100 32 100 C-6 100 -6 0 32 0 Z"),
    "G": (60, "M58 16 C48 -4 0 -6 0 50 C0 108 60 108 60 60 H34"),
    "N": (56, "M0 100 V0 L56 100 V0"),
    "K": (54, "M0 0 V100 M54 0 L4 58 M20 40 L56 100"),
    "V": (64, "M0 0 L32 100 L64 0"),
    "M": (70, "M0 100 V0 L35 60 L70 0 V100"),
    "D": (56, "M0 0 V100 H20 C70 100 70 0 20 0 Z"),
    "C": (58, "M58 16 C48 -4 0 -6 0 50 C0 106 48 104 58 84"),
    "B": (52, "M0 0 V100 H28 C60 100 60 50 26 50 H0 M0 50 H24 C54 50 54 0 24 0 H0"),
    "W": (84, "M0 0 L20 100 L42 30 L64 100 L84 0"),
    "Y": (60, "M0 0 L30 50 L60 0 M30 50 V100"),
    "!": (0, "M0 0 V64 M0 98 V100"),
    " ": (30, ""),
}


def word_paths(word, x, y, size, gap=26):
    """Returns (path data, width) of a word at (x, y) top-left, cap height = size."""
    k = size / 100.0
    out, cx = [], 0.0
    for ch in word:
        w, dd = GLYPHS[ch]
        if dd:
            out.append(_transform_path(dd, x + cx * k, y, k))
        cx += w + gap
    return " ".join(out), (cx - gap) * k


def _transform_path(dd, ox, oy, k):
    toks = dd.replace(",", " ").split()
    res, nums, cmd = [], [], None
    out = []
    i = 0
    # every command here uses absolute coordinates in x y pairs, or H / V single values
    while i < len(toks):
        t = toks[i]
        if t[0].isalpha():
            cmd = t[0]
            out.append(cmd)
            t = t[1:]
            if not t:
                i += 1
                continue
        v = float(t)
        if cmd == "H":
            out.append(f(ox + v * k))
        elif cmd == "V":
            out.append(f(oy + v * k))
        else:
            nums.append(v)
            if len(nums) == 2:
                out.append("%s %s" % (f(ox + nums[0] * k), f(oy + nums[1] * k)))
                nums = []
        i += 1
    return " ".join(out)


def word(d, text, cx, y, size, colors=None, sw=None, gap=26, outline=True):
    """A bubbly word, centred on cx: ink outline, coloured body and a light top stroke."""
    _, w = word_paths(text, 0, 0, size, gap)
    dd, _ = word_paths(text, cx - w / 2, y, size, gap)
    sw = sw or size * 0.26
    c1, c2 = colors or (P["yellow"], P["orange"])
    els = []
    if outline:
        els.append(path(dd, None, INK, sw + size * 0.16))
    els.append(path(dd, None, c2, sw))
    els.append(g([path(dd, None, c1, sw * 0.62)], "translate(0 %s)" % f(-sw * 0.12)))
    els.append(g([path(dd, None, "#ffffff", sw * 0.16, op=0.7)], "translate(%s %s)" % (f(-sw * 0.1), f(-sw * 0.3))))
    return g(els), w


# ---------------------------------------------------------------------------------------------
# Loading scene
# ---------------------------------------------------------------------------------------------
def make_loading():
    d = Doc(720, 1280)
    d.add(rect(0, 0, 720, 1280, 0, d.lin([(0, "#ffcf6b"), (0.45, "#ff9a6b"), (1, "#ff6f9a")])))
    d.add(rays(360, 470, 60, 1100, 16, "#ffffff", 0.12, 0, 0.5))
    d.add(circle(360, 470, 260, d.rad([(0, "#ffffff", 0.55), (1, "#ffffff", 0)])))
    random.seed(11)
    for i in range(26):
        x, y = random.random() * 720, 760 + random.random() * 500
        d.add(drop(d, x, y, 8 + random.random() * 14, [P["orange"], P["pink"], P["lime"], P["yellow"]][i % 4]))
    for x, y, r in [(110, 1180, 120), (610, 1210, 140), (360, 1260, 150)]:
        d.add(circle(x, y, r, "#ffffff", op=0.18))
    write("loading/bg", d)

    d = Doc(600, 220)
    wd, w = word(d, "QUILLAST", 300, 62, 92, (P["yellow_l"], P["orange"]))
    d.add(g([path(word_paths("QUILLAST", 300 - w / 2, 62, 92)[0], None, INK, 46, op=0.25)], "translate(0 10)"))
    d.add(wd)
    write("loading/logo_title", d)

    d = Doc(520, 100)
    rib = d.lin([(0, P["red"]), (1, P["red_d"])])
    d.add(poly([(10, 30), (70, 30), (70, 86), (10, 86), (34, 58)], P["red_d"], INK, 5),
          poly([(510, 30), (450, 30), (450, 86), (510, 86), (486, 58)], P["red_d"], INK, 5),
          path("M50 20 Q260 0 470 20 L470 78 Q260 58 50 78 Z", rib, INK, 6),
          path("M70 30 Q260 12 450 30", None, "#ff9aa4", 4, op=0.8))
    for x in range(110, 420, 50):
        d.add(poly(star_pts(x + 25, 44, 12, 5), P["yellow_l"], INK, 3))
    write("loading/logo_ribbon", d)

    d = Doc(240, 240)
    els, (fx, fy, fs), _ = fr_watermelon(d)
    sword = g([rect(-6, -8, 40, 16, 6, P["brown_d"], INK, 4), rect(30, -24, 14, 48, 6, P["gold"], INK, 4),
               path("M44 -12 L170 -10 L196 0 L170 10 L44 12 Z", d.lin([(0, "#ffffff"), (1, "#98a6c0")]), INK, 6)],
              "translate(8 238) rotate(-45) scale(1.45)")
    d.add(sword, g(els + [face(fx, fy, fs * 1.15, "happy")], "translate(6 10) scale(0.74)"))
    write("loading/logo_fruit", d)

    d = Doc(120, 120)
    d.add(circle(60, 60, 58, d.rad([(0, "#ffffff", 0.9), (1, "#fff3a0", 0)])),
          poly(star_pts(60, 60, 56, 10, 4), "#ffffff"), poly(star_pts(60, 60, 30, 8, 4, -45), "#fff3a0"))
    write("loading/logo_shine", d)

    d = Doc(560, 56)
    d.add(rect(4, 6, 552, 46, 23, INK, op=0.35), rect(4, 2, 552, 46, 23, "#fff6e0", INK, 5),
          rect(14, 10, 532, 30, 15, "#7a4a3a", op=0.35))
    write("loading/bar_frame", d)

    d = Doc(532, 30)
    d.add(rect(0, 0, 532, 30, 15, d.lin([(0, "#c8ff7a"), (0.5, P["lime"]), (1, P["green"])])),
          rect(10, 4, 512, 8, 4, "#ffffff", op=0.55))
    for x in range(30, 500, 60):
        d.add(poly([(x, 28), (x + 20, 2), (x + 40, 2), (x + 20, 28)], "#ffffff", op=0.15))
    write("loading/bar_fill", d)

    # gameImage: the warrior facing a fruit on a round stage card
    d = Doc(640, 400)
    d.add(rect(8, 14, 624, 380, 40, INK, op=0.3), rect(8, 8, 624, 376, 40, d.lin([(0, "#8fe0ff"), (1, "#d9f7ff")]), INK, 7))
    d.add(path("M14 300 Q160 250 320 280 Q480 310 626 262 L626 344 Q626 378 592 378 L48 378 Q14 378 14 344 Z",
               d.lin([(0, P["lime"]), (1, P["green"])]), None))
    d.add(rays(470, 200, 40, 180, 10, "#ffffff", 0.25))
    d.add(g(hero(d, WARRIOR, "attack_2"), "translate(40 40) scale(0.95)"))
    els, (fx, fy, fs), _ = fr_apple(d)
    d.add(g(els + [face(fx, fy, fs * 1.15, "hit")], "translate(370 60) scale(0.95)"))
    d.add(g([poly(star_pts(0, 0, 34, 14, 8), "#fff3a0", INK, 4)], "translate(400 150)"))
    write("loading/game_image", d)

    d = Doc(256, 256)
    d.add(rect(8, 14, 240, 236, 56, INK, op=0.3), rect(8, 8, 240, 236, 56, d.lin([(0, "#ffcf6b"), (1, "#ff6f9a")]), INK, 8),
          rays(128, 120, 30, 170, 12, "#ffffff", 0.18))
    els, (fx, fy, fs), _ = fr_watermelon(d)
    sword = g([rect(-6, -8, 40, 16, 6, P["brown_d"], INK, 4), rect(30, -24, 14, 48, 6, P["gold"], INK, 4),
               path("M44 -12 L170 -10 L196 0 L170 10 L44 12 Z", d.lin([(0, "#ffffff"), (1, "#98a6c0")]), INK, 6)],
              "translate(30 232) rotate(-45) scale(1.3)")
    d.add(sword, g(els + [face(fx, fy, fs * 1.2, "happy")], "translate(34 30) scale(0.64)"))
    write("app/icon", d)


# ---------------------------------------------------------------------------------------------
# Scenery objects, drawn with their foot at (x, y) and scaled by k
# ---------------------------------------------------------------------------------------------
def smooth_open(pts):
    d = "M%s %s" % (f(pts[0][0]), f(pts[0][1]))
    n = len(pts)
    for i in range(n - 1):
        p0, p1, p2, p3 = pts[max(i - 1, 0)], pts[i], pts[i + 1], pts[min(i + 2, n - 1)]
        c1 = (p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6)
        d += "C%s %s %s %s %s %s" % (f(c1[0]), f(c1[1]), f(c2[0]), f(c2[1]), f(p2[0]), f(p2[1]))
    return d


def hills(W, H, base, amp, waves, phase, fill, stroke=None, sw=0):
    pts = []
    n = 24
    for i in range(n + 1):
        x = -20 + (W + 40) * i / n
        y = base - amp * (0.6 * math.sin(waves * 2 * math.pi * i / n + phase) +
                          0.4 * math.sin(waves * 3.7 * math.pi * i / n + phase * 2.1))
        pts.append((x, y))
    dd = smooth_open(pts) + " L%s %s L-20 %s Z" % (f(W + 20), f(H + 20), f(H + 20))
    return path(dd, fill, stroke, sw)


def cloud(x, y, k, op=0.9, col="#ffffff"):
    return g([ellipse(x, y, 90 * k, 26 * k, col), circle(x - 40 * k, y - 14 * k, 32 * k, col),
              circle(x + 8 * k, y - 30 * k, 42 * k, col), circle(x + 50 * k, y - 10 * k, 28 * k, col)], op=op)


def sun(d, x, y, k, col="#fff3a0"):
    return g([circle(x, y, 130 * k, d.rad([(0, "#ffffff", 0.6), (1, col, 0)])),
              circle(x, y, 58 * k, d.shade(col, 0.5, 0.05), "#ffd43b", 5 * k)])


def moon(d, x, y, k):
    return g([circle(x, y, 150 * k, d.rad([(0, "#fff6d0", 0.45), (1, "#fff6d0", 0)])),
              circle(x, y, 60 * k, d.shade("#fff6d0", 0.5, 0.1)),
              circle(x - 18 * k, y - 10 * k, 12 * k, "#e8dcb0", op=0.8),
              circle(x + 20 * k, y + 18 * k, 8 * k, "#e8dcb0", op=0.8)])


def tree(d, x, y, k, col=None):
    col = col or "#5cc24a"
    return g([rect(x - 12 * k, y - 90 * k, 24 * k, 90 * k, 8 * k, P["brown"], INK, 5 * k),
              circle(x - 38 * k, y - 110 * k, 46 * k, d.shade(col, 0.35, 0.3), INK, 5 * k),
              circle(x + 36 * k, y - 112 * k, 44 * k, d.shade(col, 0.35, 0.3), INK, 5 * k),
              circle(x, y - 150 * k, 56 * k, d.shade(col, 0.4, 0.3), INK, 5 * k),
              circle(x - 20 * k, y - 170 * k, 12 * k, "#ffffff", op=0.35),
              circle(x + 26 * k, y - 120 * k, 9 * k, P["red"], INK, 3 * k),
              circle(x - 30 * k, y - 100 * k, 9 * k, P["red"], INK, 3 * k)])


def palm(d, x, y, k, lean=1):
    top = (x + 50 * k * lean, y - 230 * k)
    els = [path("M%s %s Q%s %s %s %s" % (f(x), f(y), f(x - 10 * k * lean), f(y - 130 * k), f(top[0]), f(top[1])),
                None, INK, 30 * k),
           path("M%s %s Q%s %s %s %s" % (f(x), f(y), f(x - 10 * k * lean), f(y - 130 * k), f(top[0]), f(top[1])),
                None, "#c98a4a", 20 * k)]
    for a in (-170, -130, -90, -50, -10, 30, 150):
        r = math.radians(a)
        tx, ty = top[0] + 110 * k * math.cos(r), top[1] + 70 * k * math.sin(r) + 40 * k
        els.append(path("M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (
            f(top[0]), f(top[1]), f((top[0] + tx) / 2), f(min(top[1], ty) - 40 * k), f(tx), f(ty),
            f((top[0] + tx) / 2), f(min(top[1], ty) - 10 * k), f(top[0]), f(top[1])), "#3fae4a", INK, 4 * k))
    els.append(circle(top[0] - 8 * k, top[1] + 10 * k, 12 * k, "#8a5a2e", INK, 3 * k))
    els.append(circle(top[0] + 12 * k, top[1] + 12 * k, 12 * k, "#8a5a2e", INK, 3 * k))
    return g(els)


def cactus(d, x, y, k):
    col = d.shade("#5aa84a", 0.35, 0.3)
    return g([rect(x - 55 * k, y - 120 * k, 26 * k, 60 * k, 13 * k, col, INK, 5 * k),
              rect(x - 55 * k, y - 74 * k, 50 * k, 24 * k, 12 * k, col, INK, 5 * k),
              rect(x + 26 * k, y - 150 * k, 26 * k, 70 * k, 13 * k, col, INK, 5 * k),
              rect(x + 5 * k, y - 98 * k, 47 * k, 24 * k, 12 * k, col, INK, 5 * k),
              rect(x - 22 * k, y - 190 * k, 44 * k, 190 * k, 22 * k, col, INK, 5 * k),
              circle(x, y - 196 * k, 10 * k, P["pink"], INK, 3 * k),
              path("M%s %s L%s %s" % (f(x - 6 * k), f(y - 170 * k), f(x - 6 * k), f(y - 20 * k)), None, "#8ed16e", 4 * k)])


def pine(d, x, y, k, snow=True):
    els = [rect(x - 10 * k, y - 40 * k, 20 * k, 40 * k, 5 * k, P["brown_d"], INK, 4 * k)]
    for i, (w, h, yy) in enumerate([(90, 80, 40), (72, 76, 95), (52, 70, 146)]):
        base = y - yy * k
        els.append(poly([(x - w * k, base), (x, base - h * k - 20 * k), (x + w * k, base)], d.shade("#2e8f62", 0.3, 0.3), INK, 5 * k))
        if snow:
            els.append(path("M%s %s L%s %s L%s %s Q%s %s %s %s Q%s %s %s %s Z" % (
                f(x - w * 0.45 * k), f(base - h * 0.55 * k), f(x), f(base - h * k - 20 * k), f(x + w * 0.45 * k), f(base - h * 0.55 * k),
                f(x + w * 0.2 * k), f(base - h * 0.45 * k), f(x), f(base - h * 0.55 * k),
                f(x - w * 0.2 * k), f(base - h * 0.45 * k), f(x - w * 0.45 * k), f(base - h * 0.55 * k)), "#ffffff", INK, 3 * k))
    return g(els)


def mushroom(d, x, y, k, col=None):
    col = col or "#ff6fa5"
    return g([circle(x, y - 80 * k, 110 * k, d.rad([(0, col, 0.45), (1, col, 0)])),
              rect(x - 18 * k, y - 70 * k, 36 * k, 70 * k, 14 * k, "#f3e6ff", INK, 5 * k),
              path("M%s %s Q%s %s %s %s Z" % (f(x - 70 * k), f(y - 64 * k), f(x), f(y - 170 * k), f(x + 70 * k), f(y - 64 * k)),
                   d.shade(col, 0.4, 0.3), INK, 5 * k),
              circle(x - 28 * k, y - 96 * k, 11 * k, "#ffffff", op=0.85), circle(x + 20 * k, y - 116 * k, 14 * k, "#ffffff", op=0.85),
              circle(x + 40 * k, y - 80 * k, 8 * k, "#ffffff", op=0.85)])


def mesa(x, y, k, col):
    return path("M%s %s L%s %s Q%s %s %s %s L%s %s Q%s %s %s %s L%s %s Z" % (
        f(x - 150 * k), f(y), f(x - 110 * k), f(y - 150 * k), f(x - 105 * k), f(y - 170 * k), f(x - 80 * k), f(y - 172 * k),
        f(x + 80 * k), f(y - 172 * k), f(x + 105 * k), f(y - 170 * k), f(x + 110 * k), f(y - 150 * k), f(x + 150 * k), f(y)),
        col, INK, 5 * k)


def flower(x, y, k, col):
    els = [path("M%s %s L%s %s" % (f(x), f(y), f(x), f(y - 30 * k)), None, P["green_d"], 5 * k)]
    for i in range(5):
        a = math.radians(i * 72 - 90)
        els.append(circle(x + 11 * k * math.cos(a), y - 34 * k + 11 * k * math.sin(a), 9 * k, col, INK, 2.5 * k))
    els.append(circle(x, y - 34 * k, 7 * k, P["yellow"], INK, 2.5 * k))
    return g(els)


def tuft(x, y, k, col):
    return path("M%s %s L%s %s L%s %s L%s %s L%s %s Z" % (
        f(x - 18 * k), f(y), f(x - 12 * k), f(y - 22 * k), f(x - 2 * k), f(y - 6 * k), f(x + 8 * k), f(y - 26 * k),
        f(x + 18 * k), f(y)), col)


def snowflake(x, y, k, col="#ffffff", op=0.9):
    els = []
    for i in range(3):
        a = math.radians(i * 60)
        els.append(path("M%s %s L%s %s" % (f(x - 14 * k * math.cos(a)), f(y - 14 * k * math.sin(a)),
                                           f(x + 14 * k * math.cos(a)), f(y + 14 * k * math.sin(a))), None, col, 4 * k))
    return g(els, op=op)


# ---------------------------------------------------------------------------------------------
# Backgrounds: five themes, three layers (far sky, middle scenery, near ground)
# ---------------------------------------------------------------------------------------------
THEMES = ["meadow", "beach", "canyon", "snow", "night"]


def scenery(d, theme, layer, W, H, gy, k):
    """Elements of one layer. gy is the ground line; k scales objects (1 at 720 x 1280)."""
    rnd = random.Random(theme * 10 + layer)
    e = []
    if layer == 1:
        sky = {0: ("#7fd6ff", "#e6f8ff"), 1: ("#5ec8ff", "#fff1d6"), 2: ("#ff9f5a", "#ffe7a8"),
               3: ("#9cc6ff", "#f2f7ff"), 4: ("#1e1548", "#7a4fb0")}[theme]
        e.append(rect(0, 0, W, H, 0, d.lin([(0, sky[0]), (1, sky[1])])))
        if theme == 4:
            for i in range(int(60 * max(k, 0.4))):
                x, y = rnd.random() * W, rnd.random() * gy * 0.8
                e.append(circle(x, y, (1.5 + rnd.random() * 3) * max(k, 0.5), "#ffffff", op=0.5 + rnd.random() * 0.5))
            e.append(moon(d, W * 0.74, gy * 0.22, k))
        else:
            e.append(sun(d, W * 0.76, gy * 0.2, k, "#fff3a0" if theme != 2 else "#ffe36a"))
            for i in range(4):
                e.append(cloud(W * (0.1 + 0.27 * i) + rnd.random() * 40 * k, gy * (0.12 + 0.18 * rnd.random()) + i % 2 * 60 * k,
                               k * (0.8 + 0.5 * rnd.random()), 0.85 if theme != 2 else 0.55))
        far = {0: "#a9dcc4", 1: "#9fd9e8", 2: "#e88a5a", 3: "#d6e6ff", 4: "#3b2a6e"}[theme]
        if theme == 2:
            e.append(mesa(W * 0.2, gy - 120 * k, k * 1.3, "#e07a4a"))
            e.append(mesa(W * 0.75, gy - 140 * k, k * 1.0, "#d9704a"))
            e.append(rect(0, gy - 125 * k, W, H, 0, "#eaa06a"))
        elif theme == 3:
            for x, h in [(0.15, 300), (0.5, 380), (0.85, 320)]:
                px = W * x
                e.append(poly([(px - 260 * k, gy - 100 * k), (px, gy - (100 + h) * k), (px + 260 * k, gy - 100 * k)], "#b9cdf0", INK, 4 * k))
                e.append(poly([(px - 70 * k, gy - (100 + h * 0.73) * k), (px, gy - (100 + h) * k), (px + 70 * k, gy - (100 + h * 0.73) * k),
                               (px + 30 * k, gy - (100 + h * 0.66) * k), (px, gy - (100 + h * 0.72) * k), (px - 30 * k, gy - (100 + h * 0.66) * k)], "#ffffff"))
            e.append(rect(0, gy - 104 * k, W, H, 0, "#cfe0fa"))
        else:
            e.append(hills(W, H, gy - 150 * k, 70 * k, 1.3, 0.5 + theme, far))
    elif layer == 2:
        if theme == 0:
            e.append(hills(W, H, gy - 60 * k, 40 * k, 1.0, 2.0, "#7fcf5a", INK, 5 * k))
            for x in (0.12, 0.86):
                e.append(tree(d, W * x, gy - 40 * k, k * 1.05))
            e.append(tree(d, W * 0.5, gy - 80 * k, k * 0.6, "#4cb648"))
        elif theme == 1:
            e.append(rect(0, gy - 110 * k, W, H, 0, d.lin([(0, "#38b8e8"), (1, "#1f8fd0")])))
            for i in range(6):
                y = gy - 100 * k + i * 16 * k
                e.append(path("M0 %s " % f(y) + " ".join("Q%s %s %s %s" % (f(x + 30 * k), f(y - 8 * k), f(x + 60 * k), f(y))
                                                        for x in [j * 60 * k for j in range(int(W / (60 * k)) + 1)]),
                              None, "#ffffff", 3 * k, op=0.45))
            e.append(palm(d, W * 0.12, gy + 10 * k, k * 1.1, 1))
            e.append(palm(d, W * 0.9, gy + 10 * k, k * 0.95, -1))
        elif theme == 2:
            e.append(hills(W, H, gy - 40 * k, 20 * k, 0.8, 1.0, "#f2b070", INK, 5 * k))
            e.append(cactus(d, W * 0.14, gy - 10 * k, k))
            e.append(cactus(d, W * 0.86, gy - 20 * k, k * 0.8))
            e.append(ellipse(W * 0.62, gy - 44 * k, 46 * k, 26 * k, "#b8744a", INK, 5 * k))
        elif theme == 3:
            e.append(hills(W, H, gy - 50 * k, 30 * k, 1.1, 0.3, "#eef5ff", INK, 5 * k))
            for x, kk in [(0.08, 1.1), (0.2, 0.8), (0.82, 1.0), (0.94, 0.75)]:
                e.append(pine(d, W * x, gy - 30 * k, k * kk))
        else:
            e.append(hills(W, H, gy - 60 * k, 40 * k, 1.2, 1.0, "#4a2f7e", INK, 5 * k))
            e.append(mushroom(d, W * 0.13, gy - 30 * k, k * 1.1, "#ff6fa5"))
            e.append(mushroom(d, W * 0.88, gy - 40 * k, k * 0.9, "#6ccff6"))
            e.append(mushroom(d, W * 0.28, gy - 40 * k, k * 0.5, "#ffd43b"))
    else:
        top, bot, tcol = {0: ("#9be15d", "#4cb648", "#3d9a3e"), 1: ("#ffe6a6", "#f2c46e", "#d9a452"),
                          2: ("#ffc27a", "#e88a4a", "#c96a34"), 3: ("#ffffff", "#cfe0fa", "#a9c4ee"),
                          4: ("#6a4aa8", "#3a2560", "#8a6ad0")}[theme]
        e.append(path(smooth_open([(-20, gy + 10 * k), (W * 0.3, gy - 8 * k), (W * 0.7, gy + 6 * k), (W + 20, gy - 4 * k)])
                      + " L%s %s L-20 %s Z" % (f(W + 20), f(H + 20), f(H + 20)), d.lin([(0, top), (0.35, bot), (1, dark(bot, 0.3))]), INK, 6 * k))
        e.append(path(smooth_open([(-20, gy + 22 * k), (W * 0.3, gy + 6 * k), (W * 0.7, gy + 20 * k), (W + 20, gy + 10 * k)]),
                      None, "#ffffff", 5 * k, op=0.35))
        for i in range(int(26 * max(k, 0.35))):
            x = rnd.random() * W
            y = gy + 40 * k + rnd.random() * (H - gy - 40 * k)
            if k == 1.0 and any(x0 <= x <= x1 and y0 <= y <= y1 for x0, y0, x1, y1 in KEEP_CLEAR):
                continue
            if theme == 0:
                e.append(flower(x, y, k * 0.9, [P["pink"], "#ffffff", P["yellow"], "#9fa8ff"][i % 4]) if i % 3 == 0 else tuft(x, y, k, tcol))
            elif theme == 1:
                e.append(poly(star_pts(x, y, 14 * k, 6 * k), P["orange"], INK, 3 * k) if i % 4 == 0 else ellipse(x, y, 6 * k, 4 * k, tcol, op=0.6))
            elif theme == 2:
                e.append(ellipse(x, y, 12 * k, 7 * k, tcol, INK, 3 * k) if i % 3 == 0 else ellipse(x, y, 5 * k, 3 * k, tcol, op=0.6))
            elif theme == 3:
                e.append(ellipse(x, y, 30 * k, 6 * k, tcol, op=0.5))
            else:
                e.append(circle(x, y, 5 * k, ["#ffd43b", "#6ccff6", "#ff6fa5"][i % 3], op=0.8))
        if theme == 3:
            for i in range(int(30 * max(k, 0.4))):
                e.append(snowflake(rnd.random() * W, rnd.random() * (gy - 100 * k), k * (0.5 + rnd.random() * 0.6)))
    return e


# Canvas areas of the battle screen's ground where panels stand (the DPS panel, the drag switch
# with its label): no flower or pebble there to poke out round their edges.
KEEP_CLEAR = [(0, 850, 350, 1015), (490, 865, 720, 1015)]


def make_backgrounds():
    for b in range(5):
        for layer in (1, 2, 3):
            d = Doc(720, 1280)
            d.add(*scenery(d, b, layer, 720, 1280, 860, 1.0))
            write("场景大图/%d_%d" % (b, layer), d)
        # the banner picture: the same scenery in a golden frame
        d = Doc(480, 220)
        for layer in (1, 2, 3):
            d.add(*scenery(d, b, layer, 480, 220, 168, 0.34))
        frame = "M0 0 H480 V220 H0 Z " + rounded_rect_d(16, 16, 448, 188, 18)
        d.add(path(frame, d.lin([(0, "#fff3a0"), (0.5, P["gold"]), (1, P["gold_d"])]), rule="evenodd"))
        d.add(rect(16, 16, 448, 188, 18, None, INK, 5), rect(3, 3, 474, 214, 10, None, INK, 6))
        for x, y in [(16, 16), (464, 16), (16, 204), (464, 204)]:
            d.add(circle(x, y, 9, P["yellow_l"], INK, 3))
        write("场景小图/%d" % b, d)


def rounded_rect_d(x, y, w, h, r):
    return ("M%s %s H%s A%s %s 0 0 1 %s %s V%s A%s %s 0 0 1 %s %s H%s A%s %s 0 0 1 %s %s V%s A%s %s 0 0 1 %s %s Z" % (
        f(x + r), f(y), f(x + w - r), f(r), f(r), f(x + w), f(y + r), f(y + h - r), f(r), f(r), f(x + w - r), f(y + h),
        f(x + r), f(r), f(r), f(x), f(y + h - r), f(y + r), f(r), f(r), f(x + r), f(y)))


# ---------------------------------------------------------------------------------------------
# Level-strip pictures (96 x 96 round badges)
# ---------------------------------------------------------------------------------------------
def badge(d, inner_top, inner_bot, emblem):
    d.add(circle(48, 51, 44, INK, op=0.3),
          circle(48, 48, 44, d.lin([(0, "#fff3a0"), (1, P["gold_d"])]), INK, 4),
          circle(48, 48, 36, d.lin([(0, inner_top), (1, inner_bot)]), INK, 3))
    d.add(*emblem)
    d.add(ellipse(36, 28, 14, 7, "#ffffff", op=0.4, rot=-30))


def small_sun(d, cx, cy, r, col="#ffe36a"):
    return g([rays(cx, cy, r * 1.05, r * 1.5, 10, P["orange"], 0.9, 0, 0.55),
              circle(cx, cy, r, d.shade(col, 0.5, 0.1), INK, 3)])


def small_moon(d, cx, cy, r):
    return g([circle(cx, cy, r, d.shade("#fff6d0", 0.5, 0.15), INK, 3),
              circle(cx - r * 0.3, cy - r * 0.2, r * 0.2, "#e8dcb0"), circle(cx + r * 0.35, cy + r * 0.3, r * 0.14, "#e8dcb0")])


def emblems(d, theme, k):
    """Four small pictures of a theme, each fitting a circle of radius ~34 around (48, 48)."""
    if theme == 0:
        return [[tree(d, 48, 80, 0.27)], [flower(48, 80, 1.3, P["pink"]), flower(30, 78, 0.8, "#ffffff"), flower(66, 78, 0.8, P["yellow"])],
                [small_sun(d, 48, 48, 17)], [cloud(50, 58, 0.38, 1.0)]]
    if theme == 1:
        return [[palm(d, 40, 84, 0.22)], [poly(star_pts(48, 50, 26, 11), d.shade(P["orange"], 0.4, 0.2), INK, 3)],
                [small_sun(d, 48, 44, 14), path("M18 60 H78 Q74 76 48 80 Q22 76 18 60 Z", "#38b8e8", INK, 3)],
                [path("M14 56 Q26 44 38 56 Q50 68 62 56 Q74 44 84 56 L84 80 L14 80 Z", "#38b8e8", INK, 3),
                 path("M18 66 Q30 56 42 66 Q54 76 66 66 Q76 58 82 66", None, "#ffffff", 3)]]
    if theme == 2:
        return [[cactus(d, 48, 84, 0.3)], [mesa(48, 68, 0.18, "#e07a4a")], [small_sun(d, 48, 48, 17)],
                [ellipse(48, 60, 26, 16, "#b8744a", INK, 3), ellipse(42, 54, 8, 4, "#d99a6a")]]
    if theme == 3:
        return [[pine(d, 48, 84, 0.3)], [snowflake(48, 48, 1.8, P["white"], 1.0), snowflake(48, 48, 1.2, "#9cc6ff", 1.0)],
                [poly([(14, 76), (48, 22), (82, 76)], "#b9cdf0", INK, 3), poly([(36, 41), (48, 22), (60, 41), (48, 36)], "#ffffff")],
                [circle(48, 64, 16, "#ffffff", INK, 3), circle(48, 40, 11, "#ffffff", INK, 3), circle(44, 38, 2, INK), circle(52, 38, 2, INK),
                 poly([(48, 41), (58, 43), (48, 44)], P["orange"])]]
    return [[small_moon(d, 48, 48, 20)], [mushroom(d, 48, 80, 0.36, "#ff6fa5")], [poly(star_pts(48, 50, 26, 11), P["yellow"], INK, 3)],
            [mushroom(d, 48, 80, 0.36, "#6ccff6")]]


THEME_SKY = [("#a8e4ff", "#9be15d"), ("#7fd6ff", "#ffe6a6"), ("#ffb070", "#ffd08a"), ("#cfe2ff", "#ffffff"),
             ("#2b1d5c", "#6a4aa8")]


def make_level_pictures():
    for b in range(5):
        for k in range(4):
            d = Doc(96, 96)
            badge(d, THEME_SKY[b][0], THEME_SKY[b][1], emblems(d, b, k)[k])
            write("关卡头像/%d%d" % (b, k), d)
    # the level-0 set: fruit faces
    for i, fn in enumerate((fr_apple, fr_lemon, fr_grape)):
        d = Doc(96, 96)
        els, (fx, fy, fs), _ = fn(d)
        badge(d, "#fff6e0", "#ffd9a8", [g(els + [face(fx, fy, fs * 1.15)], "translate(20 18) scale(0.19)")])
        write("关卡头像/%d" % i, d)


# ---------------------------------------------------------------------------------------------
# Interface: panels, buttons, bars
# ---------------------------------------------------------------------------------------------
BUTTON_COLORS = {"green": "#5cc94a", "orange": "#ff9a2e", "blue": "#3d9be0", "red": "#ec4452",
                 "purple": "#9a5ae0", "grey": "#a3a8b8"}


def button(d, w, h, col, r=None):
    r = r if r is not None else h * 0.42
    d.add(rect(3, 8, w - 6, h - 10, r, INK, op=0.35),
          rect(3, 3, w - 6, h - 10, r, dark(col, 0.3), INK, 5),
          rect(3, 3, w - 6, h - 18, r, d.lin([(0, light(col, 0.35)), (1, col)]), INK, 5),
          rect(16, 10, w - 32, (h - 18) * 0.32, (h - 18) * 0.16, "#ffffff", op=0.35))


def round_button(d, size, col):
    c = size / 2
    d.add(circle(c, c + 4, c - 4, INK, op=0.35), circle(c, c, c - 4, dark(col, 0.3), INK, 5),
          circle(c, c - 3, c - 8, d.lin([(0, light(col, 0.35)), (1, col)])),
          ellipse(c - c * 0.25, c - c * 0.45, c * 0.35, c * 0.16, "#ffffff", op=0.4, rot=-20))


def panel(d, w, h, head=None, r=36):
    d.add(rect(4, 12, w - 8, h - 14, r, INK, op=0.3),
          rect(4, 4, w - 8, h - 14, r, "#f3c27a", INK, 6),
          rect(16, 16, w - 32, h - 38, r - 10, d.lin([(0, "#fffbef"), (1, "#ffefd0")]), "#e0a85a", 3))
    if head:
        d.add(rect(4, 4, w - 8, head, r, d.lin([(0, "#ffb24a"), (1, P["orange_d"])]), INK, 6),
              rect(24, 12, w - 48, head * 0.3, head * 0.15, "#ffffff", op=0.3))


def bar(d, w, h, cols, frame=False):
    if frame:
        d.add(rect(3, 5, w - 6, h - 6, (h - 6) / 2, INK, op=0.3),
              rect(3, 3, w - 6, h - 8, (h - 8) / 2, "#4a3050", INK, 5))
    else:
        d.add(rect(0, 0, w, h, h / 2, d.lin([(0, cols[0]), (1, cols[1])])),
              rect(h * 0.4, h * 0.12, w - h * 0.8, h * 0.28, h * 0.14, "#ffffff", op=0.45))


def make_ui():
    for name, col in BUTTON_COLORS.items():
        d = Doc(240, 96)
        button(d, 240, 96, col)
        write("ui/button_%s" % name, d)
        d = Doc(160, 76)
        button(d, 160, 76, col)
        write("ui/button_%s_small" % name, d)
        d = Doc(110, 110)
        round_button(d, 110, col)
        write("ui/button_round_%s" % name, d)
    d = Doc(80, 80)
    round_button(d, 80, BUTTON_COLORS["red"])
    d.add(path("M28 26 L52 50 M52 26 L28 50", None, INK, 14), path("M28 26 L52 50 M52 26 L28 50", None, "#ffffff", 8))
    write("ui/button_close", d)

    d = Doc(720, 460)
    panel(d, 720, 480, None, 40)
    write("ui/panel_bottom", d)
    d = Doc(620, 780)
    panel(d, 620, 780, 110)
    write("ui/panel_dialog", d)
    d = Doc(620, 460)
    panel(d, 620, 460, 100)
    write("ui/panel_small", d)
    d = Doc(660, 140)
    d.add(rect(4, 8, 652, 128, 24, INK, op=0.2), rect(4, 4, 652, 126, 24, "#ffffff", "#e0a85a", 4),
          rect(16, 14, 116, 106, 18, "#ffe9c4", "#e0a85a", 3))
    write("ui/panel_row", d)
    d = Doc(720, 130)
    d.add(path("M0 0 H720 V92 Q720 124 688 124 H32 Q0 124 0 92 Z", INK, op=0.45),
          path("M0 0 H720 V86 Q720 116 690 116 H30 Q0 116 0 86 Z", d.lin([(0, "#5b3a78"), (1, "#3a2540")])))
    write("ui/top_bar", d)
    d = Doc(720, 130)
    d.add(path("M0 36 Q0 6 30 6 H690 Q720 6 720 36 V130 H0 Z", INK, op=0.45),
          path("M0 40 Q0 12 30 12 H690 Q720 12 720 40 V130 H0 Z", d.lin([(0, "#5b3a78"), (1, "#2e1d36")])),
          rect(30, 20, 660, 5, 2.5, "#ffffff", op=0.18))
    write("ui/bottom_bar", d)
    d = Doc(220, 64)
    d.add(rect(4, 6, 212, 54, 27, INK, op=0.3), rect(4, 4, 212, 52, 26, "#2a1a33", "#7a5a8a", 3))
    write("ui/counter_pill", d)
    d = Doc(360, 64)
    d.add(rect(4, 6, 352, 54, 27, INK, op=0.3), rect(4, 4, 352, 52, 26, d.lin([(0, "#ffffff"), (1, "#ffe9c4")]), INK, 4))
    write("ui/name_plate", d)
    d = Doc(200, 64)
    d.add(rect(4, 6, 192, 54, 27, INK, op=0.3), rect(4, 4, 192, 52, 26, "#fff6e0", INK, 4))
    # a fruit, not the juice drop: the panel counts kills, it is no currency
    d.add(g([circle(32, 33, 13, P["red"], INK, 3),
             path("M32 20 C34 14 40 12 44 14 C41 19 36 21 32 20 Z", P["green"], INK, 2.5)]))
    write("ui/counter_panel", d)
    d = Doc(320, 124)
    d.add(rect(4, 8, 312, 112, 26, INK, op=0.3), rect(4, 4, 312, 110, 26, "#2a1a33", "#7a5a8a", 4))
    write("ui/dps_panel", d)
    d = Doc(560, 130)
    d.add(rect(4, 12, 552, 114, 57, INK, op=0.25), rect(4, 4, 552, 114, 57, "#fff6e0", INK, 5),
          rect(16, 14, 528, 40, 20, "#ffffff", op=0.5))
    write("ui/level_strip", d)
    d = Doc(120, 120)
    d.add(circle(60, 60, 56, None, P["yellow"], 10), circle(60, 60, 56, None, INK, 3, op=0.6))
    write("ui/level_current", d)
    # number badges at the foot of the strip's pictures; the current level's in gold
    for name, top, bottom in (("ui/level_badge", "#7a4fa8", P["purple_d"]), ("ui/level_badge_current", P["yellow"], P["orange_d"])):
        d = Doc(84, 30)
        d.add(rect(2, 4, 80, 25, 12.5, INK, op=0.35), rect(2, 2, 80, 25, 12.5, d.lin([(0, top), (1, bottom)]), INK, 3),
              rect(10, 5, 64, 6, 3, "#ffffff", op=0.3))
        write(name, d)

    d = Doc(460, 52)
    bar(d, 460, 52, None, True)
    write("ui/hp_frame", d)
    d = Doc(440, 32)
    bar(d, 440, 32, ("#ff7a6b", "#d9223a"))
    write("ui/hp_fill", d)
    d = Doc(460, 40)
    bar(d, 460, 40, None, True)
    write("ui/boss_time_frame", d)
    d = Doc(440, 24)
    bar(d, 440, 24, ("#fff07a", "#ff8a1f"))
    write("ui/boss_time_fill", d)
    d = Doc(300, 40)
    bar(d, 300, 40, None, True)
    write("ui/progress_frame", d)
    d = Doc(280, 24)
    bar(d, 280, 24, ("#c8ff7a", "#4cb648"))
    write("ui/progress_fill", d)

    for on in (True, False):
        d = Doc(120, 64)
        col = P["green"] if on else "#8a8fa0"
        d.add(rect(4, 6, 112, 54, 27, INK, op=0.3), rect(4, 4, 112, 52, 26, col, INK, 4),
              circle(88 if on else 32, 30, 20, d.shade("#ffffff", 0.2, 0.15), INK, 4))
        write("ui/toggle_%s" % ("on" if on else "off"), d)
    d = Doc(140, 120)
    d.add(rect(4, 10, 132, 106, 26, INK, op=0.3), rect(4, 4, 132, 106, 26, d.lin([(0, "#7a5a9a"), (1, "#4a3060")]), INK, 4))
    write("ui/tab", d)
    d = Doc(140, 120)
    d.add(rect(4, 10, 132, 106, 26, INK, op=0.3), rect(4, 4, 132, 106, 26, d.lin([(0, "#ffd46a"), (1, P["orange"])]), INK, 4))
    write("ui/tab_on", d)
    d = Doc(64, 64)
    d.add(rect(0, 0, 64, 64, 0, "#000000", op=0.6))
    write("ui/mask_dark", d)
    d = Doc(110, 110)
    d.add(circle(55, 55, 51, "#000000", op=0.55))
    write("ui/cooldown_mask", d)
    d = Doc(16, 16)
    d.add(rect(0, 0, 16, 16, 0, "#ffffff"))
    write("ui/white", d)
    d = Doc(300, 70)
    d.add(rect(4, 8, 292, 58, 29, INK, op=0.3), rect(4, 4, 292, 58, 29, d.lin([(0, "#7a2a4a"), (1, "#4a1a33")]), "#ff6b7a", 4),
          circle(36, 33, 26, d.shade(P["red"], 0.35, 0.3), INK, 4), crown(36, 18, 26, d),
          path("M26 30 L33 34 M46 30 L39 34", None, INK, 4), path("M28 44 Q36 38 44 44", None, INK, 3))
    write("ui/boss_panel", d)
    d = Doc(440, 120)
    d.add(poly([(10, 36), (70, 36), (70, 104), (10, 104), (34, 70)], P["red_d"], INK, 5),
          poly([(430, 36), (370, 36), (370, 104), (430, 104), (406, 70)], P["red_d"], INK, 5),
          path("M50 24 Q220 4 390 24 L390 94 Q220 74 50 94 Z", d.lin([(0, P["red"]), (1, P["red_d"])]), INK, 6),
          path("M70 34 Q220 16 370 34", None, "#ff9aa4", 4, op=0.8))
    write("ui/ribbon", d)
    for opened in (False, True):
        d = Doc(110, 110)
        round_button(d, 110, P["green"] if opened else P["orange"])
        d.add(poly([(24, 54), (55, 26), (86, 54)], P["red"], INK, 4), rect(32, 52, 46, 34, 4, P["cream"], INK, 4))
        if opened:
            d.add(rect(47, 62, 16, 24, 2, "#3a2540"), poly([(47, 62), (38, 58), (38, 88), (47, 86)], P["brown"], INK, 3))
        else:
            d.add(rect(47, 62, 16, 24, 3, P["brown"], INK, 3))
        write("ui/village_%s" % ("open" if opened else "closed"), d)
    for done in (False, True):
        d = Doc(140, 160)
        d.add(rect(4, 10, 132, 146, 22, INK, op=0.3),
              rect(4, 4, 132, 146, 22, d.lin([(0, "#fffbef"), (1, "#ffe2b0")]) if not done else d.lin([(0, "#e6ffd0"), (1, "#b6ea8a")]), INK, 5),
              rect(4, 4, 132, 34, 16, P["orange"] if not done else P["green"], INK, 5))
        if done:
            d.add(circle(70, 96, 30, d.shade(P["green"], 0.35, 0.25), INK, 4), path("M54 96 L66 108 L88 84", None, "#ffffff", 8))
        write("ui/day_cell%s" % ("_done" if done else ""), d)
    d = Doc(200, 120)
    d.add(g([rect(10, 20, 180, 70, 14, None, P["red"], 10), rect(10, 20, 180, 70, 14, None, "#ffffff", 3, op=0.6)], "rotate(-12 100 55)"))
    d.add(g([path(word_paths("SOLD", 100 - word_paths("SOLD", 0, 0, 40, 20)[1] / 2, 35, 40, 20)[0], None, P["red"], 11)], "rotate(-12 100 55)"))
    write("ui/sold_out", d)
    d = Doc(560, 240)
    d.add(path("M40 12 H520 Q548 12 548 40 V168 Q548 196 520 196 H150 L96 236 L110 196 H40 Q12 196 12 168 V40 Q12 12 40 12 Z",
               INK, op=0.3), )
    d.add(path("M40 6 H520 Q548 6 548 34 V162 Q548 190 520 190 H150 L96 230 L110 190 H40 Q12 190 12 162 V34 Q12 6 40 6 Z",
               "#ffffff", INK, 6))
    write("ui/speech_bubble", d)
    d = Doc(180, 180)
    d.add(circle(90, 90, 86, d.rad([(0, "#ffffff", 0.0), (0.7, "#ffffff", 0.0), (0.85, "#fff3a0", 0.9), (1, "#ffd43b", 0)])))
    write("ui/highlight_ring", d)
    d = Doc(120, 140)  # tutorial pointer hand
    hand = ("M40 20 Q40 6 52 6 Q64 6 64 20 L64 60 Q70 52 80 56 Q88 60 86 70 Q94 64 102 70 Q108 76 104 86 "
            "L96 118 Q90 134 70 134 L48 134 Q30 134 24 118 L12 84 Q8 72 18 70 Q28 68 34 80 L40 92 Z")
    d.add(path(hand, d.shade("#ffffff", 0.1, 0.15), INK, 6), path("M64 60 L64 84 M86 70 L84 88", None, INK, 4, op=0.6))
    write("ui/hand", d)


# ---------------------------------------------------------------------------------------------
# Icons (72 x 72)
# ---------------------------------------------------------------------------------------------
def gem(d, cx, cy, r, col):
    top = [(cx - r, cy - r * 0.2), (cx - r * 0.5, cy - r * 0.8), (cx + r * 0.5, cy - r * 0.8), (cx + r, cy - r * 0.2), (cx, cy + r)]
    return g([poly(top, d.shade(col, 0.45, 0.3), INK, r * 0.14),
              poly([(cx - r * 0.5, cy - r * 0.2), (cx, cy - r * 0.8), (cx + r * 0.5, cy - r * 0.2), (cx, cy + r)], light(col, 0.3), op=0.6),
              path("M%s %s L%s %s" % (f(cx - r), f(cy - r * 0.2), f(cx + r), f(cy - r * 0.2)), None, INK, r * 0.08, op=0.6)])


def make_icons():
    def icon(name, *els):
        d = Doc(72, 72)
        for e in els:
            d.add(*(e(d) if callable(e) else [e]))
        write("icons/" + name, d)

    icon("juice", lambda d: [drop(d, 36, 40, 22)])
    icon("gold", lambda d: [coin(d, 44, 44, 22, "star"), coin(d, 28, 32, 22, "star")])
    icon("ore", lambda d: [gem(d, 36, 38, 28, "#6c8cff")])
    icon("sword", lambda d: [g([rect(-6, -7, 22, 14, 5, P["brown_d"], INK, 3), rect(14, -16, 9, 32, 4, P["gold"], INK, 3),
                                 path("M23 -8 L64 -7 L74 0 L64 7 L23 8 Z", d.lin([(0, "#ffffff"), (1, "#98a6c0")]), INK, 4)],
                                "translate(10 62) rotate(-45)")])
    icon("partner", lambda d: [circle(36, 40, 24, d.shade(P["skin"], 0.3, 0.2), INK, 4),
                               path("M10 40 A26 26 0 0 1 62 40 L62 36 Q36 26 10 36 Z", d.shade(P["steel"], 0.4, 0.3), INK, 4),
                               circle(30, 44, 3.5, INK), circle(44, 44, 3.5, INK)])
    icon("skill", lambda d: [circle(36, 36, 30, d.shade(P["purple"], 0.35, 0.3), INK, 4),
                             poly([(40, 8), (20, 40), (34, 40), (28, 64), (52, 30), (38, 30), (44, 8)], P["yellow"], INK, 3)])
    icon("village", lambda d: [poly([(8, 36), (36, 10), (64, 36)], P["red"], INK, 4), rect(16, 34, 40, 30, 4, P["cream"], INK, 4),
                               rect(30, 44, 12, 20, 3, P["brown"], INK, 3)])
    icon("shop", lambda d: [path("M12 26 H60 L56 62 Q55 66 50 66 H22 Q17 66 16 62 Z", d.shade(P["pink"], 0.35, 0.3), INK, 4),
                            path("M24 26 Q24 8 36 8 Q48 8 48 26", None, INK, 5), circle(36, 46, 7, P["yellow"], INK, 3)])
    icon("clock", lambda d: [circle(36, 36, 28, "#ffffff", INK, 5), path("M36 18 V36 L48 44", None, INK, 5)])
    icon("lock", lambda d: [path("M24 32 V22 Q24 10 36 10 Q48 10 48 22 V32", None, INK, 7),
                            rect(16, 30, 40, 32, 8, d.shade(P["gold"], 0.4, 0.3), INK, 4), circle(36, 44, 5, INK), rect(34, 44, 4, 10, 2, INK)])
    icon("star", lambda d: [poly(star_pts(36, 38, 30, 13), d.shade(P["yellow"], 0.4, 0.25), INK, 4)])
    icon("video", lambda d: [rect(8, 16, 56, 40, 10, d.shade(P["red"], 0.35, 0.25), INK, 4), poly([(30, 26), (48, 36), (30, 46)], "#ffffff")])
    icon("gift", lambda d: [rect(12, 30, 48, 32, 4, d.shade(P["red"], 0.35, 0.25), INK, 4), rect(8, 22, 56, 12, 4, P["red_d"], INK, 4),
                            rect(31, 22, 10, 40, 0, P["yellow"], INK, 3),
                            path("M36 22 Q20 6 18 18 Q18 24 36 22 Q52 24 54 18 Q52 6 36 22", P["yellow"], INK, 3)])
    icon("skull", lambda d: [circle(36, 32, 24, P["cream"], INK, 4), rect(26, 46, 20, 16, 5, P["cream"], INK, 4),
                             circle(27, 32, 7, INK), circle(45, 32, 7, INK), poly([(36, 38), (32, 46), (40, 46)], INK)])
    icon("gear", lambda d: [poly(star_pts(36, 36, 32, 24, 8, -90), "#c0c6d6", INK, 4), circle(36, 36, 20, "#c0c6d6", INK, 4), circle(36, 36, 8, INK)])
    icon("trophy", lambda d: [path("M18 10 H54 V26 Q54 46 36 48 Q18 46 18 26 Z", d.shade(P["gold"], 0.4, 0.3), INK, 4),
                              path("M18 16 H8 Q8 32 20 34 M54 16 H64 Q64 32 52 34", None, INK, 4),
                              rect(30, 46, 12, 10, 2, P["gold_d"], INK, 3), rect(20, 56, 32, 10, 4, P["brown"], INK, 3)])
    icon("check", lambda d: [circle(36, 36, 30, d.shade(P["green"], 0.35, 0.25), INK, 4),
                             path("M20 36 L32 48 L52 24", None, "#ffffff", 8)])
    icon("plus", lambda d: [circle(36, 36, 30, d.shade(P["green"], 0.35, 0.25), INK, 4),
                            path("M36 20 V52 M20 36 H52", None, "#ffffff", 9)])
    icon("calendar", lambda d: [rect(10, 14, 52, 50, 8, "#ffffff", INK, 4), rect(10, 14, 52, 16, 8, P["red"], INK, 4),
                                rect(20, 8, 6, 14, 3, INK), rect(46, 8, 6, 14, 3, INK), poly(star_pts(36, 46, 12, 5), P["yellow"], INK, 2)])
    icon("hammer", lambda d: [g([rect(-4, 0, 10, 50, 4, P["brown"], INK, 3), rect(-18, -12, 38, 18, 5, "#9aa0b0", INK, 4)],
                                "translate(38 18) rotate(35)")])
    icon("mug", lambda d: [rect(14, 22, 34, 40, 6, d.shade(P["brown"], 0.35, 0.3), INK, 4), path("M48 30 Q62 30 62 42 Q62 54 48 54", None, INK, 5),
                           path("M12 24 Q14 10 30 14 Q40 6 50 16 Q54 24 48 24 Z", "#ffffff", INK, 3)])
    icon("up", lambda d: [circle(36, 36, 30, d.shade(P["orange"], 0.35, 0.25), INK, 4),
                          poly([(36, 14), (54, 34), (44, 34), (44, 56), (28, 56), (28, 34), (18, 34)], "#ffffff")])
    icon("drag", lambda d: [circle(36, 36, 30, d.shade(P["teal"], 0.35, 0.25), INK, 4),
                            path("M16 50 Q30 20 56 22", None, "#ffffff", 7), poly([(50, 12), (62, 22), (48, 30)], "#ffffff")])
    icon("boss", lambda d: [circle(36, 40, 26, d.shade(P["red"], 0.35, 0.3), INK, 4), crown(36, 24, 30, d),
                            path("M22 34 L32 40 M50 34 L40 40", None, INK, 5), path("M26 52 Q36 44 46 52", None, INK, 4)])
    icon("flag", lambda d: [path("M18 8 V66", None, INK, 6), path("M20 10 Q34 4 44 12 Q54 20 64 12 V40 Q54 48 44 40 Q34 32 20 38 Z", "#ffffff", INK, 4)])
    icon("rebirth", lambda d: [path("M16 36 A20 20 0 0 1 52 22", None, INK, 11), path("M16 36 A20 20 0 0 1 52 22", None, P["teal"], 6),
                               path("M56 36 A20 20 0 0 1 20 50", None, INK, 11), path("M56 36 A20 20 0 0 1 20 50", None, P["orange"], 6),
                               poly([(46, 10), (62, 24), (44, 30)], P["teal"], INK, 3), poly([(26, 62), (10, 48), (28, 42)], P["orange"], INK, 3)])
    icon("mission", lambda d: [rect(14, 12, 44, 50, 6, P["cream"], INK, 4), path("M22 26 H50 M22 36 H46 M22 46 H40", None, "#b8946a", 4),
                               circle(54, 54, 12, d.shade(P["red"], 0.3, 0.2), INK, 3)])
    for n, col in ((1, P["gold"]), (2, "#d0d6e2"), (3, "#e0925a")):
        icon("medal_%d" % n, lambda d, col=col: [poly([(22, 4), (36, 30), (50, 4)], P["blue"], INK, 3), circle(36, 44, 22, d.shade(col, 0.4, 0.3), INK, 4),
                                                 poly(star_pts(36, 44, 11, 5), "#ffffff", op=0.8)])
    icon("music", lambda d: [path("M28 50 V14 L54 8 V44", None, INK, 6), circle(22, 52, 9, P["purple"], INK, 4), circle(48, 46, 9, P["purple"], INK, 4)])
    icon("sound", lambda d: [poly([(10, 28), (24, 28), (40, 14), (40, 58), (24, 44), (10, 44)], "#ffffff", INK, 4),
                             path("M48 26 Q56 36 48 46 M54 18 Q68 36 54 54", None, INK, 4)])


# ---------------------------------------------------------------------------------------------
# Partners: twenty head images (also the player's head images) and their battle figures
# ---------------------------------------------------------------------------------------------
SKINS = ["#ffd2a6", "#f2b98a", "#c98a5e", "#ffe0c4", "#a8704a"]
HAIRS = ["#5e3520", "#ffcf4a", "#3a2540", "#e0641a", "#8a4fd1", "#f4f4f4", "#2e8740", "#ec4452"]
BACKS = ["#6ccff6", "#ff9a2e", "#a6d93b", "#ff6fa5", "#9a5ae0", "#2ec4b6", "#ffd43b", "#ec4452"]
HATS = ["helmet", "wizard", "hood", "cap", "none", "crown", "bandana", "ears", "horns", "flower"]


def head(d, cx, cy, r, i):
    """Chibi head number i, centred at (cx, cy), radius r of the face."""
    rnd = random.Random(1000 + i)
    skin = SKINS[i % len(SKINS)]
    hair = HAIRS[(i * 3) % len(HAIRS)]
    hat = HATS[i % len(HATS)]
    k = r / 40.0
    els = []
    # back hair
    if i % 3 != 1:
        els.append(ellipse(cx, cy + 6 * k, r * 1.08, r * 1.02, dark(hair, 0.1), INK, 4 * k))
    if i % 4 == 2:  # long hair falling to the sides
        els.append(rect(cx - r * 1.1, cy, r * 0.5, r * 1.1, r * 0.25, dark(hair, 0.1), INK, 4 * k))
        els.append(rect(cx + r * 0.6, cy, r * 0.5, r * 1.1, r * 0.25, dark(hair, 0.1), INK, 4 * k))
    if hat == "ears":
        for sx in (-1, 1):
            els.append(poly([(cx + sx * r * 0.9, cy - r * 0.3), (cx + sx * r * 0.85, cy - r * 1.35), (cx + sx * r * 0.25, cy - r * 0.85)],
                            hair, INK, 4 * k))
            els.append(poly([(cx + sx * r * 0.78, cy - r * 0.5), (cx + sx * r * 0.78, cy - r * 1.1), (cx + sx * r * 0.4, cy - r * 0.82)], P["pink_l"]))
    els.append(circle(cx, cy, r, d.shade(skin, 0.3, 0.18), INK, 5 * k))
    # fringe
    if hat not in ("helmet", "hood"):
        fr = "M%s %s Q%s %s %s %s Q%s %s %s %s Q%s %s %s %s Q%s %s %s %s Z" % (
            f(cx - r * 1.02), f(cy + r * 0.05), f(cx - r * 1.0), f(cy - r * 1.1), f(cx), f(cy - r * 1.02),
            f(cx + r * 1.0), f(cy - r * 1.1), f(cx + r * 1.02), f(cy + r * 0.05),
            f(cx + r * 0.5), f(cy - r * 0.55 + rnd.random() * 6 * k), f(cx + r * 0.05), f(cy - r * 0.4),
            f(cx - r * 0.5), f(cy - r * 0.6), f(cx - r * 1.02), f(cy + r * 0.05))
        els.append(path(fr, d.shade(hair, 0.35, 0.2), INK, 4 * k))
    # hats
    if hat == "helmet":
        els.append(path("M%s %s A%s %s 0 0 1 %s %s Z" % (f(cx - r * 1.06), f(cy - r * 0.05), f(r * 1.06), f(r * 1.06),
                                                         f(cx + r * 1.06), f(cy - r * 0.05)), d.shade(P["steel"], 0.45, 0.3), INK, 5 * k))
        els.append(rect(cx - r * 1.12, cy - r * 0.16, r * 2.24, r * 0.3, r * 0.15, P["steel"], INK, 4 * k))
        els.append(rect(cx - r * 0.12, cy - r * 1.3, r * 0.24, r * 0.4, r * 0.1, P["red"], INK, 3 * k))
    elif hat == "wizard":
        col = [P["purple"], P["blue"], P["teal"]][i % 3]
        els.append(path("M%s %s L%s %s Q%s %s %s %s Z" % (f(cx - r * 0.95), f(cy - r * 0.5), f(cx + r * 0.55), f(cy - r * 2.0),
                                                          f(cx + r * 0.5), f(cy - r * 0.9), f(cx + r * 0.95), f(cy - r * 0.5)),
                        d.shade(col, 0.35, 0.3), INK, 5 * k))
        els.append(ellipse(cx, cy - r * 0.5, r * 1.25, r * 0.22, dark(col, 0.2), INK, 4 * k))
        els.append(poly(star_pts(cx + r * 0.1, cy - r * 1.05, r * 0.22, r * 0.09), P["yellow"], INK, 2 * k))
    elif hat == "hood":
        col = [P["green_d"], P["red_d"], P["navy"]][i % 3]
        els.append(path("M%s %s A%s %s 0 0 1 %s %s L%s %s Q%s %s %s %s Z" % (
            f(cx - r * 1.12), f(cy + r * 0.3), f(r * 1.12), f(r * 1.15), f(cx + r * 1.12), f(cy + r * 0.3),
            f(cx + r * 0.8), f(cy - r * 0.1), f(cx), f(cy - r * 0.65), f(cx - r * 0.8), f(cy - r * 0.1)),
            d.shade(col, 0.35, 0.3), INK, 5 * k))
    elif hat == "cap":
        col = [P["red"], P["blue"], P["orange"]][i % 3]
        els.append(path("M%s %s A%s %s 0 0 1 %s %s Z" % (f(cx - r * 0.95), f(cy - r * 0.35), f(r * 0.95), f(r * 0.85),
                                                         f(cx + r * 0.95), f(cy - r * 0.35)), d.shade(col, 0.35, 0.3), INK, 4 * k))
        els.append(ellipse(cx + r * 0.7, cy - r * 0.35, r * 0.6, r * 0.16, dark(col, 0.2), INK, 4 * k))
    elif hat == "crown":
        els.append(crown(cx, cy - r * 0.72, r * 1.1, d))
    elif hat == "bandana":
        els.append(rect(cx - r * 1.02, cy - r * 0.62, r * 2.04, r * 0.32, r * 0.12, P["red"], INK, 4 * k))
        els.append(path("M%s %s L%s %s L%s %s Z" % (f(cx - r * 0.95), f(cy - r * 0.5), f(cx - r * 1.45), f(cy - r * 0.2),
                                                   f(cx - r * 1.3), f(cy - r * 0.7)), P["red"], INK, 3 * k))
    elif hat == "horns":
        for sx in (-1, 1):
            els.append(path("M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (
                f(cx + sx * r * 0.45), f(cy - r * 0.8), f(cx + sx * r * 0.7), f(cy - r * 1.5), f(cx + sx * r * 1.05), f(cy - r * 1.45),
                f(cx + sx * r * 0.8), f(cy - r * 1.2), f(cx + sx * r * 0.8), f(cy - r * 0.65)), P["cream"], INK, 4 * k))
    elif hat == "flower":
        els.append(flower(cx + r * 0.6, cy - r * 0.4, k * 1.1, P["pink"]))
    # eyes and mouth
    ey = cy + r * 0.15
    style = i % 4
    for sx in (-1, 1):
        ex = cx + sx * r * 0.38
        if style == 3:
            els.append(path("M%s %s Q%s %s %s %s" % (f(ex - 7 * k), f(ey + 2 * k), f(ex), f(ey - 7 * k), f(ex + 7 * k), f(ey + 2 * k)),
                            None, INK, 4 * k))
        else:
            els.append(ellipse(ex, ey, 6.5 * k, 8.5 * k, INK))
            els.append(circle(ex - 2 * k, ey - 3 * k, 2.6 * k, P["white"]))
        els.append(ellipse(cx + sx * r * 0.62, ey + r * 0.28, 6 * k, 3.5 * k, P["pink"], op=0.6))
    if i % 5 == 4:  # glasses
        for sx in (-1, 1):
            els.append(circle(cx + sx * r * 0.38, ey, 11 * k, None, INK, 3 * k))
        els.append(path("M%s %s L%s %s" % (f(cx - r * 0.12), f(ey), f(cx + r * 0.12), f(ey)), None, INK, 3 * k))
    if i % 7 == 5:  # beard
        els.append(path("M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (f(cx - r * 0.7), f(cy + r * 0.45), f(cx), f(cy + r * 1.5),
                                                              f(cx + r * 0.7), f(cy + r * 0.45), f(cx), f(cy + r * 0.8), f(cx - r * 0.7), f(cy + r * 0.45)),
                        d.shade(P["cream"] if hair == P["red"] else hair, 0.3, 0.2), INK, 4 * k))
    els.append(path("M%s %s Q%s %s %s %s" % (f(cx - 6 * k), f(cy + r * 0.5), f(cx), f(cy + r * 0.62), f(cx + 6 * k), f(cy + r * 0.5)),
                    None, INK, 3.5 * k))
    return els


def make_partners():
    for i in range(20):
        d = Doc(128, 128)
        back = BACKS[i % len(BACKS)]
        d.add(circle(64, 68, 60, INK, op=0.3), circle(64, 64, 60, d.lin([(0, light(back, 0.3)), (1, dark(back, 0.15))]), INK, 5))
        d.add(*head(d, 64, 72, 36, i))
        d.add(ellipse(44, 26, 16, 7, "#ffffff", op=0.35, rot=-30))
        write("伙伴头像/%d" % i, d)
    # figures standing near the fruit: the hero rig in each partner's colours
    for i in range(20):
        rnd = random.Random(2000 + i)
        style = {"armor": BACKS[i % len(BACKS)], "trim": P["gold"], "cape": HAIRS[(i * 3) % len(HAIRS)],
                 "plume": P["red"], "hat": "helmet" if i % 2 == 0 else "hood", "blade": 70 + (i % 4) * 14,
                 "shield": i % 3 == 0, "weapon": "staff" if i % 3 == 2 else "sword"}
        d = Doc(360, 340)
        d.add(*hero(d, style, "idle"))
        write("partners/%d" % i, d)
        d = Doc(360, 340)
        d.add(*hero(d, style, ["attack_1", "attack_2", "attack_3"][i % 3]))
        write("partners/%d_attack" % i, d)
    d = Doc(64, 64)
    d.add(circle(32, 32, 30, d.rad([(0, "#ffffff", 1), (0.4, "#c9a6ff", 0.9), (1, "#8a4fd1", 0)])), circle(32, 32, 9, "#ffffff"))
    write("fx/bullet", d)


# ---------------------------------------------------------------------------------------------
# The flying elf and its reward box
# ---------------------------------------------------------------------------------------------
def elf(d, wing):
    els = []
    wy = [-20, 0, 14][wing]
    for sx in (-1, 1):
        els.append(ellipse(80 + sx * 40, 58 + wy * 0.5, 40, 22 + wing * 4, "#dff6ff", "#6ccff6", 4, op=0.85, rot=sx * (-30 + wy)))
        els.append(ellipse(80 + sx * 30, 82, 24, 12, "#dff6ff", "#6ccff6", 3, op=0.85, rot=sx * 30))
    els.append(path("M60 96 Q80 70 100 96 L94 128 Q80 136 66 128 Z", d.shade(P["green"], 0.35, 0.3), INK, 5))
    els.extend(head(d, 80, 62, 26, 7))
    els.append(poly(star_pts(112, 100, 10, 4), P["yellow"], INK, 2))
    els.append(path("M98 104 L110 100", None, P["brown"], 4))
    return els


def make_elf():
    for w in range(3):
        d = Doc(160, 150)
        d.add(circle(80, 80, 76, d.rad([(0, "#ffffff", 0.4), (1, "#fff3a0", 0)])))
        d.add(*elf(d, w))
        write("elf/elf" if w == 0 else "elf/elf_%d" % w, d)
    for opened in (False, True):
        d = Doc(120, 120)
        if opened:
            d.add(rays(60, 60, 20, 60, 10, "#fff3a0", 0.8))
        d.add(shadow(60, 110, 44, 7))
        d.add(rect(18, 54, 84, 52, 8, d.shade("#c97a3a", 0.35, 0.3), INK, 5), rect(52, 54, 16, 52, 2, P["gold"], INK, 3))
        if opened:
            d.add(g([rect(14, 30, 92, 24, 8, d.shade("#d98a4a", 0.35, 0.3), INK, 5)], "rotate(-25 14 54)"))
            d.add(coin(d, 60, 50, 14), poly(star_pts(40, 36, 8, 3, 4), "#ffffff"), poly(star_pts(84, 30, 8, 3, 4), "#ffffff"))
        else:
            d.add(rect(12, 38, 96, 24, 8, d.shade("#d98a4a", 0.35, 0.3), INK, 5), rect(52, 38, 16, 24, 2, P["gold"], INK, 3),
                  circle(60, 64, 7, P["yellow"], INK, 3))
        write("elf/box_open" if opened else "elf/box", d)
    # the tutorial's guide: the elf, large
    d = Doc(260, 260)
    d.add(circle(130, 130, 126, d.rad([(0, "#ffffff", 0.5), (1, "#fff3a0", 0)])))
    d.add(g(elf(d, 1), "translate(2 -6) scale(1.6)"))
    write("tutorial/guide", d)


# ---------------------------------------------------------------------------------------------
# Village: background and buildings (240 x 240); names are the buildings' level keys
# ---------------------------------------------------------------------------------------------
def house(d, wall, roof, w=150, h=100, roof_h=70, x=120, y=210):
    return [shadow(x, y + 6, w * 0.6, 10),
            rect(x - w / 2, y - h, w, h, 10, d.shade(wall, 0.3, 0.2), INK, 6),
            poly([(x - w / 2 - 16, y - h + 6), (x, y - h - roof_h), (x + w / 2 + 16, y - h + 6)], d.shade(roof, 0.35, 0.3), INK, 6),
            rect(x - 16, y - 46, 32, 46, 8, P["brown"], INK, 4)]


def make_village():
    d = Doc(720, 1280)
    d.add(*scenery(d, 0, 1, 720, 1280, 520, 1.0))
    d.add(rect(0, 440, 720, 840, 0, d.lin([(0, "#9be15d"), (1, "#4cb648")])))
    for i in range(40):
        rnd = random.Random(300 + i)
        d.add(tuft(rnd.random() * 720, 470 + rnd.random() * 800, 1.0, "#3d9a3e"))
    d.add(path("M360 1280 C300 1100 460 900 360 700 C300 580 400 500 360 440", None, "#f2d49a", 60),
          path("M360 1280 C300 1100 460 900 360 700 C300 580 400 500 360 440", None, "#ffe6b0", 40))
    write("village/bg", d)

    drawings = {}

    def b(name, els):
        drawings[name] = els
        dd = Doc(240, 240)
        dd.add(*els(dd))
        write("village/" + name, dd)

    b("villagehead", lambda d: house(d, "#fff0d0", P["red"], 170, 110, 80) + [
        rect(70, 132, 24, 24, 4, "#9fe3ff", INK, 3), rect(146, 132, 24, 24, 4, "#9fe3ff", INK, 3),
        path("M120 62 V20", None, INK, 4), poly([(120, 20), (150, 28), (120, 36)], P["yellow"], INK, 3)])
    b("bank", lambda d: [shadow(120, 216, 100, 10), rect(30, 90, 180, 120, 6, d.shade("#e8ecf4", 0.3, 0.2), INK, 6),
                         poly([(20, 96), (120, 40), (220, 96)], d.shade("#c0c6d6", 0.3, 0.2), INK, 6)] +
      [rect(x, 104, 18, 100, 4, "#ffffff", INK, 3) for x in (48, 84, 138, 174)] + [coin(d, 120, 74, 16), rect(106, 160, 28, 50, 6, P["brown"], INK, 4)])
    b("belltower", lambda d: [shadow(120, 216, 60, 9), rect(84, 70, 72, 140, 8, d.shade("#e8d2b0", 0.3, 0.2), INK, 6),
                              poly([(72, 76), (120, 16), (168, 76)], d.shade(P["blue"], 0.35, 0.3), INK, 6),
                              rect(96, 90, 48, 44, 20, "#3a2540"),
                              path("M104 128 Q104 96 120 96 Q136 96 136 128 Z", d.shade(P["gold"], 0.4, 0.3), INK, 4),
                              rect(108, 160, 24, 50, 6, P["brown"], INK, 4)])
    b("farm", lambda d: house(d, "#ec4452", "#7a4a3a", 150, 100, 60) + [
        path("M90 150 L150 210 M150 150 L90 210", None, "#ffffff", 6), rect(90, 150, 60, 60, 2, None, "#ffffff", 6),
        ellipse(200, 200, 26, 14, P["yellow"], INK, 4), ellipse(40, 204, 20, 10, P["lime"], INK, 4)])
    b("reaearch", lambda d: [shadow(120, 216, 80, 10), rect(50, 110, 140, 100, 10, d.shade("#d0e8ff", 0.3, 0.2), INK, 6),
                             path("M50 116 A70 70 0 0 1 190 116 Z", d.shade(P["purple"], 0.35, 0.3), INK, 6),
                             circle(120, 80, 14, "#9fe3ff", INK, 4), path("M120 60 L170 40", None, INK, 8),
                             rect(104, 160, 32, 50, 8, P["brown"], INK, 4), poly(star_pts(70, 60, 12, 5), P["yellow"], INK, 3)])
    b("warhourse", lambda d: house(d, "#c98a4a", P["green_d"], 180, 100, 60) + [
        rect(52, 150, 40, 40, 4, "#7a4a2a", INK, 4), rect(148, 150, 40, 40, 4, "#7a4a2a", INK, 4),
        drop(d, 196, 194, 14), drop(d, 46, 196, 12, P["pink"])])
    b("plante", lambda d: [shadow(120, 216, 90, 10), ellipse(120, 196, 96, 22, "#7a4a2a", INK, 5)] +
      [g([path("M0 0 Q-6 -40 0 -70", None, P["green_d"], 6), leaf(0, -40, 34, -40), leaf(0, -55, 30, -140),
          circle(0, -74, 12, P["pink"], INK, 3)], "translate(%d 192)" % x) for x in (60, 100, 140, 180)])
    b("altar", lambda d: [shadow(120, 216, 90, 10), rect(40, 170, 160, 40, 8, d.shade("#c0c6d6", 0.3, 0.25), INK, 6),
                          rect(70, 110, 100, 64, 8, d.shade("#d8dde8", 0.3, 0.25), INK, 6),
                          circle(120, 80, 50, d.rad([(0, "#ffffff", 0.8), (1, "#c9a6ff", 0)])),
                          gem(d, 120, 78, 28, "#b07aff")])
    b("tavern", lambda d: house(d, "#e8c28a", "#8a4a2a", 170, 100, 66) + [
        rect(150, 120, 50, 34, 6, "#fff0d0", INK, 4), g([path("M0 0 Q3 -6 9 0", None, INK, 3)], "translate(170 140)"),
        rect(64, 130, 30, 26, 4, "#ffe36a", INK, 3)])
    b("smithy", lambda d: house(d, "#b8b0a8", "#5d6275", 160, 100, 60) + [
        rect(150, 40, 26, 60, 4, "#7a6a60", INK, 4), circle(163, 30, 12, "#dddddd", op=0.7), circle(175, 14, 9, "#dddddd", op=0.5),
        rect(40, 176, 50, 16, 4, "#5d6275", INK, 4), rect(52, 166, 26, 12, 3, "#5d6275", INK, 3)])
    # buildHeads / buildNameImages: one round portrait per building (96 x 96)
    for n, (name, col) in enumerate([("villagehead", P["red"]), ("bank", "#c0c6d6"), ("belltower", P["blue"]), ("farm", P["red"]),
                                     ("reaearch", P["purple"]), ("warhourse", P["green_d"]), ("plante", P["pink"]),
                                     ("altar", "#b07aff")]):
        d = Doc(96, 96)
        d.add(circle(48, 51, 44, INK, op=0.3), circle(48, 48, 44, d.lin([(0, light(col, 0.55)), (1, light(col, 0.2))]), INK, 4))
        d.add(g(drawings[name](d), "translate(12 8) scale(0.3)"))
        write("village/head_%d" % n, d)
    # buildNameImages: the building names as drawn words on a wooden plate (400 x 96)
    for n, label in enumerate(["TOWN HALL", "BANK", "BELL TOWER", "FARM", "RESEARCH", "WAREHOUSE", "GARDEN", "ALTAR"]):
        d = Doc(400, 96)
        d.add(rect(4, 10, 392, 82, 20, INK, op=0.3), rect(4, 4, 392, 82, 20, d.lin([(0, "#d99a5a"), (1, "#a5643a")]), INK, 5),
              rect(16, 12, 368, 14, 7, "#ffffff", op=0.2))
        _, w = word_paths(label, 0, 0, 44, 22)
        size = 44 if w < 330 else 44 * 330 / w
        wd, _ = word(d, label, 200, 45 - size / 2, size, (P["yellow_l"], P["gold"]), gap=22)
        d.add(wd)
        write("village/name_%d" % n, d)


# ---------------------------------------------------------------------------------------------
# Skill icons (110 x 110), smithy equipment (96 x 96) and shop item icons (120 x 120)
# ---------------------------------------------------------------------------------------------
def tile(d, size, col):
    d.add(rect(4, 8, size - 8, size - 10, size * 0.22, INK, op=0.3),
          rect(4, 4, size - 8, size - 10, size * 0.22, d.lin([(0, light(col, 0.35)), (1, dark(col, 0.15))]), INK, 5),
          rect(14, 10, size - 28, size * 0.18, size * 0.09, "#ffffff", op=0.3))


def sword_el(d, x, y, ang, k=1.0):
    return g([rect(-6, -7, 22, 14, 5, P["brown_d"], INK, 3), rect(14, -16, 9, 32, 4, P["gold"], INK, 3),
              path("M23 -8 L64 -7 L74 0 L64 7 L23 8 Z", d.lin([(0, "#ffffff"), (1, "#98a6c0")]), INK, 4)],
             "translate(%s %s) rotate(%s) scale(%s)" % (f(x), f(y), f(ang), f(k)))


def make_item_icons():
    skills = [
        ("#ec4452", lambda d: [rays(55, 52, 14, 44, 8, "#fff3a0", 0.9), sword_el(d, 22, 88, -45, 1.05)]),
        ("#ff9a2e", lambda d: [path("M55 20 Q80 46 70 62 Q84 58 82 44 Q96 70 78 88 Q56 104 36 88 Q18 70 32 48 Q36 62 46 64 Q36 40 55 20 Z",
                                    d.shade(P["yellow"], 0.4, 0.3), INK, 4)]),
        ("#3d9be0", lambda d: [sword_el(d, 22, 70, -30, 0.8), sword_el(d, 26, 92, -50, 0.8), sword_el(d, 18, 50, -10, 0.8)]),
        ("#5cc94a", lambda d: [fr_icon(d, fr_apple, 22, 18, 0.22), drop(d, 80, 80, 12), drop(d, 28, 84, 9, P["pink"])]),
        ("#9a5ae0", lambda d: [g(head(d, 55, 60, 26, 3)), poly([(55, 14), (72, 34), (62, 34), (62, 46), (48, 46), (48, 34), (38, 34)],
                                                               "#ffffff", INK, 3)]),
    ]
    for i, (col, els) in enumerate(skills):
        d = Doc(110, 110)
        tile(d, 110, col)
        d.add(*els(d))
        write("skills/%d" % i, d)

    def smithy(i, col, fn):
        d = Doc(96, 96)
        tile(d, 96, col)
        d.add(*fn(d))
        write("smithy/%d" % i, d)

    steel = lambda d: d.lin([(0, "#ffffff"), (1, "#98a6c0")])
    smithy(0, "#ec4452", lambda d: [sword_el(d, 18, 78, -45, 0.95)])
    smithy(1, "#9a5ae0", lambda d: [path("M48 14 L80 24 Q80 62 48 82 Q16 62 16 24 Z", d.shade(P["blue"], 0.35, 0.3), INK, 4),
                                    poly(star_pts(48, 44, 14, 6), P["yellow"], INK, 2)])
    smithy(2, "#ff9a2e", lambda d: [g([rect(-4, -6, 16, 12, 4, P["brown_d"], INK, 3), rect(10, -12, 7, 24, 3, P["gold"], INK, 3),
                                       path("M17 -6 L46 0 L17 6 Z", steel(d), INK, 3)], "translate(26 70) rotate(-45)"),
                                    circle(66, 30, 10, "#ffffff", INK, 3), circle(66, 30, 4, INK)])
    smithy(3, "#5cc94a", lambda d: [path("M30 14 Q78 48 30 82", None, INK, 8), path("M30 14 Q78 48 30 82", None, P["brown"], 4),
                                    path("M30 14 L30 82", None, INK, 2), path("M20 48 L74 48", None, INK, 4), poly([(74, 40), (86, 48), (74, 56)], P["steel"], INK, 2)])
    smithy(4, "#ec4452", lambda d: [path("M36 80 L58 22", None, INK, 10), path("M36 80 L58 22", None, P["brown"], 5),
                                    path("M50 20 Q78 16 80 40 Q64 36 56 42 Z", steel(d), INK, 4)])
    smithy(5, "#3d9be0", lambda d: [path("M20 80 L70 26", None, INK, 9), path("M20 80 L70 26", None, P["brown"], 4),
                                    poly([(64, 22), (82, 14), (76, 32)], steel(d), INK, 3)])
    smithy(6, "#2ec4b6", lambda d: [path("M30 20 H52 V56 L74 62 Q80 64 80 72 V78 H26 V56 Z", d.shade(P["brown"], 0.35, 0.3), INK, 4),
                                    path("M18 40 L8 36 M18 50 L6 50 M18 60 L8 64", None, "#ffffff", 4)])
    smithy(7, "#ff9a2e", lambda d: [path("M26 26 H70 L64 80 H32 Z", d.shade("#ffffff", 0.2, 0.2), INK, 4),
                                    path("M30 44 H66 L62 78 H34 Z", d.shade(P["orange"], 0.4, 0.3)), path("M70 34 Q84 40 70 60", None, INK, 4)])
    smithy(8, "#ffc531", lambda d: [circle(48, 56, 22, None, INK, 12), circle(48, 56, 22, None, P["gold"], 7), gem(d, 48, 30, 12, P["red"])])
    smithy(9, "#3d9be0", lambda d: [path("M28 16 H68 M28 80 H68", None, INK, 6),
                                    path("M32 18 Q32 40 48 48 Q64 40 64 18 Z M32 78 Q32 56 48 48 Q64 56 64 78 Z", "#fff0c0", INK, 4),
                                    path("M38 74 Q48 60 58 74 Z", P["orange"])])
    smithy(10, "#9a5ae0", lambda d: [path("M28 18 Q48 44 68 18", None, P["gold"], 4), gem(d, 48, 56, 20, P["teal"])])
    smithy(11, "#a5643a", lambda d: [rect(22, 24, 52, 50, 6, P["cream"], INK, 4), circle(22, 28, 8, "#e8d2b0", INK, 3), circle(74, 70, 8, "#e8d2b0", INK, 3),
                                     path("M32 40 H64 M32 52 H60 M32 62 H54", None, "#b8946a", 3)])
    smithy(12, "#ec4452", lambda d: [rect(20, 20, 56, 60, 6, d.shade(P["purple"], 0.35, 0.3), INK, 4), rect(26, 24, 44, 52, 3, None, P["gold"], 3),
                                     poly(star_pts(48, 50, 12, 5), P["yellow"], INK, 2)])
    smithy(13, "#5d6275", lambda d: [path("M20 40 Q20 16 48 16 Q76 16 76 40 V78 H60 V56 H36 V78 H20 Z", d.shade(P["steel"], 0.4, 0.3), INK, 4),
                                     rect(34, 40, 28, 8, 3, INK)])

    def shop(name, col, fn):
        d = Doc(120, 120)
        tile(d, 120, col)
        d.add(*fn(d))
        write("shop/" + name, d)

    shop("juice_small", "#ff9a2e", lambda d: [drop(d, 60, 62, 24)])
    shop("juice_medium", "#ff9a2e", lambda d: [drop(d, 40, 70, 18), drop(d, 78, 70, 18), drop(d, 60, 44, 20)])
    shop("juice_large", "#ff9a2e", lambda d: [path("M24 52 H96 L88 100 H32 Z", d.shade(P["brown"], 0.3, 0.3), INK, 4),
                                              drop(d, 44, 46, 14), drop(d, 76, 46, 14), drop(d, 60, 34, 16)])
    shop("gold_small", "#ffc531", lambda d: [coin(d, 60, 62, 26, "star")])
    shop("gold_medium", "#ffc531", lambda d: [coin(d, 44, 72, 20, "star"), coin(d, 76, 72, 20, "star"), coin(d, 60, 46, 22, "star")])
    shop("gold_large", "#ffc531", lambda d: [path("M24 56 H96 L88 100 H32 Z", d.shade(P["brown"], 0.3, 0.3), INK, 4),
                                             coin(d, 44, 48, 15, "star"), coin(d, 76, 48, 15, "star"), coin(d, 60, 36, 16, "star")])
    shop("ore_small", "#3d9be0", lambda d: [gem(d, 60, 60, 28, "#6c8cff")])
    shop("ore_large", "#3d9be0", lambda d: [gem(d, 42, 70, 20, "#6c8cff"), gem(d, 78, 70, 20, "#b07aff"), gem(d, 60, 44, 22, P["teal"])])
    shop("drag", "#2ec4b6", lambda d: [path("M26 84 Q46 34 90 36", None, "#ffffff", 10), poly([(82, 22), (100, 38), (80, 50)], "#ffffff"),
                                       circle(26, 84, 10, d.rad([(0, "#ffffff"), (1, "#6ccff6")]))])
    shop("attack_buff", "#ec4452", lambda d: [sword_el(d, 24, 92, -45, 1.05), poly([(84, 20), (100, 40), (90, 40), (90, 56), (78, 56), (78, 40), (68, 40)], P["yellow"], INK, 3)])
    shop("juice_buff", "#5cc94a", lambda d: [drop(d, 52, 64, 22), poly([(86, 20), (102, 40), (92, 40), (92, 56), (80, 56), (80, 40), (70, 40)], P["yellow"], INK, 3)])
    shop("card30", "#9a5ae0", lambda d: [rect(22, 30, 76, 58, 8, d.shade("#ffffff", 0.2, 0.15), INK, 4), rect(22, 30, 76, 16, 8, P["red"], INK, 4),
                                         poly(star_pts(60, 68, 16, 7), P["yellow"], INK, 3)])
    shop("gift", "#ec4452", lambda d: [g([rect(12, 30, 48, 32, 4, d.shade(P["red"], 0.35, 0.25), INK, 4), rect(8, 22, 56, 12, 4, P["red_d"], INK, 4),
                                          rect(31, 22, 10, 40, 0, P["yellow"], INK, 3)], "translate(24 24) scale(1.0)")])
    shop("offline", "#3d9be0", lambda d: [small_moon(d, 60, 58, 28), poly(star_pts(90, 30, 9, 4), P["yellow"]), poly(star_pts(30, 34, 7, 3), P["yellow"])])
    shop("video", "#ec4452", lambda d: [rect(20, 30, 80, 58, 12, "#ffffff", INK, 4), poly([(50, 44), (76, 59), (50, 74)], P["red"], INK, 3)])


def make_shop_art():
    """The shop's item icons not drawn above, its side buttons, the offer pictures and titles."""
    def shop(name, col, fn, size=120):
        d = Doc(size, size)
        tile(d, size, col)
        d.add(*fn(d))
        write("shop/" + name, d)

    up = lambda x, y, k=1.0: poly([(x, y), (x + 16 * k, y + 20 * k), (x + 6 * k, y + 20 * k), (x + 6 * k, y + 36 * k),
                                   (x - 6 * k, y + 36 * k), (x - 6 * k, y + 20 * k), (x - 16 * k, y + 20 * k)], P["yellow"], INK, 3)
    skull = lambda d, x, y, r: g([circle(x, y, r, "#ffffff", INK, 3), circle(x - r * 0.38, y - r * 0.05, r * 0.24, INK),
                                  circle(x + r * 0.38, y - r * 0.05, r * 0.24, INK), rect(x - r * 0.4, y + r * 0.55, r * 0.8, r * 0.5, 3, "#ffffff", INK, 3)])
    shop("reaper_blade", "#ec4452", lambda d: [sword_el(d, 18, 100, -50, 1.15), skull(d, 86, 32, 16)])
    shop("reaper_dagger", "#ff9a2e", lambda d: [sword_el(d, 30, 92, -45, 0.85), skull(d, 84, 36, 13)])
    shop("reaper_pin", "#9a5ae0", lambda d: [path("M30 92 L84 30", None, INK, 9), path("M30 92 L84 30", None, P["steel"], 4),
                                             circle(86, 28, 8, P["red"], INK, 3), skull(d, 40, 40, 11)])
    shop("warrior_might", "#ec4452", lambda d: [sword_el(d, 18, 96, -45, 0.95), g([sword_el(d, 0, 0, 0, 0.95)], "translate(104 96) scale(-1 1) rotate(-45)"),
                                                up(60, 14, 0.9)])
    shop("partner_might", "#3d9be0", lambda d: [g(head(d, 52, 64, 28, 5)), up(92, 18, 0.8)])
    shop("gold_buff", "#ffc531", lambda d: [coin(d, 52, 64, 28, "star"), up(92, 18, 0.8)])
    shop("ore_buff", "#3d9be0", lambda d: [gem(d, 52, 64, 28, "#6c8cff"), up(92, 18, 0.8)])
    shop("clock_buff", "#2ec4b6", lambda d: [circle(60, 62, 34, d.shade("#ffffff", 0.2, 0.2), INK, 5), path("M60 62 V40 M60 62 L76 72", None, INK, 6),
                                             circle(60, 62, 5, INK)])
    shop("drag_locked", "#9aa0b0", lambda d: [path("M26 84 Q46 34 90 36", None, "#ffffff", 10, op=0.7), poly([(82, 22), (100, 38), (80, 50)], "#ffffff", op=0.7),
                                              path("M64 70 V60 Q64 46 78 46 Q92 46 92 60 V70", None, INK, 6),
                                              rect(58, 68, 40, 32, 6, P["gold"], INK, 4)])
    burst = lambda col: rays(60, 60, 20, 56, 12, col, 0.5)
    shop("offer_juice", "#ff9a2e", lambda d: [burst("#fff3a0"), drop(d, 60, 64, 30)])
    shop("offer_gold", "#ffc531", lambda d: [burst("#ffffff"), coin(d, 60, 62, 32, "star")])
    shop("offer_soft", "#5cc94a", lambda d: [burst("#fff3a0"), fr_icon(d, fr_apple, 22, 20, 0.26)])
    shop("offer_sharp", "#9a5ae0", lambda d: [burst("#ffffff"), circle(60, 60, 30, "#ffffff", INK, 4), circle(60, 60, 18, P["red"], INK, 4),
                                              circle(60, 60, 6, "#ffffff", INK, 3)])

    # The round side buttons (80 x 80).
    def round_button(name, col, fn):
        d = Doc(80, 80)
        d.add(circle(40, 44, 36, INK, op=0.3), circle(40, 40, 36, d.shade(col, 0.4, 0.25), INK, 4),
              ellipse(30, 22, 16, 8, "#ffffff", op=0.35, rot=-20))
        d.add(*fn(d))
        write("shop/" + name, d)

    bow = lambda x, y, k, col: g([rect(-18, -8, 36, 26, 4, d_shade_cache[0].shade(col, 0.35, 0.25), INK, 3), rect(-21, -14, 42, 9, 3, dark(col, 0.2), INK, 3),
                                  rect(-4, -14, 8, 32, 0, P["yellow"], INK, 2), ellipse(-8, -18, 8, 5, P["yellow"], INK, 2, rot=20),
                                  ellipse(8, -18, 8, 5, P["yellow"], INK, 2, rot=-20)], "translate(%s %s) scale(%s)" % (f(x), f(y), f(k)))
    d_shade_cache = [Doc(1, 1)]
    round_button("free_gift_button", "#2ec4b6", lambda d: [path("M18 56 Q30 26 60 24", None, "#ffffff", 6), poly([(56, 14), (68, 26), (54, 32)], "#ffffff"),
                                                           bow(44, 50, 0.7, P["red"])])
    round_button("new_hand_button", "#ff6fa5", lambda d: [bow(40, 44, 1.0, P["red"])])

    # The sliding offer rail and its tab.
    d = Doc(110, 420)
    d.add(rect(0, 0, 104, 420, 18, P["purple_d"], INK, 4, op=0.85), rect(8, 8, 88, 404, 12, "#ffffff", op=0.08))
    write("shop/offer_rail", d)
    d = Doc(60, 110)
    d.add(rect(-20, 4, 76, 102, 18, INK, op=0.3), rect(-20, 0, 76, 102, 18, d.lin([(0, light(P["orange"], 0.3)), (1, P["orange_d"])]), INK, 4),
          g([rect(-14, -8, 28, 22, 3, P["red"], INK, 3), rect(-3, -8, 6, 22, 0, P["yellow"], INK, 2)], "translate(28 34)"),
          poly([(22, 66), (40, 78), (22, 90)], "#ffffff", INK, 3))
    write("shop/offer_tab", d)
    d = Doc(60, 110)
    d.add(rect(4, 58, 48, 40, 10, P["orange_d"]), poly([(40, 66), (22, 78), (40, 90)], "#ffffff", INK, 3))
    write("shop/offer_tab_back", d)

    # Offer titles: a ribbon with the offer's name.
    for name, text, col in [("juice", "SWEET OFFER", P["orange"]), ("gold", "GOLD OFFER", P["gold_d"]),
                            ("soft", "SOFT FRUIT", P["green"]), ("sharp", "SHARP EYE", P["purple"])]:
        d = Doc(400, 80)
        d.add(poly([(0, 18), (40, 18), (40, 74), (18, 74), (26, 46)], dark(col, 0.3), INK, 4),
              poly([(400, 18), (360, 18), (360, 74), (382, 74), (374, 46)], dark(col, 0.3), INK, 4),
              rect(30, 8, 340, 58, 14, d.lin([(0, light(col, 0.3)), (1, col)]), INK, 4))
        w, _ = word(d, text, 200, 20, 34, ("#ffffff", light(col, 0.5)), gap=10)
        d.add(w)
        write("shop/offer_name_" + name, d)

    # The purchase confirmation's slip.
    d = Doc(540, 180)
    d.add(rect(0, 6, 540, 170, 16, INK, op=0.2), rect(0, 0, 540, 170, 16, P["cream"], INK, 4),
          path("M24 112 H516", None, "#d8c4a0", 3), rect(20, 16, 500, 6, 3, P["gold"], op=0.6))
    write("shop/receipt", d)


def fr_icon(d, fn, x, y, k):
    els, (fx, fy, fs), _ = fn(d)
    return g(els + [face(fx, fy, fs * 1.15)], "translate(%s %s) scale(%s)" % (f(x), f(y), f(k)))


# ---------------------------------------------------------------------------------------------
# Rebirth and tavern
# ---------------------------------------------------------------------------------------------
def make_progress():
    # the rebirth swirl: a purple and gold spiral of arrows round a bright core, with stars
    d = Doc(520, 520)
    glow = d.rad([(0, "#ffffff", 1), (0.25, "#fff3a0", 0.9), (0.6, P["purple"], 0.45), (1, P["purple_d"], 0)])
    d.add(circle(260, 260, 258, glow))
    for k in range(3):
        a0 = k * 120
        d.add(poly(crescent(260, 260, 200 - k * 8, a0, a0 + 95, 46), d.lin([(0, P["purple"]), (1, "#d9b8ff")]), INK, 5))
        tip = math.radians(a0 + 95)
        r = 200 - k * 8
        cx, cy = 260 + r * math.cos(tip), 260 + r * math.sin(tip)
        t = tip + math.pi / 2
        d.add(poly([(cx + 44 * math.cos(tip), cy + 44 * math.sin(tip)),
                    (cx + 62 * math.cos(t), cy + 62 * math.sin(t)),
                    (cx - 44 * math.cos(tip), cy - 44 * math.sin(tip))], P["gold"], INK, 5))
    d.add(rays(260, 260, 40, 150, 10, "#ffffff", 0.75, 9, 0.3))
    d.add(circle(260, 260, 70, d.shade(P["gold"]), INK, 6), circle(260, 260, 30, "#ffffff", op=0.9))
    for k in range(6):
        a = math.radians(30 + k * 60)
        d.add(poly(star_pts(260 + 232 * math.cos(a), 260 + 232 * math.sin(a), 20, 8, 4), "#ffffff"))
    write("fx/rebirth_swirl", d)

    # the tavern's empty partner seat: a wooden ring with a plus
    d = Doc(100, 100)
    d.add(circle(50, 52, 44, d.shade(P["brown"]), INK, 5), circle(50, 52, 32, P["cream"], INK, 4))
    d.add(rect(44, 34, 12, 36, 4, P["green"], INK, 3), rect(32, 46, 36, 12, 4, P["green"], INK, 3))
    write("ui/seat_empty", d)


# What each sprite is for, by path pattern (first match wins); used to write the README manifest.
USES = [
    (r"fx/rebirth_swirl$", "the rebirth animation (`zhuanShengAnim`, trigger \"zhuanshen\"): spin and grow it"),
    (r"ui/seat_empty$", "a tavern slot's begin button while no partner is out (`beginButtonSprite`)"),
    (r"loading/bg$", "full-screen background of the loading scene"),
    (r"loading/logo_title$", "word mark QUILLAST; the logo's \"move\" animation may scale it gently (pivot at its centre)"),
    (r"loading/logo_fruit$", "watermelon with a sword above the word mark; bob it up and down in \"move\""),
    (r"loading/logo_shine$", "sparkle beside the logo; pulse or turn it in \"move\""),
    (r"loading/logo_ribbon$", "ribbon under the word mark (the percentage or a subtitle can sit on it)"),
    (r"loading/bar_frame$", "loading bar frame; put the fill at (14, 10) inside it"),
    (r"loading/bar_fill$", "loading bar fill: horizontal fill amount = bar value"),
    (r"loading/game_image$", "`gameImage`: the warrior striking an apple, shown 3 s after start"),
    (r"fruits/\d+_hit$", "the hurt face of that kind number; same picture as the named one"),
    (r"fruits/\d+$", "the fruit of that kind number (index of `fruitNameString`), idle face; same picture as the named one"),
    (r"fruits/.*_hit$", "the fruit with a hurt face, for the hit animation \"2\""),
    (r"fruits/", "a fruit, idle face (animation \"1\")"),
    (r"bosses/\d+_hit$", "the boss with a hurt face, for its hit animation"),
    (r"bosses/", "a boss: big crowned, angry fruit with a red aura"),
    (r"fx/coin$", "juice coin (`fallGold`): a juice drop on a gold disc"),
    (r"fx/coin_spin_", "frames of a spinning coin (0..3, then repeat) while it falls"),
    (r"app/icon$", "the window and application icon"),
    (r"fx/juice_drop$", "particle of the `fruitFly` effect and juice splashes"),
    (r"fx/flash$", "press flash (`clickBlink`), shown 0.3 s where the finger lands"),
    (r"fx/trail$", "drag trail head (`dragLine`), follows the finger in drag mode"),
    (r"fx/slash_", "one of the three slashes over the target (`attackAnims` 0..2)"),
    (r"fx/explore$", "burst when a new target appears (trigger \"explore\")"),
    (r"fx/level_up$", "level-up effect (trigger \"levelUp\") over the hero purchase"),
    (r"fx/sparkle$", "small sparkle: coin \"pick\" effect, stars, glints"),
    (r"fx/damage_plain$", "backdrop of the plain damage text (`damageTextFather`)"),
    (r"fx/damage_crit$", "backdrop of the critical damage text (`damageTextFather2`)"),
    (r"fx/damage_kill$", "backdrop of the kill-shot damage text (`damageTextFather3`), skull at the top left"),
    (r"fx/bullet$", "a far-attacking partner's bullet (`fireObject`)"),
    (r"fx/big_hit$", "skill 0's big hit: a giant blade that falls on the target, pointing down"),
    (r"fx/frenzy_glow$", "skill 1's hero frenzy: red aura drawn behind the warrior"),
    (r"fx/juice_rain$", "skill 3's fruit-fly coins: juice drops and coins showering round the target"),
    (r"fx/partner_glow$", "skill 4's partner frenzy: golden aura on the ground under the partners"),
    (r"hero/warrior_idle$", "the animator-driven warrior at rest (`HeroAttack`)"),
    (r"hero/warrior_attack_", "the warrior's attack pose for animator int \"attackNum\" = that number (1..6)"),
    (r"hero/sprite_idle$", "sprite hero `idel` (`HeroAnimatorControl`)"),
    (r"hero/sprite_strike_", "sprite hero `attackSprite` entry (strike)"),
    (r"hero/sprite_recoil_", "sprite hero `attackBack` entry (recoil), same index as the strike"),
    (r"场景大图/\d_1$", "background far layer (sky, sun or moon, far hills); opaque"),
    (r"场景大图/\d_2$", "background middle layer (scenery); transparent above it; draw over _1 at the same place"),
    (r"场景大图/\d_3$", "background near layer (ground from y 850 down); transparent above; draw over _2"),
    (r"场景小图/", "background-change banner picture (`sceneSmall`), the scenery in a golden frame"),
    (r"关卡头像/\d$", "level-0 strip picture (`levelImages` 1..3 at level 0)"),
    (r"关卡头像/", "level-strip picture: background index then 0..3 (`levelImages`)"),
    (r"伙伴头像/", "head image: partner portrait (`friendID`), the player's head image and the leaderboard"),
    (r"partners/\d+_attack$", "the partner's attack pose"),
    (r"partners/", "the partner standing near the fruit once unlocked (idle); partners 2, 5, 8, ... carry a staff (far attackers)"),
    (r"elf/elf$", "the flying elf (tag \"flyangel\"), wings level"),
    (r"elf/elf_", "the flying elf, other wing frames: cycle elf, elf_1, elf_2 while it flies"),
    (r"elf/box$", "the reward box (tag \"rewardBox\"), closed"),
    (r"elf/box_open$", "the reward box opened"),
    (r"village/bg$", "village screen background"),
    (r"village/head_", "round building portrait (`buildHeads`), index = building row, 7 = altar"),
    (r"village/", "a village building, named after its level key (plus tavern and smithy)"),
    (r"skills/", "skill button icon for the skill controller id (0 strike, 1 rage, 2 flurry, 3 fruit fly, 4 partner boost)"),
    (r"smithy/", "equipment slot icon, index = smithy record (stat of that slot)"),
    (r"shop/offer_name_", "title picture of a limited offer (`limitNameSprites`, 17..20)"),
    (r"shop/offer_(juice|gold|soft|sharp)$", "limited offer picture and its side button (`limitSprites`, 17..20)"),
    (r"shop/offer_rail$", "the sliding panel of the offer buttons (`limiteButtonPanel`)"),
    (r"shop/offer_tab$", "the tab that slides the offer buttons (`limiteControlButton`)"),
    (r"shop/offer_tab_back$", "shown on the tab while the offers are out (`limiteControlButton2`)"),
    (r"shop/(free_gift|new_hand)_button$", "round side button of the free gift or the new-hand gift"),
    (r"shop/drag_locked$", "the drag item's place before it is owned (`equipments` 4)"),
    (r"shop/receipt$", "the slip of the purchase confirmation"),
    (r"shop/", "shop item icon: put it in `shopSprites` under the item's id"),
    (r"ui/button_round_", "round button (icon on top), normal colours; `grey` is the greyed state"),
    (r"ui/button_.*_small$", "small candy button; `grey` is the greyed state"),
    (r"ui/button_close$", "close button of panels"),
    (r"ui/button_grey$", "greyed (unaffordable or disabled) button"),
    (r"ui/button_", "candy button, label on top"),
    (r"ui/panel_bottom$", "the bottom panels that slide up (hero, partners, skills); its bottom edge is open, so tuck it under `ui/bottom_bar`"),
    (r"ui/panel_dialog$", "tall dialog (shop, village panel, sign-in) with an orange header band 110 px"),
    (r"ui/panel_small$", "small dialog (\"need more\", notices, offers) with a header band 100 px"),
    (r"ui/panel_row$", "one row of a list (partner, skill, shop item); portrait box at the left"),
    (r"ui/top_bar$", "bar behind the currency counters at the top of the battle screen"),
    (r"ui/counter_pill$", "dark pill behind a currency count (icon at its left end)"),
    (r"ui/name_plate$", "plate behind the target's name and hit points"),
    (r"ui/counter_panel$", "fruit counter panel (\"3/10\", `bossInforPanels` 0)"),
    (r"ui/dps_panel$", "damage-per-second panel"),
    (r"ui/level_strip$", "the level strip behind `levelTexts` and `levelImages`"),
    (r"ui/level_current$", "ring that marks the current level on the strip"),
    (r"ui/level_badge_current$", "badge behind the current level's number (`levelTexts` 1)"),
    (r"ui/level_badge$", "badge behind a level number of the strip (`levelTexts`), at the foot of its picture"),
    (r"ui/hp_frame$", "hit-point bar frame; put `hp_fill` at (10, 9) inside it"),
    (r"ui/hp_fill$", "hit-point bar fill (`bloodSlider`), horizontal fill amount"),
    (r"ui/boss_time_frame$", "boss countdown bar frame; put `boss_time_fill` at (10, 7) inside it"),
    (r"ui/boss_time_fill$", "boss countdown fill (`bossTimeImage`), horizontal fill amount"),
    (r"ui/progress_frame$", "small progress bar frame (tavern missions); put the fill at (10, 7)"),
    (r"ui/progress_fill$", "small progress bar fill"),
    (r"ui/toggle_on$", "switch turned on (drag mode; `musicSprite` 1, the music and sound switches' on picture)"),
    (r"ui/toggle_off$", "switch turned off (`musicSprite` 0, the off picture)"),
    (r"ui/bottom_bar$", "bar along the bottom edge behind the tabs"),
    (r"ui/tab_on$", "bottom tab, selected"),
    (r"ui/tab$", "bottom tab"),
    (r"ui/mask_dark$", "dark translucent square: stretch it for overlays and tutorial masks"),
    (r"ui/cooldown_mask$", "round dark mask over a skill button (radial fill amount)"),
    (r"ui/white$", "plain white square for tinted images"),
    (r"ui/sold_out$", "sold-out stamp over a shop slot (`mask`)"),
    (r"ui/speech_bubble$", "tutorial dialog bubble; its tail points down-left to the guide"),
    (r"tutorial/guide$", "the tutorial's guide (the elf), beside the speech bubble; the elf's portrait"),
    (r"tutorial/title$", "the title picture behind the start button (word mark, warrior, fruit, village)"),
    (r"tutorial/comic_\d$", "a page of the opening comic: drought, the elf and the chief, the warrior, the fight"),
    (r"tutorial/chief$", "the village chief's portrait on the dialog's plate"),
    (r"tutorial/warrior$", "the warrior's portrait on the dialog's plate"),
    (r"village/name_", "building name picture (`buildNameImages`), index = building row, 7 = altar"),
    (r"ui/boss_panel$", "boss panel (`bossInforPanels` 1) behind the boss countdown"),
    (r"ui/ribbon$", "red ribbon: next-level effect (`nextLevelText`), panel titles"),
    (r"ui/village_closed$", "village button, village closed (`villageSprites` 0)"),
    (r"ui/village_open$", "village button, village open (`villageSprites` 1)"),
    (r"ui/day_cell$", "a day of the sign-in calendar"),
    (r"ui/day_cell_done$", "a signed day of the sign-in calendar"),
    (r"ui/highlight_ring$", "glowing ring for the tutorial's highlights"),
    (r"ui/hand$", "tutorial pointing hand (fingertip at top middle)"),
    (r"icons/juice$", "juice (currency) icon"),
    (r"icons/gold$", "gold (currency) icon"),
    (r"icons/ore$", "ore (currency) icon"),
    (r"icons/flag$", "give up (the boss fight)"),
    (r"icons/boss$", "challenge the boss again"),
    (r"icons/medal_", "leaderboard places 1 to 3"),
    (r"icons/", "interface icon"),
]


# ---------------------------------------------------------------------------------------------
# Tutorial: the title picture, the four comic pages of the opening story, the speakers' portraits
# ---------------------------------------------------------------------------------------------
def comic_frame(d, sky):
    """A comic page: a framed panel with its sky; returns the elements behind the drawing."""
    return [rect(0, 0, 340, 560, 0, "#ffffff"), rect(8, 8, 324, 544, 18, d.lin(sky), INK, 6)]


def chief(d, cx, cy, k):
    """The village chief: an old man with a white beard, a leaf crown and a walking staff."""
    els = [path("M%s %s C%s %s %s %s %s %s Z" % (f(cx - 70 * k), f(cy + 190 * k), f(cx - 60 * k), f(cy + 60 * k),
                                                 f(cx + 60 * k), f(cy + 60 * k), f(cx + 70 * k), f(cy + 190 * k)),
                d.shade("#8a5cc9", 0.35, 0.3), INK, 5 * k),
           rect(cx - 8 * k, cy + 70 * k, 16 * k, 120 * k, 6 * k, P["gold"], INK, 3 * k),
           path("M%s %s L%s %s" % (f(cx + 86 * k), f(cy - 30 * k), f(cx + 86 * k), f(cy + 190 * k)), None, INK, 12 * k),
           path("M%s %s L%s %s" % (f(cx + 86 * k), f(cy - 30 * k), f(cx + 86 * k), f(cy + 190 * k)), None, P["brown"], 7 * k),
           circle(cx + 86 * k, cy - 40 * k, 14 * k, "#7ee0ff", INK, 3 * k),
           circle(cx, cy, 58 * k, d.shade(P["skin"], 0.35, 0.18), INK, 5 * k),
           path("M%s %s C%s %s %s %s %s %s C%s %s %s %s %s %s Z" % (
               f(cx - 50 * k), f(cy + 4 * k), f(cx - 54 * k), f(cy + 86 * k), f(cx - 10 * k), f(cy + 112 * k), f(cx), f(cy + 118 * k),
               f(cx + 10 * k), f(cy + 112 * k), f(cx + 54 * k), f(cy + 86 * k), f(cx + 50 * k), f(cy + 4 * k)),
               "#f4f1ea", INK, 5 * k),
           path("M%s %s Q%s %s %s %s Q%s %s %s %s" % (f(cx - 30 * k), f(cy + 20 * k), f(cx - 14 * k), f(cy + 8 * k), f(cx), f(cy + 18 * k),
                                                   f(cx + 14 * k), f(cy + 8 * k), f(cx + 30 * k), f(cy + 20 * k)), "#ffffff", INK, 4 * k)]
    for sx in (-1, 1):
        els.append(ellipse(cx + sx * 22 * k, cy - 10 * k, 6 * k, 8 * k, INK))
        els.append(path("M%s %s Q%s %s %s %s" % (f(cx + sx * 10 * k), f(cy - 26 * k), f(cx + sx * 24 * k), f(cy - 36 * k),
                                                  f(cx + sx * 38 * k), f(cy - 24 * k)), None, "#f4f1ea", 8 * k))
        els.append(ellipse(cx + sx * 40 * k, cy + 4 * k, 9 * k, 5 * k, P["pink"], op=0.5))
    # the leaf crown of the village head
    for i in range(-3, 4):
        els.append(ellipse(cx + i * 16 * k, cy - 56 * k + abs(i) * 5 * k, 9 * k, 18 * k, d.shade(P["green"], 0.3, 0.3), INK, 3 * k,
                           rot=i * 14))
    return els


def fruit_at(d, fn, x, y, k, mood="happy"):
    els, (fx, fy, fs), _ = fn(d)
    return g(els + [face(fx, fy, fs * 1.1, mood)], "translate(%s %s) scale(%s)" % (f(x), f(y), f(k)))


def make_tutorial():
    # the title: the warrior and a watermelon under the word mark, the village on the hills
    d = Doc(720, 1280)
    d.add(rect(0, 0, 720, 1280, 0, d.lin([(0, "#6fd3ff"), (0.55, "#bdf0ff"), (1, "#fff1c4")])))
    d.add(rays(360, 560, 80, 1000, 18, "#ffffff", 0.14))
    d.add(sun(d, 560, 470, 1.1))
    for x, y, k in [(140, 420, 0.9), (600, 300, 0.7), (300, 620, 0.6)]:
        d.add(cloud(x, y, k))
    d.add(hills(720, 1280, 760, 40, 1.5, 0.4, d.lin([(0, "#9be15d"), (1, "#62c24e")]), INK, 5))
    for x, wall, roof in [(110, "#fff0d0", P["red"]), (250, "#ffe0c0", P["orange"]), (560, "#e8f4ff", P["blue"])]:
        d.add(g(house(d, wall, roof), "translate(%s 640) scale(0.55)" % f(x - 66)))
    d.add(tree(d, 650, 760, 0.7), tree(d, 40, 780, 0.6))
    d.add(hills(720, 1280, 930, 30, 1.0, 2.0, d.lin([(0, "#7fd65a"), (1, "#3d9a3e")]), INK, 6))
    d.add(shadow(250, 1000, 170, 22), shadow(540, 1000, 140, 20))
    d.add(g(hero(d, WARRIOR, "attack_2"), "translate(-10 600) scale(1.25)"))
    d.add(fruit_at(d, fr_watermelon, 380, 680, 1.05, "hit"))
    d.add(g([poly(star_pts(0, 0, 46, 18, 8), "#fff3a0", INK, 5)], "translate(420 740)"))
    d.add(rect(0, 1150, 720, 130, 0, d.lin([(0, "#a5643a"), (1, "#7a4a3a")])))
    d.add(rect(0, 1150, 720, 14, 0, "#c88a55"))
    wd, w = word(d, "QUILLAST", 360, 150, 110, (P["yellow_l"], P["orange"]))
    d.add(g([path(word_paths("QUILLAST", 360 - w / 2, 150, 110)[0], None, INK, 54, op=0.25)], "translate(0 12)"))
    d.add(wd)
    write("tutorial/title", d)

    # page 0: the village, dry for months under a burning sun
    d = Doc(340, 560)
    d.add(*comic_frame(d, [(0, "#ffb36b"), (1, "#ffe0a0")]))
    d.add(sun(d, 250, 110, 0.8, "#ffdf6b"), rays(250, 110, 60, 130, 12, "#fff3a0", 0.3))
    d.add(path("M14 330 Q170 300 326 330 L326 540 Q326 546 320 546 L20 546 Q14 546 14 540 Z",
               d.lin([(0, "#e0b070"), (1, "#b98248")]), INK, 5))
    for pts in [[(40, 400), (80, 420), (70, 460), (110, 480)], [(200, 380), (230, 420), (280, 430)],
                [(150, 470), (190, 500), (180, 530)], [(250, 480), (300, 500)]]:
        d.add(line(pts, "#7a4a3a", 4))
    d.add(g(house(d, "#fff0d0", P["red"]), "translate(0 210) scale(0.6)"),
          g(house(d, "#ffe0c0", P["orange"]), "translate(150 230) scale(0.5)"))
    d.add(tree(d, 280, 360, 0.6, "#b9a04a"))
    for x, y in [(60, 510), (130, 520), (230, 525)]:
        d.add(ellipse(x, y, 16, 6, "#7a4a3a", op=0.5))
    write("tutorial/comic_0", d)

    # page 1: the elf brings the chief its word: a hero must find food
    d = Doc(340, 560)
    d.add(*comic_frame(d, [(0, "#3a4a9a"), (1, "#8e7ad6")]))
    for i in range(14):
        rnd = random.Random(900 + i)
        d.add(poly(star_pts(20 + rnd.random() * 300, 24 + rnd.random() * 200, 6, 2.5, 4), "#fff6d0", op=0.9))
    d.add(moon(d, 270, 80, 0.5))
    d.add(rect(14, 400, 312, 146, 12, d.lin([(0, "#5aa04a"), (1, "#3d7a3a")])))
    d.add(g(chief(d, 110, 280, 0.95)))
    d.add(circle(250, 190, 70, d.rad([(0, "#ffffff", 0.8), (1, "#fff3a0", 0)])))
    d.add(g(elf(d, 0), "translate(180 110) scale(0.9)"))
    for x, y in [(210, 280), (240, 300), (200, 320)]:
        d.add(poly(star_pts(x, y, 9, 3.5, 4), "#fff3a0"))
    write("tutorial/comic_1", d)

    # page 2: the warrior steps forward: leave it to me
    d = Doc(340, 560)
    d.add(*comic_frame(d, [(0, "#7ad7ff"), (1, "#d9f7ff")]))
    d.add(rays(170, 260, 40, 360, 14, "#ffffff", 0.35))
    d.add(rect(14, 430, 312, 116, 12, d.lin([(0, P["lime"]), (1, P["green"])])))
    d.add(g(hero(d, WARRIOR, "idle"), "translate(-20 150) scale(0.95)"))
    d.add(path("M200 40 Q320 40 320 100 Q320 150 240 150 L220 184 L222 150 Q190 146 190 100 Q190 40 200 40 Z",
               "#ffffff", INK, 5))
    d.add(path(word_paths("!", 255, 62, 60)[0], None, P["red"], 12))
    write("tutorial/comic_2", d)

    # page 3: with the village's best sword, off to cut the fruit and bring the food home
    d = Doc(340, 560)
    d.add(*comic_frame(d, [(0, "#ffcf6b"), (1, "#ff8a6b")]))
    d.add(rays(220, 300, 40, 380, 16, "#ffffff", 0.25))
    d.add(rect(14, 440, 312, 106, 12, d.lin([(0, P["lime"]), (1, P["green"])])))
    d.add(fruit_at(d, fr_apple, 170, 190, 0.5, "hit"), fruit_at(d, fr_grape, 200, 60, 0.38, "hit"),
          fruit_at(d, fr_banana, 60, 40, 0.34, "happy"))
    d.add(g(hero(d, WARRIOR, "attack_3"), "translate(-40 230) scale(0.8)"))
    for x, y in [(180, 180), (290, 150)]:
        d.add(poly(star_pts(x, y, 24, 9, 8), "#fff3a0", INK, 3))
    for x, c in [(240, P["orange"]), (270, P["pink"]), (300, P["lime"])]:
        d.add(drop(d, x, 470, 14, c))
    write("tutorial/comic_3", d)

    # the speakers' portraits for the dialog's plates (the elf's is tutorial/guide)
    d = Doc(170, 200)
    d.add(circle(85, 100, 84, d.rad([(0, "#ffffff", 0.6), (1, "#fff3a0", 0)])))
    d.add(g(chief(d, 80, 86, 0.92)))
    write("tutorial/chief", d)

    d = Doc(170, 200)
    d.add(circle(85, 100, 84, d.rad([(0, "#ffffff", 0.6), (1, "#bff3ff", 0)])))
    d.add(g(hero(d, WARRIOR, "idle"), "translate(-92 -62) scale(1.1)"))
    write("tutorial/warrior", d)


def write_manifest():
    import re
    groups = {}
    def natural(item):
        return [int(t) if t.isdigit() else t for t in re.split(r"(\d+)", item[0])]

    for rel, w, h in sorted(MANIFEST, key=natural):
        groups.setdefault(rel.split("/")[0], []).append((rel, w, h))
    order = ["loading", "fruits", "bosses", "fx", "hero", "场景大图", "场景小图", "关卡头像", "ui", "icons",
             "伙伴头像", "partners", "elf", "village", "skills", "smithy", "shop", "tutorial", "app"]
    out = ["# Sprites", "",
           "Every picture is SVG written by `scripts/make_art.py` (Python 3 standard library). Change the",
           "script and run `python3 scripts/make_art.py`: it rewrites the SVG files and this manifest.",
           "Load a sprite by its path without extension (`fruits/apple` is `assets/sprites/fruits/apple.svg`).",
           "Sizes are reference pixels of the 720x1280 portrait canvas (the SVG's own width and height):",
           "drawn at that size on the reference canvas it looks as intended; rasterise at the drawn size.",
           "Only nanosvg's subset is used (paths, shapes, linear/radial gradients, opacity; no text,",
           "filters, masks, clip paths or <use>). One palette and one ink outline colour (#3a2540).",
           "", "Fruit order (kind number = index of `fruitNameString`): " +
           ", ".join("%d %s" % (i, n) for i, (n, _) in enumerate(FRUITS)) + ".",
           "Bosses: " + ", ".join("%d %s" % (i, n) for i, (n, _) in enumerate(BOSSES)) + ".",
           "Heroes and partners face right, feet at y 311 of 340; fruits stand with their base near y 285 of 300.",
           ""]
    out += ["## Suggested layout", "",
            "Reference pixels, top-left origin, on the 720x1280 canvas; the pictures were checked together",
            "this way. Loading scene: `loading/bg` full screen; `loading/logo_fruit` at (240, 100);",
            "`loading/logo_title` at (60, 280); `loading/logo_shine` at (540, 260); `loading/logo_ribbon` at",
            "(100, 480); `loading/game_image` at (40, 640); `loading/bar_frame` at (80, 1120) with",
            "`loading/bar_fill` at (94, 1130); the percentage label under the bar near y 1200.",
            "Battle: the three background layers full screen (ground line at y 860); `ui/top_bar` at (0, 0)",
            "with three `ui/counter_pill` (212 wide) at x 16, 254, 492 (y 24), each with its currency icon at its left",
            "end; `ui/level_strip` at (124, 150) with the four level pictures (84x84) at x 174, 298, 422, 546",
            "(y 159), a `ui/level_badge` (84x30) over the foot of each for its number (`ui/level_badge_current`",
            "for strip index 1) and `ui/level_current` (104x104) under the current level's picture;",
            "`ui/name_plate` at (180, 300); `ui/hp_frame` at (130, 372); a fruit (300x300) at (210, 575), so",
            "that it stands on the ground line; a boss (420x420) at (150, 470); the warrior (360x340) at",
            "(-20, 549), feet on the ground line; `ui/panel_bottom` from y 710 to under `ui/bottom_bar` at (0, 1150),",
            "with the tabs (140x120) on the bar.",
            ""]
    for grp in order + sorted(k for k in groups if k not in order):
        if grp not in groups:
            continue
        out += ["## %s" % grp, "", "| path | size | use |", "|---|---|---|"]
        for rel, w, h in groups[grp]:
            use = next((u for pat, u in USES if re.search(pat, rel)), "")
            out.append("| `%s` | %dx%d | %s |" % (rel, w, h, use))
        out.append("")
    with open(os.path.join(ROOT, "README.md"), "w", encoding="utf-8") as fh:
        fh.write("\n".join(out))


def main():
    random.seed(7)
    make_fruits()
    make_bosses()
    make_fx()
    make_heroes()
    make_loading()
    make_backgrounds()
    make_level_pictures()
    make_ui()
    make_icons()
    make_partners()
    make_skill_fx()
    make_elf()
    make_village()
    make_item_icons()
    make_progress()
    make_shop_art()
    make_tutorial()
    write_manifest()
    print("wrote %d sprites" % len(MANIFEST))


if __name__ == "__main__":
    main()
