#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

// Hands work from other threads (the network client) to the main thread. Enqueue is safe from
// any thread; Drain runs on the main thread at frame start.
class MainThreadDispatcher {
  public:
    using Action = std::function<void()>;

    void Enqueue(Action action);

    // Runs the actions queued before the call, in order. Actions they enqueue wait for the next
    // drain, so a self-requeuing action cannot stall the frame. If an action throws, the ones
    // after it stay queued and the exception goes on to the caller. Returns how many ran.
    std::size_t Drain();

    std::size_t Pending() const;
    void Clear();

  private:
    mutable std::mutex mutex_;
    std::vector<Action> queue_;
    // The last drain's batch, emptied, kept so the next one allocates nothing.
    std::vector<Action> spare_;
};

}  // namespace platform
