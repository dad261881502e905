/*
 * Turns the engine's scene into one frame, either through SDL's renderer or straight into a memory
 * surface, a choice fixed at construction. Draw gathers the draw list, paints bars and background,
 * then walks the items in list order through an interface path or a world path, with the ad
 * overlay last. Both paths fetch a cached raster for a sprite or text, describe its place, turn,
 * colour and fill in a Quad and hand that to Put. Rects stay in canvas pixels until ToOutput maps
 * them through vp_, so Draw sets vp_ before the helpers run. The clip carries over from item to
 * item and clipped_ records whether it is narrowed.
 */
#include "sdl/scene_renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/ads.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/node.h"
#include "platform/resources.h"
#include "platform/scene.h"

namespace sdl {

namespace {

using platform::CanvasRect;
using platform::Node;

Fill ToFill(platform::FillMethod m) {
    switch (m) {
        case platform::FillMethod::Horizontal:
            return Fill::Horizontal;
        case platform::FillMethod::Vertical:
            return Fill::Vertical;
        case platform::FillMethod::Radial:
            return Fill::Radial;
        default:
            return Fill::None;
    }
}

// Sprite frame an animation puts on the node, if any.
const std::string* AnimatedSprite(const Node& n) {
    // A skeleton's frame wins over an animator's; an empty name counts as no frame, so the caller
    // falls back to the component's own sprite.
    if (auto* s = n.Get<platform::Skeleton>(); s && s->sprite && !s->sprite->empty()) return s->sprite;
    if (auto* a = n.Get<platform::Animator>())
        if (const std::string* f = a->pose().sprite; f && !f->empty()) return f;
    return nullptr;
}

// Codes shared with VerticalOf and read by DrawLabel: 0 is the left or top edge, 1 the middle, 2
// the right or bottom edge.
int HorizontalOf(platform::TextAlign a) {
    switch (a) {
        case platform::TextAlign::TopLeft:
        case platform::TextAlign::Left:
        case platform::TextAlign::BottomLeft:
            return 0;
        case platform::TextAlign::TopRight:
        case platform::TextAlign::Right:
        case platform::TextAlign::BottomRight:
            return 2;
        default:
            return 1;
    }
}

int VerticalOf(platform::TextAlign a) {
    switch (a) {
        case platform::TextAlign::TopLeft:
        case platform::TextAlign::Top:
        case platform::TextAlign::TopRight:
            return 0;
        case platform::TextAlign::BottomLeft:
        case platform::TextAlign::Bottom:
        case platform::TextAlign::BottomRight:
            return 2;
        default:
            return 1;
    }
}

// Shrinks a to its overlap with b. Rects that do not meet give a zero size rather than a negative
// one, so further intersections stay empty: {0,0,10,10} with {20,0,5,5} becomes {20,0,0,5} and
// returns false.
bool Intersect(SDL_FRect& a, const SDL_FRect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    a = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    return a.w > 0 && a.h > 0;
}

}  // namespace

// A non-null direct surface selects surface mode: direct_ and both caches take the same flag here,
// so they agree on whether rasters come as pixels or as textures.
SceneRenderer::SceneRenderer(SDL_Renderer* renderer, platform::Resources& resources, FontSet& fonts,
                             SDL_Surface* direct)
    : r_(renderer),
      soft_{renderer, direct, {0, 0, direct ? direct->w : 0, direct ? direct->h : 0}, false},
      direct_(direct != nullptr),
      resources_(resources),
      fonts_(fonts),
      // At most room for a screen's rasters twice over (a full-screen layer is 3.5 MB at
      // 720x1280); the cache keeps to what recent frames draw (see SpriteCache). Hundreds of labels.
      sprites_(renderer, 40u << 20, direct != nullptr),
      texts_(renderer, fonts, 8u << 20, direct != nullptr) {}

// Changes the target surface, for instance after a resize. It does nothing for a renderer built
// without a surface, because its caches were set up for textures. The clip goes back to the whole
// new surface, as the old one may not fit it.
void SceneRenderer::SetDirectSurface(SDL_Surface* direct) {
    if (!direct_ || !direct) return;
    soft_.surface = direct;
    soft_.clip = {0, 0, direct->w, direct->h};
}

// Keeps the surface's clip and SDL's own clip equal, since one frame can mix both ways of drawing.
// Null opens the clip to the full target.
void SceneRenderer::SetClip(const SDL_Rect* clip) {
    if (soft_.surface) {
        soft_.Sync();  // queued SDL drawing keeps the clip it was queued with
        soft_.clip = clip ? *clip : SDL_Rect{0, 0, soft_.surface->w, soft_.surface->h};
    }
    SDL_RenderSetClipRect(r_, clip);
}

void SceneRenderer::Put(SDL_Texture* tex, const sdl::Quad& q, SDL_Surface* pixels) {
    DrawQuad(r_, tex, q, soft(), pixels);
}

// Gives the time per node path, slowest first, and empties the tally, so the next call reports
// just what was drawn since this one.
std::vector<std::pair<double, std::string>> SceneRenderer::TakeProfile() {
    std::vector<std::pair<double, std::string>> out;
    for (auto& [path, us] : profileUs_) out.emplace_back(us, path);
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.first > b.first; });
    profileUs_.clear();
    return out;
}

SDL_FRect SceneRenderer::AdCloseButton() {
    return {590, 50, 90, 90};
}

// Canvas to output pixels: with the viewport at x 100, y 0 and scale 0.5, {590, 50, 90, 90}
// becomes {395, 25, 45, 45}.
SDL_FRect SceneRenderer::ToOutput(const CanvasRect& r) const {
    return {static_cast<float>(vp_.x) + r.x * vp_.scale, static_cast<float>(vp_.y) + r.y * vp_.scale,
            r.w * vp_.scale, r.h * vp_.scale};
}

// Resolves a sprite name to its file once and remembers the answer. A miss is stored as an empty
// string, so a missing picture does not cost a lookup every frame; callers get null for it.
const std::string* SceneRenderer::SpriteFile(const std::string& path) {
    auto it = spriteFiles_.find(path);
    if (it == spriteFiles_.end()) {
        auto file = resources_.SpritePath(path);
        it = spriteFiles_.emplace(path, file ? file->string() : std::string()).first;
    }
    return it->second.empty() ? nullptr : &it->second;
}

// Intersects the rects of every scroll view above the node, in canvas pixels. The walk starts at
// the parent, so a scroll view does not clip itself. When it returns false, clip is left unset and
// must not be read.
bool SceneRenderer::ClipFor(const Node& node, SDL_FRect& clip) {
    bool any = false;
    for (const Node* p = node.parent(); p; p = p->parent()) {
        if (!p->Has<platform::ScrollView>() || !p->hasRect()) continue;
        CanvasRect r = platform::ComputeCanvasRect(*p);
        SDL_FRect c{r.x, r.y, r.w, r.h};
        if (!any) {
            clip = c;
            any = true;
        } else {
            // The result is ignored on purpose: nested views that do not overlap leave a
            // zero-sized clip, which must still count as a clip so that the node is hidden.
            Intersect(clip, c);
        }
    }
    return any;
}

// Narrows the clip for a node inside scroll views, or widens it again if an earlier item left it
// narrowed. Runs of unclipped nodes therefore change no clip state, which matters because SetClip
// syncs the surface.
void SceneRenderer::ApplyClip(const Node& node) {
    SDL_FRect clip;
    SDL_Rect whole{vp_.x, vp_.y, vp_.w, vp_.h};
    if (ClipFor(node, clip)) {
        SDL_FRect out = ToOutput({clip.x, clip.y, clip.w, clip.h});
        SDL_FRect vpf{static_cast<float>(vp_.x), static_cast<float>(vp_.y), static_cast<float>(vp_.w),
                      static_cast<float>(vp_.h)};
        // Keeps scrolled content off the bars when a scroll view reaches past the canvas.
        Intersect(out, vpf);
        SDL_Rect c{static_cast<int>(std::floor(out.x)), static_cast<int>(std::floor(out.y)),
                   static_cast<int>(std::ceil(out.w)), static_cast<int>(std::ceil(out.h))};
        SetClip(&c);
        clipped_ = true;
    } else if (clipped_) {
        SetClip(&whole);
        clipped_ = false;
    }
}

// Adds up the rotations from the node to the root, so a child turns with its panel: 30 on the
// panel and -10 on the child give -20 for SDL. Nodes without a rect add nothing.
float SceneRenderer::InterfaceAngle(const Node& node) const {
    float deg = 0;
    for (const Node* n = &node; n; n = n->parent()) {
        if (n->hasRect()) deg += n->rect().localRotation;
    }
    return -deg;  // authored counter-clockwise, SDL turns clockwise
}

void SceneRenderer::Draw(platform::Engine& engine, const Viewport& vp) {
    vp_ = vp;
    textScale_ = engine.screen().textScale;
    stats_ = {};
    // A new screen comes up whole rather than sprite by sprite.
    platform::Scene* scene = engine.scenes().activeScene();
    // Compared by pointer, so the request is made once when the active scene changes and not on
    // every frame.
    if (scene != lastScene_) {
        lastScene_ = scene;
        sprites_.SyncFrames(2);
    }
    sprites_.BeginFrame();
    texts_.BeginFrame();
    // Recorded labels cover one frame; DrawText relies on the list growing only through DrawLabel
    // after this point.
    labels_.clear();
    SetClip(nullptr);
    // Used when there is no main camera; the same values as FrontEnd's kNoSceneColour, so the
    // window does not change colour at the first frame.
    platform::Color bg{0.12f, 0.14f, 0.2f, 1};
    if (auto* cam = platform::Camera::main()) bg = cam->background;
    SDL_Color b = ToSdl(bg);
    SDL_Rect whole{vp.x, vp.y, vp.w, vp.h};
    // Collected before the background is painted, because CoveredByFirstItem looks at the front of
    // items_.
    platform::CollectDrawList(engine.scenes(), items_);
    if (soft_.surface) {
        // The fills below write to the surface at once, so drawing still queued in SDL has to land
        // first or it would come out on top of them.
        soft_.Sync();
        bool bars = vp.x > 0 || vp.y > 0 || vp.w < soft_.surface->w || vp.h < soft_.surface->h;
        // Blackens the entire surface, not just the bars; the canvas part is painted over next.
        if (bars) SDL_FillRect(soft_.surface, nullptr, 0xff000000u);
        if (vp.w > 0 && vp.h > 0 && !CoveredByFirstItem()) {
            SDL_FillRect(soft_.surface, &whole, SDL_MapRGB(soft_.surface->format, b.r, b.g, b.b));
        }
    } else {
        SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);  // a plain fill, no per-pixel blend
        SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
        SDL_RenderClear(r_);
        SDL_SetRenderDrawColor(r_, b.r, b.g, b.b, 255);
        if (vp.w > 0 && vp.h > 0) SDL_RenderFillRect(r_, &whole);
        SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
    }
    // The target has been cleared by now. With no canvas area there is nothing to place, and
    // DrawLabel, which divides by the viewport's scale, is not reached.
    if (vp.w <= 0 || vp.h <= 0) return;
    SetClip(&whole);
    clipped_ = false;

    // Comes after SetClip(&whole), since the recording target copies soft_ together with its clip.
    if (soft_.surface) FindHiddenRows();
    for (std::size_t index = 0; index < items_.size(); ++index) {
        const auto& item = items_[index];
        if (!item.node || item.alpha <= 0) continue;
        ++stats_.items;
        // hidden_ is indexed like items_: the leading layers are the first entries of the list, so
        // the item's index picks its own rows. Skipped items keep their index for this reason.
        soft_.hidden = static_cast<int>(index) < hiddenLayers_ ? hidden_[index].data() : nullptr;
        Uint64 t0 = profile_ ? SDL_GetPerformanceCounter() : 0;
        if (item.kind == platform::DrawItem::Kind::Interface) {
            DrawInterface(item);
        } else {
            if (clipped_) {
                // World items ignore scroll views, so a clip left by an interface item is lifted
                // first.
                SetClip(&whole);
                clipped_ = false;
            }
            DrawWorld(item, engine);
        }
        if (profile_) {
            // SDL batches its drawing; flushing here charges the work to this node instead of to a
            // later one.
            SDL_RenderFlush(r_);
            // Counter ticks to microseconds: 5000 ticks at 10,000,000 per second are 500.
            double us = static_cast<double>(SDL_GetPerformanceCounter() - t0) * 1e6 /
                        static_cast<double>(SDL_GetPerformanceFrequency());
            profileUs_[item.node->Path()] += us;
        }
    }
    // The ads lie above the layers the hidden rows were worked out for, so they must not lose any
    // rows to them.
    soft_.hidden = nullptr;
    SetClip(&whole);
    clipped_ = false;
    DrawAds(engine);
    SetClip(nullptr);
}

bool SceneRenderer::CoveredByFirstItem() {
    // A full-screen opaque background drawn first hides the clear; filling under it is wasted.
    if (items_.empty()) return false;
    // Any doubt answers false, which costs just a needless fill. A wrong true would leave the
    // previous frame's pixels showing.
    const auto& item = items_.front();
    if (!item.node || item.kind != platform::DrawItem::Kind::World || item.alpha < 1) return false;
    const auto* sr = item.node->Get<platform::SpriteRenderer>();
    if (!sr || sr->color.a < 1 || AnimatedSprite(*item.node) || item.node->rotation() != 0) return false;
    // Half a canvas pixel of slack absorbs rounding in the layout: a left edge at 0.4 passes, one
    // at 0.6 does not.
    if (item.rect.x > 0.5f || item.rect.y > 0.5f ||
        item.rect.x + item.rect.w < platform::kCanvasWidth - 0.5f ||
        item.rect.y + item.rect.h < platform::kCanvasHeight - 0.5f)
        return false;
    const std::string* file = sr->sprite.empty() ? nullptr : SpriteFile(sr->sprite);
    if (!file) return false;
    SDL_FRect dst = ToOutput(item.rect);
    // Asks for the same file and size as WorldSprite will, so the answer is about the raster that
    // is then drawn.
    return sprites_.Get(*file, dst.w, dst.h).opaque;
}

// One node may carry several of these components. The order sets what lies on top: picture, then
// field, then text, then particles.
void SceneRenderer::DrawInterface(const platform::DrawItem& item) {
    const Node& node = *item.node;
    ApplyClip(node);
    float angle = InterfaceAngle(node);
    if (auto* img = node.Get<platform::Image>()) DrawImage(node, *img, item.rect, item.alpha, angle);
    if (auto* in = node.Get<platform::TextInput>()) DrawTextInput(node, *in, item.rect, item.alpha);
    if (auto* txt = node.Get<platform::Text>()) DrawText(node, *txt, item.rect, item.alpha);
    if (auto* p = node.Get<platform::Particles>()) {
        platform::Vec2 cam;
        if (auto* c = platform::Camera::main()) cam = c->node().position();
        DrawParticles(*p, node, true, item.alpha, cam);
    }
}

void SceneRenderer::DrawImage(const Node& node, const platform::Image& img, const CanvasRect& r, float alpha,
                              float angle) {
    const std::string* spritePath = AnimatedSprite(node);
    if (!spritePath) spritePath = &img.sprite;
    const std::string* file = spritePath->empty() ? nullptr : SpriteFile(*spritePath);
    SDL_FRect dst = ToOutput(r);
    Quad q;
    q.color = ToSdl(img.color, alpha);
    q.fill = ToFill(img.fillMethod);
    q.amount = img.fillAmount;
    q.origin = img.fillOrigin;
    q.angle = angle;
    SDL_Texture* tex = nullptr;
    SDL_Surface* pix = nullptr;
    if (file) {
        // Fits the picture inside the rect and centres it: a 50x50 picture in a 200x100 rect gets
        // k = min(4, 2) = 2, so it is 100x100 and moves 50 to the right. It comes before Get so
        // that the raster is requested at the size really drawn.
        SDL_FPoint nat = sprites_.NaturalSize(*file);
        if (img.preserveAspect && nat.x > 0 && nat.y > 0) {
            float k = std::min(dst.w / nat.x, dst.h / nat.y);
            float w = nat.x * k, h = nat.y * k;
            dst = {dst.x + (dst.w - w) / 2, dst.y + (dst.h - h) / 2, w, h};
        }
        auto s = sprites_.Get(*file, dst.w, dst.h);
        tex = s.texture;
        pix = s.pixels;
        // The CPU loops do no radial fill: that one goes through SDL with a texture.
        if (pix && q.fill == Fill::Radial && q.amount < 1) {
            tex = sprites_.TextureOf(s);
            pix = nullptr;
        }
        TakeRaster(q, s);
        if (tex || pix) ++stats_.sprites;
    }
    // Without a sprite, tex and pix are both null and the quad is a flat box in the image's
    // colour.
    q.dst = dst;
    q.pivot = {dst.w / 2, dst.h / 2};
    // The authored pivot counts from the bottom, SDL's from the top: pivot.y 0.25 in a box 100
    // high is 75 down. It is taken from the fitted box, so it moves with preserveAspect.
    if (node.hasRect()) q.pivot = {node.rect().pivot.x * dst.w, (1 - node.rect().pivot.y) * dst.h};
    Put(tex, q, pix);
}

void SceneRenderer::DrawLabel(const std::string& s, float px, platform::Color c, const CanvasRect& r,
                              platform::TextAlign align, bool bold, int outline) {
    if (s.empty() || c.a <= 0) return;
    TextStyle style;
    // The one place where canvas text sizes become output pixels; at least 1, so a tiny window
    // does not ask for a zero-sized font.
    style.px = std::max(1, static_cast<int>(std::lround(px * vp_.scale)));
    style.bold = bold;
    style.outline = outline;
    int h = HorizontalOf(align), v = VerticalOf(align);
    style.align = h == 0 ? TextAlign::Left : h == 2 ? TextAlign::Right : TextAlign::Center;
    // Wrap to the rect; a label narrower than one glyph is left on one line rather than exploded.
    int wrap = static_cast<int>(std::floor(r.w * vp_.scale));
    int boxH = static_cast<int>(std::floor(r.h * vp_.scale));
    // Kept before shrinking, so a recorded label can show how far its text was reduced.
    const int wanted = style.px;
    // Shrunk as far as needed to keep its words whole inside its box: big numbers late in the
    // game and the larger text sizes grow only as far as each box allows.
    if (wrap >= style.px) style.px = FittedSize(s, style, wrap, boxH);
    style.wrap_width = wrap >= style.px ? wrap : 0;
    const auto& e = texts_.Get(s, style);
    // Text that produced no raster is skipped and is not recorded either.
    if (!e.texture && !e.surface) return;
    SDL_FRect box = ToOutput(r);
    // The glyphs are placed as without a rim; the rim and shadow spill around them.
    float pad = static_cast<float>(e.pad);
    // Lays out the bare glyphs first. An entry 108 wide with pad 4 holds 100 of text; centred in a
    // box 200 wide at x 10 it starts at 60, and taking the pad off again puts the raster at 56.
    float w = static_cast<float>(e.w) - 2 * pad,
          hgt = static_cast<float>(e.h) - 2 * pad - static_cast<float>(e.drop);
    float x = h == 0 ? box.x : h == 2 ? box.x + box.w - w : box.x + (box.w - w) / 2;
    float y = v == 0 ? box.y : v == 2 ? box.y + box.h - hgt : box.y + (box.h - hgt) / 2;
    x = std::round(x) - pad;  // whole pixels keep glyphs crisp
    y = std::round(y) - pad;
    // Back to the raster's full size, or the rim and shadow would be squeezed into the glyphs'
    // box.
    w = static_cast<float>(e.w);
    hgt = static_cast<float>(e.h);
    Quad q;
    q.dst = {x, y, w, hgt};
    q.color = ToSdl(c);
    Put(e.texture, q, e.surface);
    ++stats_.labels;
    if (record_) {
        DrawnLabel l;
        l.text = s;
        // Back to canvas pixels, so recorded bounds do not depend on the window's size. They
        // include the rim and shadow.
        l.bounds = {(x - static_cast<float>(vp_.x)) / vp_.scale, (y - static_cast<float>(vp_.y)) / vp_.scale,
                    w / vp_.scale, hgt / vp_.scale};
        l.rect = {r.x, r.y, r.w, r.h};
        l.px = style.px;
        l.wantedPx = wanted;
        l.lines = texts_.Wrap(s, style);
        // A label left on one line counts as fitting. A wrapped one is checked again, because
        // FittedSize stops at half the wanted size even if the text is still too big.
        l.fits = style.wrap_width == 0 || texts_.Fits(s, style, style.wrap_width, boxH);
        labels_.push_back(std::move(l));
    }
}

std::size_t SceneRenderer::SizeKeyHash::operator()(const SizeKey& k) const {
    std::size_t h = std::hash<std::string>()(k.text);
    // Each value is mixed with shifts of the hash so far, so the order counts and a box of 100x200
    // does not simply hash like one of 200x100.
    for (int v : {k.px, k.w, k.h, static_cast<int>(k.bold)}) h ^= static_cast<std::size_t>(v) + 0x9e3779b9u + (h << 6) + (h >> 2);
    return h;
}

// Remembers the size found for a text, wanted size, box and weight, as fitting means measuring the
// text. The search goes down to half the wanted size: 41 allows 20, and 1 stays 1.
int SceneRenderer::FittedSize(const std::string& s, const TextStyle& style, int w, int h) {
    SizeKey key{s, style.px, w, h, style.bold};
    if (auto it = fittedSizes_.find(key); it != fittedSizes_.end()) return it->second;
    // Drops everything at once instead of tracking age; labels still on screen are fitted again on
    // their next draw.
    if (fittedSizes_.size() > 4096) fittedSizes_.clear();  // counters that keep changing
    int px = texts_.FitSize(s, style, w, h, std::max(1, style.px / 2));
    fittedSizes_.emplace(std::move(key), px);
    return px;
}

void SceneRenderer::DrawText(const Node& node, const platform::Text& text, const CanvasRect& r, float alpha) {
    if (text.text.empty()) return;
    platform::Vec2 scale = platform::ComputeCanvasScale(node);
    // Canvas pixels, before the viewport's scale: font size 32 under scale 0.5 with text scale
    // 1.25 is 20, which DrawLabel turns into 30 at 1.5 output pixels per canvas pixel. fabs keeps
    // mirrored nodes at a positive size.
    float px = text.fontSize * std::fabs(scale.y) * textScale_;
    platform::Color c = text.color;
    c.a *= alpha;
    std::size_t before = labels_.size();
    int outline = 0;
    // Already in output pixels, unlike px. An outline that would round to 0 in a small window is
    // kept at 1.
    if (text.outline > 0)
        outline = std::max(1, static_cast<int>(std::lround(text.outline * std::fabs(scale.y) * vp_.scale)));
    DrawLabel(text.text, px, c, r, text.align, text.bold, outline);
    // DrawLabel can return without recording; the size check then keeps this path from overwriting
    // the previous node's.
    if (record_ && labels_.size() > before) labels_.back().path = node.Path();
}

// Returns a reference into fitted_, good until a call with another text, width or size. The other
// style fields are not compared, which holds while DrawTextInput leaves them at their defaults.
const std::string& SceneRenderer::FittingTail(const std::string& text, float widthPx,
                                              const TextStyle& style) {
    // The box shows the same text frame after frame: measured again only when it changes.
    FittedText& last = fitted_;
    // Exact float comparison is enough: an unchanged layout gives the same width, and a difference
    // merely measures again.
    if (last.text == text && last.widthPx == widthPx && last.px == style.px) return last.shown;
    last.text = text;
    last.widthPx = widthPx;
    last.px = style.px;
    last.shown = text;
    if (static_cast<float>(texts_.Measure(text, style).x) <= widthPx) return last.shown;
    static const std::string kEllipsis = "\xE2\x80\xA6";
    // The longest tail that fits, found by halving over whole UTF-8 characters.
    auto boundary = [&](std::size_t i) {
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        return i;
    };
    // The tail from tooLong is known not to fit, the one from fits is taken to fit, and the gap
    // closes between them. Ten ASCII letters with room for four after the ellipsis: mid 5 is too
    // long, 7 fits, 6 fits, and 6 - 5 ends the loop.
    std::size_t fits = text.size(), tooLong = 0;  // start offsets
    while (fits - tooLong > 1) {
        std::size_t mid = boundary(tooLong + (fits - tooLong) / 2);
        // Inside a multi-byte character, boundary can step forward to fits itself; without this
        // exit the gap would stop shrinking and the loop would not end.
        if (mid >= fits) break;
        if (static_cast<float>(texts_.Measure(kEllipsis + text.substr(mid), style).x) <= widthPx)
            fits = mid;
        else
            tooLong = mid;
    }
    last.shown = kEllipsis + text.substr(fits);
    return last.shown;
}

void SceneRenderer::DrawTextInput(const Node& node, const platform::TextInput& in, const CanvasRect& r,
                                  float alpha) {
    // The field's own text, or its placeholder greyed; a caret while focused.
    platform::Vec2 scale = platform::ComputeCanvasScale(node);
    // Text is half the box's height but at least 16: a box of 80 gives 40, a box of 20 gives 16.
    float px = std::max(16.0f, r.h * 0.5f) * std::fabs(scale.y);
    // A margin of 12 on each side; a box narrower than 24 gets a width of 0, not a negative one.
    CanvasRect inner{r.x + 12, r.y, std::max(0.0f, r.w - 24), r.h};
    bool empty = in.text.empty();
    platform::Color c =
        empty ? platform::Color{0.45f, 0.45f, 0.45f, alpha} : platform::Color{0.1f, 0.1f, 0.1f, alpha};
    TextStyle style;
    // Rounded just as DrawLabel does it, so the text is measured here at the size that DrawLabel
    // starts from.
    style.px = std::max(1, static_cast<int>(std::lround(px * vp_.scale)));
    // One line, as a text field shows it: a text longer than the box shows its end (where the
    // caret is), after an ellipsis, never wrapped over what lies below.
    const std::string& shown = empty ? in.placeholder : FittingTail(in.text, inner.w * vp_.scale, style);
    // When the node also has a Text, DrawInterface draws that one after this call, and the field
    // adds just its caret.
    if (!node.Has<platform::Text>()) DrawLabel(shown, px, c, inner, platform::TextAlign::Left, false, 0);
    if (in.focused) ++stats_.focusedInputs;
    // Half a second on, half a second off: shown for ticks 0 to 499, hidden for 500 to 999.
    if (in.focused && (SDL_GetTicks() / 500) % 2 == 0) {
        // With a placeholder showing, the caret stands at the start. Otherwise it follows the
        // text, held to the inner width so it stays by the box's edge.
        float tw = empty ? 0 : static_cast<float>(texts_.Measure(shown, style).x) / vp_.scale;
        Quad q;
        q.dst = ToOutput({inner.x + std::min(tw, inner.w) + 2, r.y + r.h * 0.2f, 3, r.h * 0.6f});
        q.color = ToSdl({0.1f, 0.1f, 0.1f, alpha});
        Put(nullptr, q);
    }
}

// Builds the quad and raster for a sprite renderer. FindHiddenRows and DrawWorld both use it, so
// the rows noted as covered match what is really drawn. False means there is nothing to draw, and
// q is then not filled in.
bool SceneRenderer::WorldSprite(const platform::DrawItem& item, Quad& q, SpriteCache::Sprite& s) {
    const Node& node = *item.node;
    auto* sr = node.Get<platform::SpriteRenderer>();
    if (!sr) return false;
    const std::string* path = AnimatedSprite(node);
    if (!path) path = &sr->sprite;
    const std::string* file = path->empty() ? nullptr : SpriteFile(*path);
    if (!file) return false;
    SDL_FRect dst = ToOutput(item.rect);
    s = sprites_.Get(*file, dst.w, dst.h);
    if (!s.texture && !s.pixels) return false;
    q.dst = dst;
    q.pivot = {dst.w / 2, dst.h / 2};
    q.angle = -node.rotation();
    q.color = ToSdl(sr->color, item.alpha);
    q.flipX = sr->flipX;
    TakeRaster(q, s);
    return true;
}

void SceneRenderer::FindHiddenRows() {
    // The backdrop layers come first and are mostly plain copies: what a later layer copies over
    // an earlier one's rows need not be drawn there. Notes, for each leading layer, the columns
    // of each row the layers after it will cover.
    hiddenLayers_ = 0;
    const int rows = soft_.surface->h;
    int lead = 0;
    while (lead < static_cast<int>(items_.size()) && lead < kMaxHiddenLayers) {
        const auto& item = items_[static_cast<std::size_t>(lead)];
        // The run ends at the first item that is not a plain world sprite. Particles end it too,
        // since a node's particles are drawn with its sprite.
        if (!item.node || item.kind != platform::DrawItem::Kind::World ||
            !item.node->Has<platform::SpriteRenderer>() || item.node->Has<platform::Particles>())
            break;
        ++lead;
    }
    // A single layer has no later layer in the run to hide it; hiddenLayers_ stays 0 and Draw uses
    // no rows from an earlier frame.
    if (lead < 2) return;
    if (hidden_.size() < static_cast<std::size_t>(lead)) hidden_.resize(static_cast<std::size_t>(lead));
    cover_.assign(static_cast<std::size_t>(rows), SDL_Point{0, 0});
    // A copy, so soft_ itself keeps drawing normally while this one carries the cover list.
    SoftTarget rec = soft_;
    rec.hidden = nullptr;
    rec.cover = cover_.data();
    // From the front layer to the back. Each layer takes the cover gathered so far before adding
    // its own, so it does not hide itself. With three layers, the last has nothing hidden, the
    // middle one what the last covers, and the first what both cover.
    for (int i = lead - 1; i >= 0; --i) {
        hidden_[static_cast<std::size_t>(i)] = cover_;
        const auto& item = items_[static_cast<std::size_t>(i)];
        // Draw skips such a layer, so it must not hide what lies behind it.
        if (item.alpha <= 0) continue;
        Quad q;
        SpriteCache::Sprite s;
        if (WorldSprite(item, q, s) && s.pixels) DrawQuad(r_, nullptr, q, &rec, s.pixels);
    }
    hiddenLayers_ = lead;
}

void SceneRenderer::DrawWorld(const platform::DrawItem& item, platform::Engine& engine) {
    (void)engine;
    const Node& node = *item.node;
    platform::Vec2 cam;
    if (auto* c = platform::Camera::main()) cam = c->node().position();
    if (node.Has<platform::SpriteRenderer>()) {
        Quad q;
        SpriteCache::Sprite s;
        if (WorldSprite(item, q, s)) {
            Put(s.texture, q, s.pixels);
            ++stats_.sprites;
        }
    } else if (const std::string* path = AnimatedSprite(node)) {
        // A skeleton or animator with frames but no sprite renderer draws its frame itself.
        if (const std::string* file = SpriteFile(*path)) {
            SDL_FRect dst = ToOutput(item.rect);
            auto s = sprites_.Get(*file, dst.w, dst.h);
            if (s.texture || s.pixels) {
                Quad q;
                q.dst = dst;
                q.pivot = {dst.w / 2, dst.h / 2};
                q.angle = -node.rotation();
                q.color = ToSdl(platform::Color::White(), item.alpha);
                TakeRaster(q, s);
                Put(s.texture, q, s.pixels);
                ++stats_.sprites;
            }
        }
    }
    // After the sprite, so a node's particles appear over its own picture.
    if (auto* p = node.Get<platform::Particles>()) DrawParticles(*p, node, false, item.alpha, cam);
}

// With underRect, positions and sizes are canvas pixels around the centre of the node's rect.
// Otherwise they are world units, seen through the camera.
void SceneRenderer::DrawParticles(const platform::Particles& p, const Node& node, bool underRect, float alpha,
                                  platform::Vec2 camera) {
    if (p.live.empty()) return;
    const std::string* file = p.sprite.empty() ? nullptr : SpriteFile(p.sprite);
    CanvasRect base;
    if (underRect) base = platform::ComputeCanvasRect(node);
    for (const auto& part : p.live) {
        // A life of zero or less becomes 1, which avoids dividing by zero.
        float life = part.life > 0 ? part.life : 1;
        // An age of 3 in a life of 4 gives t 0.75 and a fade of 0.5. The clamp holds particles
        // past their life at full transparency instead of a negative alpha.
        float t = std::clamp(part.age / life, 0.0f, 1.0f);
        // Fade out over the last half of a particle's life.
        float fade = t < 0.5f ? 1.0f : 1.0f - (t - 0.5f) * 2.0f;
        platform::Vec2 c;
        float sizePx;
        if (underRect) {
            // Particle y runs up and canvas y down, hence the minus: in a rect {100, 200, 80, 40},
            // position {10, 5} lands on {150, 215}.
            c = {base.x + base.w / 2 + part.pos.x, base.y + base.h / 2 - part.pos.y};
            sizePx = p.size;
        } else {
            c = platform::WorldToCanvas(part.pos, camera);
            sizePx = p.size * platform::kPixelsPerUnit;
        }
        CanvasRect r{c.x - sizePx / 2, c.y - sizePx / 2, sizePx, sizePx};
        SDL_FRect dst = ToOutput(r);
        SDL_Texture* tex = nullptr;
        SDL_Surface* pix = nullptr;
        if (file) {
            auto s = sprites_.Get(*file, dst.w, dst.h);
            tex = s.texture;
            pix = s.pixels;
        }
        Quad q;
        q.dst = dst;
        q.color = ToSdl(p.color, alpha * fade);
        Put(tex, q, pix);
        ++stats_.particles;
    }
}

// One of the game's interface pictures over a canvas rect; a flat box when the picture is missing.
void SceneRenderer::DrawUiPicture(const std::string& sprite, const CanvasRect& r, SDL_Color color, Fill fill,
                                  float amount) {
    Quad q;
    q.dst = ToOutput(r);
    q.color = color;
    q.fill = fill;
    q.amount = amount;
    if (const std::string* file = SpriteFile(sprite)) {
        auto s = sprites_.Get(*file, q.dst.w, q.dst.h);
        if (s.texture || s.pixels) {
            TakeRaster(q, s);
            Put(s.texture, q, s.pixels);
            return;
        }
    }
    // Reached when the file is missing and also when the cache has no raster to give, so the
    // overlay's parts stay visible either way.
    Put(nullptr, q);
}

void SceneRenderer::DrawAds(platform::Engine& engine) {
    // Just this kind of ad service is drawn here; with another one the cast gives null and the
    // overlay is left out.
    auto* video = dynamic_cast<platform::LocalRewardedVideo*>(&engine.ads());
    if (!video) return;
    const SDL_Color white{255, 255, 255, 255};
    const platform::Color brown{0.35f, 0.24f, 0.14f, 1};
    // On the 720x1280 canvas a banner is drawn at 2 pixels per point, 640x100: 40 is left on each
    // side, and the bottom one starts at 1280 - 100 = 1180.
    for (const auto& banner : video->Banners()) {
        // A standard banner (320x50 points) at the top or bottom centre.
        CanvasRect r{40, banner.position == platform::BannerPosition::TopCenter ? 0.0f : 1180.0f, 640, 100};
        DrawUiPicture("ui/panel_small", r, white);
        DrawLabel("Advertisement", 30, brown, r, platform::TextAlign::Center, false, 0);
    }
    if (!video->Showing()) return;
    Quad shade;
    // Dims the whole canvas, banners included, since it is drawn after them.
    shade.dst = ToOutput({0, 0, platform::kCanvasWidth, platform::kCanvasHeight});
    shade.color = {8, 10, 18, 225};
    Put(nullptr, shade);
    CanvasRect panel{70, 430, 580, 420};
    DrawUiPicture("ui/panel_dialog", panel, white);
    DrawLabel("Rewarded video", 40, {1, 1, 1, 1}, {panel.x, panel.y + 12, panel.w, 56},
              platform::TextAlign::Center, true, 3);
    std::string line = video->Rewarded() ? "Reward earned!"
                                         : "Reward in " + std::to_string(video->SecondsLeftShown()) + " s";
    DrawLabel(line, 40, brown, {panel.x, panel.y + 150, panel.w, 80}, platform::TextAlign::Center, true, 0);
    // Progress of the countdown.
    float total = video->GetOptions().countdownSeconds;
    // The share of the countdown that has passed: 12 left of 30 gives 0.6. A countdown of zero
    // shows a full bar instead of dividing by zero.
    float done = total > 0 ? std::clamp(1.0f - video->SecondsLeft() / total, 0.0f, 1.0f) : 1.0f;
    CanvasRect track{panel.x + 60, panel.y + 270, panel.w - 120, 44};
    DrawUiPicture("ui/progress_frame", track, white);
    DrawUiPicture("ui/progress_fill", {track.x + 6, track.y + 6, track.w - 12, track.h - 12}, white,
                  Fill::Horizontal, done);
    // Drawn from AdCloseButton rather than from numbers of its own, so the picture stays where
    // callers of that function expect the button.
    SDL_FRect cb = AdCloseButton();
    DrawUiPicture("ui/button_close", {cb.x, cb.y, cb.w, cb.h}, white);
}

}  // namespace sdl
