#include "server/sessions.h"

namespace server {

bool LocalNames::Enter(pomelo::Session& session, const std::string& username) {
    std::shared_ptr<pomelo::Session> previous;
    {
        std::lock_guard lock(mutex_);
        auto& slot = byName_[username];
        previous = slot.lock();
        if (previous && previous.get() != &session && previous->RemoteAddress() != session.RemoteAddress())
            return false;
        slot = session.weak_from_this();
    }
    session.SetUid(username);
    if (previous && previous.get() != &session) previous->Kick("logged in elsewhere");
    return true;
}

void LocalNames::Leave(pomelo::Session& session) {
    auto uid = session.Uid();
    if (uid.empty()) return;
    std::lock_guard lock(mutex_);
    auto it = byName_.find(uid);
    if (it == byName_.end()) return;
    auto s = it->second.lock();
    if (!s || s.get() == &session) byName_.erase(it);
}

}  // namespace server
