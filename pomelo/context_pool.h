#pragma once

// Network threads, each running an io_context of its own, so one connection's handlers never run
// at once and need no strand. Used by the Pomelo transport and by the web listener.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <asio.hpp>

namespace pomelo {

class ContextPool {
  public:
    // Makes the contexts; their threads start with Run.
    void Create(int threads) {
        for (int i = 0; i < threads; ++i) {
            contexts_.push_back(std::make_shared<asio::io_context>(1));
            guards_.push_back(asio::make_work_guard(*contexts_.back()));
        }
    }
    void Run() {
        for (auto& io : contexts_) threads_.emplace_back([ctx = io.get()] { ctx->run(); });
    }
    // Shared with the connections, so one that someone still holds never outlives its context.
    std::shared_ptr<asio::io_context> Next() { return contexts_[next_++ % contexts_.size()]; }
    asio::io_context& First() { return *contexts_.front(); }

    // Lets the threads run out of work and joins them. Then runs what was posted to a context
    // whose thread had already finished: a connection accepted as the server stopped would
    // otherwise be kept there, and keep its context, for good.
    void Join() {
        for (auto& g : guards_) g.reset();
        for (auto& t : threads_) t.join();
        threads_.clear();
        guards_.clear();
        for (auto& io : contexts_) {
            io->restart();
            io->run_for(std::chrono::seconds(1));
        }
    }
    void Clear() {
        guards_.clear();
        contexts_.clear();
    }

  private:
    std::vector<std::shared_ptr<asio::io_context>> contexts_;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards_;
    std::vector<std::thread> threads_;
    std::atomic<std::size_t> next_{0};
};

}  // namespace pomelo
