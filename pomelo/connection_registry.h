#pragma once

// The open connections of a listener, counted per address, and whether it takes new ones: none
// before it starts or once it stops, so a connection accepted as it stops is not left unclosed.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace pomelo {

template <typename C>
class ConnectionRegistry {
  public:
    // False when not taking connections. `over` tells whether the address already held `limit`;
    // such a connection is counted too, until it is removed after its refusal.
    bool Add(std::uint64_t id, const std::shared_ptr<C>& c, const std::string& address, int limit,
             bool& over) {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        int& n = perAddress_[address];
        over = n >= limit;
        ++n;
        connections_[id] = c;
        return true;
    }
    void Remove(std::uint64_t id, const std::string& address) {
        std::lock_guard lock(mutex_);
        connections_.erase(id);
        auto it = perAddress_.find(address);
        if (it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
    }
    // Runs f under the lock when taking connections, so a stop cannot begin meanwhile.
    template <typename F>
    bool WhileOpen(F&& f) {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        f();
        return true;
    }
    void Open() {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    // Takes no more; the ones still open, for the caller to close.
    std::vector<std::shared_ptr<C>> Close() {
        std::vector<std::shared_ptr<C>> live;
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& [id, w] : connections_)
            if (auto c = w.lock()) live.push_back(c);
        return live;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        connections_.clear();
        perAddress_.clear();
    }
    std::size_t Count() const {
        std::lock_guard lock(mutex_);
        return connections_.size();
    }
    std::vector<std::shared_ptr<C>> Live() const {
        std::vector<std::shared_ptr<C>> out;
        std::lock_guard lock(mutex_);
        for (auto& [id, w] : connections_)
            if (auto c = w.lock()) out.push_back(c);
        return out;
    }

  private:
    mutable std::mutex mutex_;
    bool stopping_ = true;
    std::unordered_map<std::uint64_t, std::weak_ptr<C>> connections_;
    std::unordered_map<std::string, int> perAddress_;
};

}  // namespace pomelo
