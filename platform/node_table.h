#pragma once

// The process-wide table behind node handles (engine internals).

#include <cstdint>
#include <vector>

#include "platform/node.h"

namespace platform::detail {

struct NodeTable {
    struct Slot {
        Node* node = nullptr;
        std::uint32_t generation = 1;
        // The node's own flag, kept here too so a handle is checked without touching the node.
        bool destroying = false;
    };
    std::vector<Slot> slots;
    std::vector<std::uint32_t> freeSlots;

    NodeHandle Add(Node* n);
    // Frees the slot; every handle to it reads as gone from now on.
    void Remove(NodeHandle h);
    static NodeHandle MakeHandle(std::uint32_t index, std::uint32_t generation) {
        return {index, generation};
    }
};

NodeTable& Nodes();

}  // namespace platform::detail
