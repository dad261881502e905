#pragma once

// The ordered walk shared by the draw list and the input hit test (engine internals).

#include <cstdint>
#include <vector>

#include "platform/layout.h"

namespace platform::detail {

struct WalkItem {
    DrawItem item;
    int layerOrder = 0;
    int rank = 0;  // world sprites under canvases of the same order
    std::uint32_t layerSeq = 0;
    std::uint32_t seq = 0;
    bool interactable = true;  // no canvas group above says otherwise
};

// Visible items of the loaded scenes in draw order. forHit: interface raycast targets (that
// block) instead of drawables.
void WalkScenes(SceneManager& scenes, std::vector<WalkItem>& out, bool forHit);

}  // namespace platform::detail
