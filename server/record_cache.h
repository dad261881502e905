#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include "server/record_store.h"
#include "server/storage.h"

namespace server {

// A mutex for sections of a few hundred nanoseconds, taken by every request thread: a thread that
// finds it held spins a little before it sleeps, so meeting on it rarely costs a sleep and a
// wake-up (which on a busy machine can be milliseconds).
class ShortMutex {
  public:
    ShortMutex();
    ~ShortMutex();
    ShortMutex(const ShortMutex&) = delete;
    ShortMutex& operator=(const ShortMutex&) = delete;
    void lock();
    void unlock();

  private:
    pthread_mutex_t mutex_;
};

// Every committed record in memory with the ranking as an order-statistics tree, so the top list
// and a player's rank cost a few steps instead of a query. Only the writer changes it, after a
// commit; requests read it.
class RecordCache {
  public:
    explicit RecordCache(std::vector<StoredRecord> all);

    std::optional<StoredRecord> Stored(std::int64_t id) const;
    // The record as the leaderboard shows it, with its rank (1 for the best).
    std::optional<PublicRow> Ranked(std::int64_t id) const;
    // The best `limit` rows into `out` (reusing its strings), so the caller writes them out after
    // the lock is let go.
    void CopyTop(int limit, std::vector<PublicRow>& out) const;

    // The records of that name with their ranks, best first, at most `limit`.
    std::vector<PublicRow> RankedByName(const std::string& name, std::size_t limit) const;

    // Adds the record or replaces the one with its id.
    void Put(const StoredRecord& record);
    std::int64_t NextSeq() { return nextSeq_++; }
    std::size_t Size() const;

  private:
    // Highest level first, then the earlier sequence, then the lower id.
    using Key = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
    using Ranking = __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>, __gnu_pbds::rb_tree_tag,
                                     __gnu_pbds::tree_order_statistics_node_update>;
    static Key KeyOf(const StoredRecord& r) { return {-r.record.histroyLevel, r.reachedSeq, r.record.id}; }

    // One plain lock: the writer holds it only to swap in a committed group.
    mutable ShortMutex mutex_;
    std::unordered_map<std::int64_t, StoredRecord> records_;
    Ranking ranking_;
    // Ids by the hash of their name, for the leaderboard page's search (the hash keeps it small).
    std::unordered_multimap<std::size_t, std::int64_t> byName_;
    std::atomic<std::int64_t> nextSeq_{1};
};

}  // namespace server
