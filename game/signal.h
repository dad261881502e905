#pragma once

// A small synchronous signal: Emit calls every listener at once, in the order they connected, so
// "do this at once" between subsystems keeps its order. A listener tied to a node ends with it;
// one without a node lives until Disconnect.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/node.h"

namespace game {

using ConnectionId = std::uint64_t;

template <typename... Args>
class Signal {
  public:
    using Listener = std::function<void(Args...)>;

    // The listener ends when owner's node is destroyed.
    ConnectionId Connect(const platform::Node& owner, Listener fn) {
        return Add(owner.handle(), true, std::move(fn));
    }
    ConnectionId Connect(Listener fn) { return Add({}, false, std::move(fn)); }

    void Disconnect(ConnectionId id) {
        for (auto& s : slots_)
            if (s.id == id) s.fn = nullptr;
    }
    void DisconnectAll() { slots_.clear(); }

    void Emit(Args... args) {
        // A listener may connect or emit again; new listeners wait for the next emit.
        std::size_t n = slots_.size();
        ++depth_;
        for (std::size_t i = 0; i < n; ++i) {
            Slot& s = slots_[i];
            if (!s.fn) continue;
            if (s.tied && !s.owner.alive()) {
                s.fn = nullptr;
                continue;
            }
            auto fn = s.fn;  // the slot may move if a listener connects
            fn(args...);
        }
        if (--depth_ == 0) std::erase_if(slots_, [](const Slot& s) { return !s.fn; });
    }

    std::size_t listenerCount() const {
        return static_cast<std::size_t>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) {
            return s.fn && (!s.tied || s.owner.alive());
        }));
    }

  private:
    struct Slot {
        ConnectionId id;
        platform::NodeHandle owner;
        bool tied;
        Listener fn;
    };
    ConnectionId Add(platform::NodeHandle owner, bool tied, Listener fn) {
        ConnectionId id = ++lastId_;
        slots_.push_back({id, owner, tied, std::move(fn)});
        return id;
    }
    std::vector<Slot> slots_;
    ConnectionId lastId_ = 0;
    int depth_ = 0;
};

}  // namespace game
