/*
 * Queues callables under a mutex and runs them in batches with the mutex released, so an action
 * may itself queue more without deadlock.
 */
#include "platform/dispatcher.h"

#include <utility>

namespace platform {

void MainThreadDispatcher::Enqueue(Action action) {
    // Empty actions are dropped, since calling one would throw.
    if (!action) return;
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(action));
}

std::size_t MainThreadDispatcher::Drain() {
    std::deque<Action> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
    }
    std::size_t ran = 0;
    while (!batch.empty()) {
        Action action = std::move(batch.front());
        batch.pop_front();
        try {
            action();
        } catch (...) {
            // Put back what did not run, ahead of anything queued meanwhile.
            std::lock_guard lock(mutex_);
            for (auto it = batch.rbegin(); it != batch.rend(); ++it) queue_.push_front(std::move(*it));
            throw;
        }
        ++ran;
    }
    return ran;
}

std::size_t MainThreadDispatcher::Pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void MainThreadDispatcher::Clear() {
    // Declared before the lock, so it is destroyed after the mutex is released and destructors of
    // captured objects cannot deadlock by queuing again.
    std::deque<Action> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(queue_);
}

}  // namespace platform
