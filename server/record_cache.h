#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include "server/storage.h"

namespace server {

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
    // Calls visit(record, rownum) for the best `limit` records, without copying them.
    template <typename F>
    void VisitTop(int limit, F&& visit) const {
        std::shared_lock lock(mutex_);
        std::int64_t n = 0;
        for (auto it = ranking_.begin(); it != ranking_.end() && n < limit; ++it)
            visit(records_.at(std::get<2>(*it)).record, ++n);
    }
    std::optional<Digest> TokenHash(std::int64_t id) const;
    std::optional<StoredRecord> Stored(std::int64_t id) const;

    void Add(const StoredRecord& record);
    // Applies the fields; a changed level takes a new sequence. Nothing when there is no record.
    std::optional<StoredRecord> Apply(std::int64_t id, const RecordPatch& patch);
    std::int64_t NextSeq() { return nextSeq_++; }
    std::size_t Size() const;

  private:
    // Highest level first, then the earlier sequence, then the lower id.
    using Key = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
    using Ranking = __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>, __gnu_pbds::rb_tree_tag,
                                     __gnu_pbds::tree_order_statistics_node_update>;
    static Key KeyOf(const StoredRecord& r) { return {-r.record.histroyLevel, r.reachedSeq, r.record.id}; }

    mutable std::shared_mutex mutex_;
    std::unordered_map<std::int64_t, StoredRecord> records_;
    Ranking ranking_;
    std::atomic<std::int64_t> nextSeq_{1};
};

}  // namespace server
