/*
 * Turns the node tree into canvas rectangles and a sorted list of items for drawing or hit
 * testing. Single-node queries climb the parent chain and recompute it on each call, while the
 * scene walk goes downward and hands each node its parent's finished space; both use the same rect
 * arithmetic. Nodes with a rect are laid out from anchors, the others are projected from world
 * space through the main camera. No layout result is kept between calls.
 */
#include "platform/layout.h"

#include <algorithm>
#include <cmath>

#include "platform/camera.h"
#include "platform/components.h"
#include "platform/layout_walk.h"
#include "platform/scene.h"

namespace platform {

namespace {

// x' = s * x + t per axis: a node's own space to the canvas (y up).
struct Affine {
    Vec2 s{1, 1};
    Vec2 t{0, 0};
    Vec2 Apply(Vec2 p) const { return {s.x * p.x + t.x, s.y * p.y + t.y}; }
};

struct Space {
    Affine toCanvas;     // own space -> canvas, y up
    float x = 0, y = 0;  // this node's rect in its own space (its parent's space before its scale)
    float w = kCanvasWidth, h = kCanvasHeight;
};

const Space kRoot{};

// Combines the node's own Animator and Skeleton: offsets add, while scales and alphas multiply, so
// two alphas of 0.5 give 0.25. A negative current contributes nothing, and pose() is not called
// then.
void AnimOf(const Node& n, Vec2& offset, Vec2& scale, float& alpha) {
    offset = {0, 0};
    scale = {1, 1};
    alpha = 1;
    if (auto* a = n.Get<Animator>(); a && a->current >= 0) {
        const Animator::Pose& p = a->pose();
        offset += p.offset;
        scale = {scale.x * p.scale.x, scale.y * p.scale.y};
        alpha *= p.alpha;
    }
    if (auto* k = n.Get<Skeleton>(); k && k->current >= 0) {
        offset += k->offset;
        scale = {scale.x * k->scale.x, scale.y * k->scale.y};
        alpha *= k->alpha;
    }
}

// The rect is worked out in the parent's unscaled space; the node's own scale goes only into
// toCanvas. In an unscaled parent 720 wide at x 0, centred anchors and pivot with sizeDelta 100
// and no offsets give pivot 360, x 310 and w 100. A scale of 2 gives t = 360 * (1 - 2) = -360, so
// the edges 310 and 410 land on 260 and 460.
Space ChildSpace(const Space& parent, const Node& n) {
    const RectTransform& r = n.rect();
    Vec2 aMin{parent.x + r.anchorMin.x * parent.w, parent.y + r.anchorMin.y * parent.h};
    Vec2 aMax{parent.x + r.anchorMax.x * parent.w, parent.y + r.anchorMax.y * parent.h};
    Vec2 size{aMax.x - aMin.x + r.sizeDelta.x, aMax.y - aMin.y + r.sizeDelta.y};
    Vec2 ref{aMin.x + (aMax.x - aMin.x) * r.pivot.x, aMin.y + (aMax.y - aMin.y) * r.pivot.y};
    Vec2 off, animScale;
    float alpha;
    AnimOf(n, off, animScale, alpha);
    Vec2 pivotPos = ref + r.anchoredPosition + off;
    Space s;
    s.x = pivotPos.x - r.pivot.x * size.x;
    s.y = pivotPos.y - r.pivot.y * size.y;
    s.w = size.x;
    s.h = size.y;
    Vec2 k{r.localScale.x * animScale.x, r.localScale.y * animScale.y};
    // Scale about the pivot, then the parent's mapping.
    Affine local{k, {pivotPos.x * (1 - k.x), pivotPos.y * (1 - k.y)}};
    // Local mapping first, parent's second: the local shift has to be multiplied by the parent's
    // scale as well.
    s.toCanvas.s = {parent.toCanvas.s.x * local.s.x, parent.toCanvas.s.y * local.s.y};
    s.toCanvas.t = {parent.toCanvas.s.x * local.t.x + parent.toCanvas.t.x,
                    parent.toCanvas.s.y * local.t.y + parent.toCanvas.t.y};
    return s;
}

// A negative scale swaps the corners, so min and max keep w and h from going negative. The flip to
// y down uses the upper edge: on a canvas 1280 high, y 1180 to 1280 becomes top 0, height 100.
CanvasRect ToCanvasRect(const Space& s) {
    Vec2 a = s.toCanvas.Apply({s.x, s.y});
    Vec2 b = s.toCanvas.Apply({s.x + s.w, s.y + s.h});
    float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    float y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    return {x0, kCanvasHeight - y1, x1 - x0, y1 - y0};
}

// Climbs until a parent is missing or has no rect and starts from the full canvas there.
// Walker::Visit makes the same choice, which keeps queries and the draw list in agreement.
Space SpaceOf(const Node& n) {
    if (!n.hasRect()) return kRoot;
    const Node* p = n.parent();
    Space parent = p && p->hasRect() ? SpaceOf(*p) : kRoot;
    return ChildSpace(parent, n);
}

Vec2 CameraPos(SceneManager& m) {
    Camera* c = m.mainCamera();
    return c && c->owner ? c->owner->position() : Vec2{};
}

CanvasRect WorldRect(const Node& n, Vec2 camera) {
    Vec2 off, animScale;
    float alpha;
    AnimOf(n, off, animScale, alpha);
    Vec2 size{0.1f, 0.1f};
    if (auto* sr = n.Get<SpriteRenderer>()) size = sr->size;
    Vec2 ls = n.lossyScale();
    float w = std::abs(size.x * ls.x * animScale.x) * kPixelsPerUnit;
    float h = std::abs(size.y * ls.y * animScale.y) * kPixelsPerUnit;
    Vec2 c = WorldToCanvas(n.position() + off, camera);
    return {c.x - w / 2, c.y - h / 2, w, h};
}

struct Walker {
    std::vector<detail::WalkItem>& out;
    bool forHit;
    Vec2 camera;
    std::uint32_t seq = 0;
    std::uint32_t layers = 0;

    void Visit(const Node& n, const Space& parent, int layerOrder, std::uint32_t layerSeq, float alpha,
               bool interactable, bool blocks) {
        if (!n.activeInHierarchy()) return;
        // A nested Canvas replaces the inherited order and takes a fresh layerSeq. At equal orders
        // the outer canvas (1) therefore draws all its own items, even those later in the tree,
        // before the nested one's (2).
        if (auto* c = n.Get<Canvas>()) {
            layerOrder = c->sortingOrder;
            layerSeq = ++layers;
        }
        // Group values pass down to the children, while animAlpha fades only this node's item. A
        // false blocks drops nodes from the hit list; a false interactable keeps them there with
        // the flag cleared.
        if (auto* g = n.Get<CanvasGroup>()) {
            alpha *= g->alpha;
            interactable = interactable && g->interactable;
            blocks = blocks && g->blocksRaycasts;
        }
        Vec2 off, sc;
        float animAlpha;
        AnimOf(n, off, sc, animAlpha);
        const Space* childSpace = &kRoot;
        Space own;
        if (n.hasRect()) {
            own = ChildSpace(parent, n);
            childSpace = &own;
            bool drawable = n.Has<Image>() || n.Has<Text>() || n.Has<Particles>();
            bool hittable = (n.Has<Image>() && n.Get<Image>()->raycastTarget) ||
                            (n.Has<Text>() && n.Get<Text>()->raycastTarget) || n.Has<Button>() ||
                            n.Has<Toggle>() || n.Has<PointerArea>() || n.Has<Slider>() ||
                            n.Has<ScrollView>() || n.Has<TextInput>();
            if (forHit ? (hittable && blocks) : drawable) {
                detail::WalkItem it;
                it.item.kind = DrawItem::Kind::Interface;
                it.item.node = const_cast<Node*>(&n);
                it.item.rect = ToCanvasRect(own);
                it.item.alpha = alpha * animAlpha;
                it.layerOrder = layerOrder;
                it.rank = 1;
                it.layerSeq = layerSeq;
                it.seq = ++seq;
                it.interactable = interactable;
                out.push_back(it);
            }
        } else if (!forHit && (n.Has<SpriteRenderer>() || n.Has<Particles>() || n.Has<Skeleton>())) {
            detail::WalkItem it;
            it.item.kind = DrawItem::Kind::World;
            it.item.node = const_cast<Node*>(&n);
            it.item.rect = WorldRect(n, camera);
            it.item.alpha = alpha * animAlpha;
            auto* sr = n.Get<SpriteRenderer>();
            it.layerOrder = sr ? sr->order : 0;
            it.rank = 0;
            it.seq = ++seq;
            out.push_back(it);
        }
        for (Node* c : n.children())
            Visit(*c, *childSpace, layerOrder, layerSeq, alpha, interactable, blocks);
    }
};

}  // namespace

namespace detail {
void WalkScenes(SceneManager& scenes, std::vector<WalkItem>& out, bool forHit) {
    out.clear();
    Walker w{out, forHit, CameraPos(scenes)};
    for (Scene* s : scenes.loadedScenes())
        for (Node* r : s->roots()) w.Visit(*r, kRoot, 0, 0, 1, true, true);
    // Rank is compared second, so an order 1 sprite lies above an order 0 canvas but below an
    // order 1 canvas. seq is unique within a walk and settles the remaining ties in tree order.
    std::stable_sort(out.begin(), out.end(), [](const WalkItem& a, const WalkItem& b) {
        if (a.layerOrder != b.layerOrder) return a.layerOrder < b.layerOrder;
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.layerSeq != b.layerSeq) return a.layerSeq < b.layerSeq;
        return a.seq < b.seq;
    });
}
}  // namespace detail

CanvasRect ComputeCanvasRect(const Node& node) {
    if (!node.hasRect()) {
        Vec2 cam;
        if (Camera* c = node.manager().mainCamera(); c && c->owner) cam = c->owner->position();
        return WorldRect(node, cam);
    }
    return ToCanvasRect(SpaceOf(node));
}

Vec2 ComputeCanvasScale(const Node& node) {
    if (!node.hasRect()) return {1, 1};
    return SpaceOf(node).toCanvas.s;
}

Vec2 RectCenterWorld(const Node& node) {
    Vec2 cam;
    if (Camera* c = node.manager().mainCamera(); c && c->owner) cam = c->owner->position();
    return CanvasToWorld(ComputeCanvasRect(node).center(), cam);
}

void CollectDrawList(SceneManager& scenes, std::vector<DrawItem>& out) {
    // Kept per thread so that its capacity serves the next call; WalkScenes clears the old
    // contents. The sort keys are dropped when copying out.
    thread_local std::vector<detail::WalkItem> items;
    detail::WalkScenes(scenes, items, false);
    out.clear();
    out.reserve(items.size());
    for (auto& it : items) out.push_back(it.item);
}

}  // namespace platform
