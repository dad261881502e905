/*
 * Keeps at most one session per log-in name, in a table of this process or in Redis keys shared by
 * several. Enter claims the name, sets the session's uid and then kicks the session it replaced;
 * Leave finds the name again through that uid. Both tables hold weak pointers, so they do not keep
 * a session alive. With Redis a renewal thread extends the keys and kicks sessions whose key no
 * longer holds their value.
 */
#include "server/sessions.h"

#include <sys/random.h>

#include <cstdio>

namespace server {

bool LocalNames::Enter(pomelo::Session& session, const std::string& username) {
    std::shared_ptr<pomelo::Session> previous;
    {
        std::lock_guard lock(mutex_);
        auto& slot = byName_[username];
        previous = slot.lock();
        // A session that is gone locks to null, so its name is free to any address.
        if (previous && previous.get() != &session && previous->RemoteAddress() != session.RemoteAddress())
            return false;
        slot = session.weak_from_this();
    }
    session.SetUid(username);
    // Called after the mutex is released, so a kick that leads back into Leave can take it.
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
    // A kicked session may leave after its successor has entered; the slot then points to the
    // successor and has to stay.
    if (!s || s.get() == &session) byName_.erase(it);
}

namespace {

// KEYS: the name's key; ARGV: address, value, lifetime in ms. Refused (0) when another address
// holds the name.
const char* const kEnterScript = R"(
local v = redis.call('GET', KEYS[1])
if v and string.sub(v, 1, #ARGV[1] + 1) ~= ARGV[1] .. '|' then return 0 end
redis.call('SET', KEYS[1], ARGV[2], 'PX', ARGV[3])
return 1)";
// KEYS: the key; ARGV: value, lifetime. 0 when the key is someone else's now.
const char* const kRenewScript = R"(
if redis.call('GET', KEYS[1]) ~= ARGV[1] then return 0 end
redis.call('PEXPIRE', KEYS[1], ARGV[2])
return 1)";
const char* const kLeaveScript = R"(
if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1]) end
return 1)";

std::string NameKey(const std::string& name) {
    return "quillast:name:" + name;
}

std::string RandomHex() {
    unsigned char bytes[8] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return "0";
    char out[17];
    for (int i = 0; i < 8; ++i) std::snprintf(out + 2 * i, 3, "%02x", bytes[i]);
    return out;
}

}  // namespace

RedisNames::RedisNames(RedisAddress redis, std::chrono::milliseconds lifetime)
    : lifetime_(lifetime), process_(RandomHex()), redis_(std::move(redis)) {
    // Throws when Redis cannot be reached, before there is a thread that would need joining.
    redis_.Command({"PING"});
    renewer_ = std::thread([this] { RenewLoop(); });
}

RedisNames::~RedisNames() {
    {
        std::lock_guard lock(stopMutex_);
        stop_ = true;
    }
    stopWake_.notify_all();
    renewer_.join();
}

bool RedisNames::Enter(pomelo::Session& session, const std::string& username) {
    const auto& address = session.RemoteAddress();
    // The address comes first because the script compares it together with the separator: an
    // address of 8 characters is checked over 9, so a longer one that merely begins with it does
    // not match.
    std::string value = address + "|" + process_ + "|" + std::to_string(session.Id());
    std::shared_ptr<pomelo::Session> previous;
    {
        std::lock_guard lock(mutex_);
        auto ok = redis_.Command({"EVAL", kEnterScript, "1", NameKey(username), address, value,
                                  std::to_string(lifetime_.count())});
        // Refused names leave the table and the session's uid as they were.
        if (ok.Integer() != 1) return false;
        auto& held = held_[username];
        previous = held.session.lock();
        held = {session.weak_from_this(), value};
    }
    session.SetUid(username);
    if (previous && previous.get() != &session) previous->Kick("logged in elsewhere");
    return true;
}

void RedisNames::Leave(pomelo::Session& session) {
    auto uid = session.Uid();
    if (uid.empty()) return;
    std::lock_guard lock(mutex_);
    auto it = held_.find(uid);
    if (it == held_.end()) return;
    auto s = it->second.session.lock();
    // Only another live session under this name stops the removal. An expired entry is removed
    // too, and the script deletes the key only while it still holds our value.
    if (s && s.get() != &session) return;
    try {
        redis_.Command({"EVAL", kLeaveScript, "1", NameKey(uid), it->second.value});
    } catch (const std::exception& e) {
        // The key runs out by itself.
        std::fprintf(stderr, "quillast-server: %s\n", e.what());
    }
    held_.erase(it);
}

void RedisNames::RenewLoop() {
    std::unique_lock stopLock(stopMutex_);
    // A lifetime of 30 seconds gives a round every 10, so one failed round can be made up before
    // the key runs out. The wait returns true once stop_ is set, which ends the loop.
    while (!stopWake_.wait_for(stopLock, lifetime_ / 3, [&] { return stop_; })) {
        std::vector<std::shared_ptr<pomelo::Session>> lost;
        {
            std::lock_guard lock(mutex_);
            std::vector<std::string> names;
            std::vector<std::vector<std::string>> commands;
            for (auto it = held_.begin(); it != held_.end();) {
                // The key of a vanished session is not deleted, just no longer renewed.
                if (it->second.session.expired()) {
                    it = held_.erase(it);
                    continue;
                }
                names.push_back(it->first);
                commands.push_back({"EVAL", kRenewScript, "1", NameKey(it->first), it->second.value,
                                    std::to_string(lifetime_.count())});
                ++it;
            }
            try {
                auto replies = redis_.Pipeline(commands);
                for (std::size_t i = 0; i < replies.size(); ++i) {
                    // The mutex is held from building the batch to here, so names[i] still has its
                    // entry. The answer is also 0 when the key has run out.
                    if (replies[i].Integer() == 1) continue;
                    auto it = held_.find(names[i]);
                    if (auto s = it->second.session.lock()) lost.push_back(s);
                    held_.erase(it);
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "quillast-server: cannot renew log-in names: %s\n", e.what());
            }
        }
        // Taken by the same player on another process.
        for (auto& s : lost) s->Kick("logged in elsewhere");
    }
}

}  // namespace server
