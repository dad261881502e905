#pragma once

// The writer: one thread that takes every job handed over while it was busy and commits them as
// one group, so a write costs one commit shared by all who arrived together, and nobody is
// answered before the group is committed.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

template <typename Job>
class GroupWriter {
  public:
    // How long a group took and how many jobs it held.
    using Observer = std::function<void(std::chrono::steady_clock::duration, std::size_t)>;
    // `commit` gets the group in the order handed over and answers each job.
    explicit GroupWriter(std::function<void(std::vector<Job>&)> commit, Observer observe = {})
        : commit_(std::move(commit)), observe_(std::move(observe)) {
        thread_ = std::thread([this] { Loop(); });
    }
    // Commits what is still waiting, then stops.
    ~GroupWriter() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    GroupWriter(const GroupWriter&) = delete;
    GroupWriter& operator=(const GroupWriter&) = delete;

    void Submit(Job job) {
        bool wake;
        {
            std::lock_guard lock(mutex_);
            // The writer sleeps only on an empty queue, so only the first job needs to wake it.
            wake = waiting_.empty();
            waiting_.push_back(std::move(job));
        }
        if (wake) wake_.notify_one();
    }

    void Flush() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return waiting_.empty() && !busy_; });
    }

  private:
    void Loop() {
        std::vector<Job> group;
        std::unique_lock lock(mutex_);
        while (true) {
            // Under load the next job comes within microseconds; waking a sleeping thread can take
            // a millisecond on a busy machine, so look for a moment before sleeping.
            for (auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
                 waiting_.empty() && !stop_ && std::chrono::steady_clock::now() < until;) {
                lock.unlock();
                std::this_thread::yield();
                lock.lock();
            }
            wake_.wait(lock, [&] { return stop_ || !waiting_.empty(); });
            if (waiting_.empty()) return;
            group.swap(waiting_);
            busy_ = true;
            lock.unlock();
            auto start = std::chrono::steady_clock::now();
            commit_(group);
            if (observe_) observe_(std::chrono::steady_clock::now() - start, group.size());
            group.clear();
            lock.lock();
            busy_ = false;
            done_.notify_all();
        }
    }

    std::function<void(std::vector<Job>&)> commit_;
    Observer observe_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<Job> waiting_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace server
