/*
 * Keeps records in memory, found by id in records_, by place in ranking_ and by hashed name in
 * byName_. One mutex guards the three, and Put changes them together so that they describe the
 * same records. Readers get copies, and a rank is not stored but worked out from the key's
 * position in ranking_.
 */
#include "server/record_cache.h"

#include <algorithm>
#include <functional>

namespace server {

ShortMutex::ShortMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
#if defined(__GLIBC__)
    // The adaptive kind spins for a moment before it sleeps, which suits locks held as briefly as
    // these; other C libraries get their default kind.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
#endif
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
}

ShortMutex::~ShortMutex() {
    pthread_mutex_destroy(&mutex_);
}

// The lower-case lock and unlock are what std::lock_guard calls.
void ShortMutex::lock() {
    pthread_mutex_lock(&mutex_);
}

void ShortMutex::unlock() {
    pthread_mutex_unlock(&mutex_);
}

// Takes no lock, as no other thread can know the object yet. The next sequence follows the highest
// one loaded: 7 and 3 give 8, and an empty list gives 1.
RecordCache::RecordCache(std::vector<StoredRecord> all) {
    std::int64_t maxSeq = 0;
    for (auto& r : all) {
        maxSeq = std::max(maxSeq, r.reachedSeq);
        ranking_.insert(KeyOf(r));
        byName_.emplace(std::hash<std::string>{}(r.record.braveId), r.record.id);
        // Moves the record away, so the key and the name have to be taken from it first.
        records_.emplace(r.record.id, std::move(r));
    }
    nextSeq_ = maxSeq + 1;
}

std::optional<StoredRecord> RecordCache::Stored(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    auto it = records_.find(id);
    if (it == records_.end()) return std::nullopt;
    return it->second;
}

std::optional<PublicRow> RecordCache::Ranked(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    auto it = records_.find(id);
    if (it == records_.end()) return std::nullopt;
    const auto& r = it->second.record;
    // order_of_key counts the keys that sort before this one, so the first in the ranking gets 0 +
    // 1 = 1.
    return PublicRow{r.braveId, r.histroyLevel, r.imgIndex,
                     static_cast<std::int64_t>(ranking_.order_of_key(KeyOf(it->second))) + 1};
}

// A limit of zero or less gives no rows. With a limit of 100 and 30 records, the vector is cut to
// 30 at the end, which also drops rows left from an earlier call.
void RecordCache::CopyTop(int limit, std::vector<PublicRow>& out) const {
    std::size_t want = limit > 0 ? static_cast<std::size_t>(limit) : 0;
    // Sized before the lock, so the copies below are assignments into strings that are already
    // there rather than allocations while others wait.
    if (out.size() < want) out.resize(want);
    std::size_t n = 0;
    {
        std::lock_guard lock(mutex_);
        for (auto it = ranking_.begin(); it != ranking_.end() && n < want; ++it) {
            const auto& r = records_.at(std::get<2>(*it)).record;
            auto& row = out[n++];
            row.braveId = r.braveId;
            row.histroyLevel = r.histroyLevel;
            row.imgIndex = r.imgIndex;
            row.rownum = static_cast<std::int64_t>(n);
        }
    }
    out.resize(n);
}

void RecordCache::Put(const StoredRecord& record) {
    std::hash<std::string> hash;
    std::lock_guard lock(mutex_);
    auto [it, inserted] = records_.emplace(record.record.id, record);
    if (!inserted) {
        // The old key must be built from the stored record before it is overwritten; the new
        // record's key may differ and would leave the old entry behind.
        ranking_.erase(KeyOf(it->second));
        if (it->second.record.braveId != record.record.braveId) {
            auto [b, e] = byName_.equal_range(hash(it->second.record.braveId));
            // The range may hold other ids with the same name or the same hash, so the entry is
            // matched by id. The loop must end after the erase, which invalidates n.
            for (auto n = b; n != e; ++n)
                if (n->second == record.record.id) {
                    byName_.erase(n);
                    break;
                }
            byName_.emplace(hash(record.record.braveId), record.record.id);
        }
        it->second = record;
    } else {
        byName_.emplace(hash(record.record.braveId), record.record.id);
    }
    ranking_.insert(KeyOf(record));
}

std::vector<PublicRow> RecordCache::RankedByName(const std::string& name, std::size_t limit) const {
    std::vector<PublicRow> out;
    std::lock_guard lock(mutex_);
    auto [first, last] = byName_.equal_range(std::hash<std::string>{}(name));
    for (auto n = first; n != last; ++n) {
        const auto& s = records_.at(n->second);
        // Different names can share a hash, so the name itself is compared.
        if (s.record.braveId != name) continue;
        out.push_back({s.record.braveId, s.record.histroyLevel, s.record.imgIndex,
                       static_cast<std::int64_t>(ranking_.order_of_key(KeyOf(s))) + 1});
    }
    // Sorted before the cut, so the best places are kept: ranks 40, 7 and 19 with a limit of 2
    // give 7 and 19.
    std::sort(out.begin(), out.end(),
              [](const PublicRow& a, const PublicRow& b) { return a.rownum < b.rownum; });
    if (out.size() > limit) out.resize(limit);
    return out;
}

std::size_t RecordCache::Size() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

}  // namespace server
