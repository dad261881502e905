#pragma once

#include <vector>

#include "platform/node.h"
#include "platform/vec2.h"

namespace platform {

class SceneManager;

// A rect on the canvas in reference pixels, origin top-left, y down.
struct CanvasRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
    Vec2 center() const { return {x + w / 2, y + h / 2}; }
    bool operator==(const CanvasRect&) const = default;
};

// Where an interface node lies on the canvas, through its parents' rects and scales (a parent
// without a rect counts as the whole canvas). The renderer and the input hit test both use it.
CanvasRect ComputeCanvasRect(const Node& node);
// The canvas scale at the node (the product of the rect scales down to it).
Vec2 ComputeCanvasScale(const Node& node);
// The world point under the centre of an interface node (coins flying to a counter).
Vec2 RectCenterWorld(const Node& node);

// One thing to draw, in order.
struct DrawItem {
    enum class Kind : unsigned char { Interface, World };
    Kind kind = Kind::Interface;
    Node* node = nullptr;
    CanvasRect rect;  // interface: its canvas rect; world: sprite bounds on the canvas
    float alpha = 1;  // canvas groups and animators multiplied in
};

// The visible tree of the loaded scenes in draw order: world sprites and canvases by sorting
// order (canvases over sprites of the same order), each canvas in tree order. Nodes without a
// drawable component are left out, but their children are walked. Reuses out's storage.
void CollectDrawList(SceneManager& scenes, std::vector<DrawItem>& out);

}  // namespace platform
