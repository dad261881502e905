#include "server/record_cache.h"

namespace server {

ShortMutex::ShortMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
#if defined(__GLIBC__)
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
#endif
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
}

ShortMutex::~ShortMutex() {
    pthread_mutex_destroy(&mutex_);
}

void ShortMutex::lock() {
    pthread_mutex_lock(&mutex_);
}

void ShortMutex::unlock() {
    pthread_mutex_unlock(&mutex_);
}

void KeepLatest(std::unordered_map<std::int64_t, RecordChange>& pending, RecordChange change) {
    auto [it, added] = pending.try_emplace(change.stored.record.id);
    if (added || it->second.number < change.number) it->second = std::move(change);
}

RecordCache::RecordCache(std::vector<StoredRecord> all) {
    std::int64_t maxSeq = 0;
    for (auto& r : all) {
        maxSeq = std::max(maxSeq, r.reachedSeq);
        ranking_.insert(KeyOf(r));
        records_.emplace(r.record.id, std::move(r));
    }
    nextSeq_ = maxSeq + 1;
}

std::optional<PlayerRecord> RecordCache::Get(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    auto it = records_.find(id);
    if (it == records_.end()) return std::nullopt;
    return it->second.record;
}

std::optional<std::pair<PlayerRecord, std::int64_t>> RecordCache::GetWithRank(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    auto it = records_.find(id);
    if (it == records_.end()) return std::nullopt;
    auto rank = static_cast<std::int64_t>(ranking_.order_of_key(KeyOf(it->second))) + 1;
    return std::make_pair(it->second.record, rank);
}

std::vector<PlayerRecord> RecordCache::Top(int limit) const {
    std::vector<PlayerRecord> out;
    CopyTop(limit, out);
    return out;
}

void RecordCache::CopyTop(int limit, std::vector<PlayerRecord>& out) const {
    std::size_t want = limit > 0 ? static_cast<std::size_t>(limit) : 0;
    // Sized before the lock, so the copies below are assignments into strings that are already
    // there rather than allocations while others wait.
    if (out.size() < want) out.resize(want);
    std::size_t n = 0;
    {
        std::lock_guard lock(mutex_);
        for (auto it = ranking_.begin(); it != ranking_.end() && n < want; ++it)
            out[n++] = records_.at(std::get<2>(*it)).record;
    }
    out.resize(n);
}

std::optional<Digest> RecordCache::TokenHash(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    auto it = records_.find(id);
    if (it == records_.end()) return std::nullopt;
    return it->second.tokenHash;
}

std::optional<StoredRecord> RecordCache::Stored(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    auto it = records_.find(id);
    if (it == records_.end()) return std::nullopt;
    return it->second;
}

void RecordCache::Add(const StoredRecord& record) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = records_.emplace(record.record.id, record);
    if (!inserted) {
        ranking_.erase(KeyOf(it->second));
        it->second = record;
    }
    ranking_.insert(KeyOf(record));
}

RecordChange RecordCache::ApplyLocked(StoredRecord& s, const RecordPatch& p) {
    ranking_.erase(KeyOf(s));
    // Reaching a new level takes a new place among those on it.
    if (p.histroyLevel && *p.histroyLevel != s.record.histroyLevel) s.reachedSeq = nextSeq_++;
    p.ApplyTo(s.record);
    ranking_.insert(KeyOf(s));
    return {s, ++changes_};
}

std::optional<RecordChange> RecordCache::Apply(std::int64_t id, const RecordPatch& p) {
    std::lock_guard lock(mutex_);
    auto it = records_.find(id);
    if (it == records_.end()) return std::nullopt;
    return ApplyLocked(it->second, p);
}

std::optional<RecordChange> RecordCache::ApplyWithToken(std::int64_t id, const Digest& tokenHash,
                                                        const RecordPatch& p) {
    std::lock_guard lock(mutex_);
    auto it = records_.find(id);
    if (it == records_.end() || !SameDigest(it->second.tokenHash, tokenHash)) return std::nullopt;
    return ApplyLocked(it->second, p);
}

std::size_t RecordCache::Size() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

}  // namespace server
