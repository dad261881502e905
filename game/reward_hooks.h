#pragma once

// Grants for reward ids that the reward dispatch does not know itself: a subsystem registers the
// grant of its id (the tavern's quick completion 22, the elf box's offers 30 and 31), and the
// dispatch runs it when the id is granted (directly or after a rewarded video).

#include <functional>

namespace game {

class RewardHooks {
  public:
    using Grant = std::function<void()>;
    // Replaces an earlier grant of the same id; an empty grant removes it.
    static void Register(int id, Grant grant);
    // Runs the registered grant of id; false when none is registered.
    static bool Run(int id);
    static bool Has(int id);
    static void Clear();
};

}  // namespace game
