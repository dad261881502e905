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

// A record as a request changed it, numbered so that of two copies the later one wins.
struct RecordChange {
    StoredRecord stored;
    std::uint64_t number = 0;
};

// Puts a changed record among those waiting for the writer, unless a later copy is already there:
// two threads may change one record and hand their copies over in either order.
void KeepLatest(std::unordered_map<std::int64_t, RecordChange>& pending, RecordChange change);

// Every record in memory with the ranking as an order-statistics tree, so the top list and a
// player's rank cost a few steps instead of a query. The storage behind it is written by the
// service's writer; this is what requests read.
class RecordCache {
  public:
    explicit RecordCache(std::vector<StoredRecord> all);

    std::optional<PlayerRecord> Get(std::int64_t id) const;
    // The record and its rank (1 for the best).
    std::optional<std::pair<PlayerRecord, std::int64_t>> GetWithRank(std::int64_t id) const;
    std::vector<PlayerRecord> Top(int limit) const;
    // The best `limit` records into `out` (reusing its strings), so the caller writes them out
    // after the lock is let go.
    void CopyTop(int limit, std::vector<PlayerRecord>& out) const;
    std::optional<Digest> TokenHash(std::int64_t id) const;
    std::optional<StoredRecord> Stored(std::int64_t id) const;

    void Add(const StoredRecord& record);
    // Applies the fields; a changed level takes a new sequence. Nothing when there is no record.
    std::optional<RecordChange> Apply(std::int64_t id, const RecordPatch& patch);
    // As Apply, in the same step as checking the token's hash; nothing when there is no record or
    // the hash differs.
    std::optional<RecordChange> ApplyWithToken(std::int64_t id, const Digest& tokenHash,
                                               const RecordPatch& patch);
    std::int64_t NextSeq() { return nextSeq_++; }
    std::size_t Size() const;

  private:
    // Highest level first, then the earlier sequence, then the lower id.
    using Key = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
    using Ranking = __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>, __gnu_pbds::rb_tree_tag,
                                     __gnu_pbds::tree_order_statistics_node_update>;
    static Key KeyOf(const StoredRecord& r) { return {-r.record.histroyLevel, r.reachedSeq, r.record.id}; }

    RecordChange ApplyLocked(StoredRecord& s, const RecordPatch& patch);

    // One plain lock: half the busy requests write, so a reader-writer lock would share little
    // and costs more per use.
    mutable ShortMutex mutex_;
    std::unordered_map<std::int64_t, StoredRecord> records_;
    Ranking ranking_;
    std::atomic<std::int64_t> nextSeq_{1};
    std::uint64_t changes_ = 0;
};

}  // namespace server
