/*
 * Collects callables under a mutex and runs them in batches with the mutex released, so a running
 * action can enqueue more without deadlocking. The queue and the spare trade buffers between
 * drains to reuse storage.
 */
#include "platform/dispatcher.h"

#include <iterator>
#include <utility>

namespace platform {

void MainThreadDispatcher::Enqueue(Action action) {
    if (!action) return;
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(action));
}

std::size_t MainThreadDispatcher::Drain() {
    std::vector<Action> batch = std::move(spare_);  // an action that drains again gets a fresh one
    batch.clear();
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
    }
    std::size_t ran = 0;
    for (; ran < batch.size(); ++ran) {
        Action action = std::move(batch[ran]);
        try {
            action();
        } catch (...) {
            // Put back what did not run, ahead of anything queued meanwhile.
            std::lock_guard lock(mutex_);
            // The + 1 skips the action that threw: if index 1 of 4 throws, only 2 and 3 go back.
            queue_.insert(queue_.begin(), std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(ran) + 1),
                          std::make_move_iterator(batch.end()));
            throw;
        }
    }
    batch.clear();
    if (spare_.capacity() < batch.capacity()) spare_ = std::move(batch);
    return ran;
}

std::size_t MainThreadDispatcher::Pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void MainThreadDispatcher::Clear() {
    // Declared before the lock, so the dropped actions are destroyed after the mutex is released.
    std::vector<Action> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(queue_);
}

}  // namespace platform
