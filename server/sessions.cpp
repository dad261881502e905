/*
 * Binds user names to sessions, either in a map of this process or in Redis keys that expire.
 * LocalNames decides at once under its mutex. RedisNames only queues jobs: Enter, Leave and the
 * renewal timer submit them, and Work, on the worker's thread, sends a group's commands in one
 * pipeline and then updates held_ and nameOf_ from the replies. Each key's value names the session
 * that set it, so a late leave or renewal cannot touch a key that has passed to another session.
 */
#include "server/sessions.h"

#include <sys/random.h>

#include <cstdio>

namespace server {

// A name is free when its slot is empty or its session is gone; a weak pointer is kept, so the
// registry does not keep a session alive.
void LocalNames::Enter(pomelo::Session& session, const std::string& username,
                       std::function<void(Entered)> done) {
    std::shared_ptr<pomelo::Session> previous;
    {
        std::lock_guard lock(mutex_);
        auto& slot = byName_[username];
        previous = slot.lock();
        if (previous && previous.get() != &session && previous->RemoteAddress() != session.RemoteAddress())
            return done(Entered::Taken);
        slot = session.weak_from_this();
    }
    session.SetUid(username);
    // Kicked only after the slot points to the new session and the mutex is free. A Leave for the
    // old session then finds another session in the slot and leaves it there.
    if (previous && previous.get() != &session) previous->Kick("logged in elsewhere");
    done(Entered::Ok);
}

// Erases the entry only if it is this session's own or its session no longer exists, so a session
// that was replaced does not log out its successor.
void LocalNames::Leave(pomelo::Session& session) {
    auto uid = session.Uid();
    if (uid.empty()) return;
    std::lock_guard lock(mutex_);
    auto it = byName_.find(uid);
    if (it == byName_.end()) return;
    auto s = it->second.lock();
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
// KEYS: the key; ARGV: value, lifetime. 0 when the key is someone else's now; a key that is gone
// (Redis restarted or was emptied) is taken again.
const char* const kRenewScript = R"(
local v = redis.call('GET', KEYS[1])
if v == ARGV[1] then
  redis.call('PEXPIRE', KEYS[1], ARGV[2])
  return 1
end
if v then return 0 end
redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2])
return 1)";
// KEYS: the key; ARGV: value. Comparing and deleting in one script leaves no gap in which another
// process could take the name and then lose it.
const char* const kLeaveScript = R"(
if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1]) end
return 1)";

std::string NameKey(const std::string& name) {
    return "quillast:name:" + name;
}

std::string RandomHex() {
    unsigned char bytes[8] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return "0";
    // Eight bytes make 16 digits and a final zero. Each snprintf writes two digits and a zero,
    // which the next one overwrites.
    char out[17];
    for (int i = 0; i < 8; ++i) std::snprintf(out + 2 * i, 3, "%02x", bytes[i]);
    return out;
}

}  // namespace

RedisNames::RedisNames(RedisAddress redis, std::chrono::milliseconds lifetime)
    : lifetime_(lifetime), process_(RandomHex()), redis_(std::move(redis)) {
    // Throws when Redis does not answer, so construction fails here, before either thread is
    // started.
    redis_.Command({"PING"});
    worker_ = std::make_unique<GroupWriter<Job>>([this](std::vector<Job>& group) { Work(group); });
    renewer_ = std::thread([this] { RenewLoop(); });
}

// The renewer submits to worker_, so it must be joined before the worker is destroyed.
RedisNames::~RedisNames() {
    {
        std::lock_guard lock(stopMutex_);
        stop_ = true;
    }
    stopWake_.notify_all();
    renewer_.join();
    worker_.reset();
}

// The address comes first because kEnterScript compares the value's start, up to the first '|',
// with the address of the newcomer. Enter and Leave must build the same value for a session, or
// its key would not be deleted.
std::string RedisNames::ValueFor(const pomelo::Session& session) const {
    return session.RemoteAddress() + "|" + process_ + "|" + std::to_string(session.Id());
}

// Copies what the worker needs out of the session and keeps only a weak pointer, as the session
// may end before the job runs.
void RedisNames::Enter(pomelo::Session& session, const std::string& username,
                       std::function<void(Entered)> done) {
    Job job;
    job.kind = Kind::Enter;
    job.session = session.weak_from_this();
    job.sessionId = session.Id();
    job.name = username;
    job.address = session.RemoteAddress();
    job.value = ValueFor(session);
    job.done = std::move(done);
    worker_->Submit(std::move(job));
}

// Carries no name: the worker looks it up by session id, since nameOf_ belongs to its thread.
void RedisNames::Leave(pomelo::Session& session) {
    Job job;
    job.kind = Kind::Leave;
    job.sessionId = session.Id();
    job.value = ValueFor(session);
    worker_->Submit(std::move(job));
}

void RedisNames::Work(std::vector<Job>& group) {
    std::vector<std::vector<std::string>> commands;
    // Maps each command back to its job, as renewals and leaves without a name send none. A
    // renewal, a log-in, such a leave and another log-in give {1, 3}.
    std::vector<std::size_t> jobOf;
    // A leave may come in the same group as its session's log-in.
    std::unordered_map<std::uint64_t, std::string> entering;
    bool renew = false;
    const auto lifetime = std::to_string(lifetime_.count());
    for (std::size_t i = 0; i < group.size(); ++i) {
        auto& job = group[i];
        if (job.kind == Kind::Renew) {
            renew = true;
            continue;
        }
        if (job.kind == Kind::Enter) {
            commands.push_back(
                {"EVAL", kEnterScript, "1", NameKey(job.name), job.address, job.value, lifetime});
            // nameOf_ is filled only after the replies, so a leave later in this group finds the
            // name here. Should the log-in be refused, the leave does no harm, because
            // kLeaveScript deletes only a matching value.
            entering[job.sessionId] = job.name;
        } else {
            if (auto it = entering.find(job.sessionId); it != entering.end()) {
                job.name = it->second;
            } else if (auto known = nameOf_.find(job.sessionId); known != nameOf_.end()) {
                job.name = known->second;
            } else {
                continue;  // never logged in
            }
            commands.push_back({"EVAL", kLeaveScript, "1", NameKey(job.name), job.value});
        }
        jobOf.push_back(i);
    }
    std::vector<RedisReply> replies;
    if (!commands.empty()) {
        try {
            replies = redis_.Pipeline(commands);
        } catch (const std::exception& e) {
            // A name that could not be let go runs out by itself.
            std::fprintf(stderr, "quillast-server: log-in names: %s\n", e.what());
        }
    }
    std::vector<std::shared_ptr<pomelo::Session>> kicked;
    for (std::size_t c = 0; c < jobOf.size(); ++c) {
        auto& job = group[jobOf[c]];
        if (job.kind == Kind::Leave) {
            // Both entries are compared before erasing, since the name may by now be held by a
            // newer session of this process.
            if (auto known = nameOf_.find(job.sessionId); known != nameOf_.end() && known->second == job.name)
                nameOf_.erase(known);
            if (auto held = held_.find(job.name); held != held_.end() && held->second.value == job.value)
                held_.erase(held);
            continue;
        }
        // A failed pipeline leaves `replies` empty, so every log-in of the group is answered
        // Failed.
        if (c >= replies.size()) {
            job.done(Entered::Failed);
            continue;
        }
        if (replies[c].Integer() != 1) {
            job.done(Entered::Taken);
            continue;
        }
        auto session = job.session.lock();
        auto& held = held_[job.name];
        auto previous = held.session.lock();
        // The script let this log-in through, so the older session came from the same address.
        // Only one in this process is found here; another process learns of it at its next
        // renewal.
        if (previous && previous != session) {
            kicked.push_back(previous);
            nameOf_.erase(previous->Id());
        }
        held = {job.session, job.value};
        nameOf_[job.sessionId] = job.name;
        if (session) session->SetUid(job.name);
        job.done(Entered::Ok);
    }
    // Runs once however many renewals the group holds, and after the log-ins, so held_ is up to
    // date.
    if (renew) Renew();
    // Kicked last, when nameOf_ no longer knows these sessions; a Leave that follows finds no name
    // and sends nothing.
    for (auto& s : kicked) s->Kick("logged in elsewhere");
}

void RedisNames::Renew() {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> commands;
    for (auto it = held_.begin(); it != held_.end();) {
        // The session is gone, so its key is no longer renewed and runs out by itself.
        if (it->second.session.expired()) {
            it = held_.erase(it);
            continue;
        }
        names.push_back(it->first);
        commands.push_back({"EVAL", kRenewScript, "1", NameKey(it->first), it->second.value,
                            std::to_string(lifetime_.count())});
        ++it;
    }
    if (commands.empty()) return;
    std::vector<RedisReply> replies;
    try {
        replies = redis_.Pipeline(commands);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillast-server: cannot renew log-in names: %s\n", e.what());
        // held_ stays as it is, so the next renewal tries again; a key that ran out meanwhile is
        // then taken anew by kRenewScript.
        return;
    }
    std::vector<std::shared_ptr<pomelo::Session>> lost;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        if (replies[i].Integer() == 1) continue;
        // Reply i answers for names[i]. The entry is still there, as only this thread changes
        // held_ and each name occurs once.
        auto it = held_.find(names[i]);
        if (auto s = it->second.session.lock()) {
            nameOf_.erase(s->Id());
            lost.push_back(s);
        }
        held_.erase(it);
    }
    // Taken by the same player on another process.
    for (auto& s : lost) s->Kick("logged in elsewhere");
}

// Renews at a third of the lifetime, every 10 seconds for 30, so a key outlasts one missed
// renewal. A default Job is a renewal.
void RedisNames::RenewLoop() {
    std::unique_lock stopLock(stopMutex_);
    while (!stopWake_.wait_for(stopLock, lifetime_ / 3, [&] { return stop_; })) worker_->Submit(Job{});
}

}  // namespace server
