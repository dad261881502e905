#include "server/record_cache.h"

#include <mutex>

namespace server {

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
    std::shared_lock lock(mutex_);
    auto it = records_.find(id);
    if (it == records_.end()) return std::nullopt;
    return it->second.record;
}

std::optional<std::pair<PlayerRecord, std::int64_t>> RecordCache::GetWithRank(std::int64_t id) const {
    std::shared_lock lock(mutex_);
    auto it = records_.find(id);
    if (it == records_.end()) return std::nullopt;
    auto rank = static_cast<std::int64_t>(ranking_.order_of_key(KeyOf(it->second))) + 1;
    return std::make_pair(it->second.record, rank);
}

std::vector<PlayerRecord> RecordCache::Top(int limit) const {
    std::shared_lock lock(mutex_);
    std::vector<PlayerRecord> out;
    for (auto it = ranking_.begin(); it != ranking_.end() && static_cast<int>(out.size()) < limit; ++it)
        out.push_back(records_.at(std::get<2>(*it)).record);
    return out;
}

std::optional<Digest> RecordCache::TokenHash(std::int64_t id) const {
    std::shared_lock lock(mutex_);
    auto it = records_.find(id);
    if (it == records_.end()) return std::nullopt;
    return it->second.tokenHash;
}

std::optional<StoredRecord> RecordCache::Stored(std::int64_t id) const {
    std::shared_lock lock(mutex_);
    auto it = records_.find(id);
    if (it == records_.end()) return std::nullopt;
    return it->second;
}

void RecordCache::Add(const StoredRecord& record) {
    std::unique_lock lock(mutex_);
    auto [it, inserted] = records_.emplace(record.record.id, record);
    if (!inserted) {
        ranking_.erase(KeyOf(it->second));
        it->second = record;
    }
    ranking_.insert(KeyOf(record));
}

std::optional<StoredRecord> RecordCache::Apply(std::int64_t id, const RecordPatch& p) {
    std::unique_lock lock(mutex_);
    auto it = records_.find(id);
    if (it == records_.end()) return std::nullopt;
    StoredRecord& s = it->second;
    ranking_.erase(KeyOf(s));
    PlayerRecord& r = s.record;
    if (p.braveId) r.braveId = *p.braveId;
    if (p.resourceANum) r.resourceANum = *p.resourceANum;
    if (p.resourceBNum) r.resourceBNum = *p.resourceBNum;
    if (p.damage) r.damage = *p.damage;
    if (p.grade) r.grade = *p.grade;
    if (p.histroyLevelTime) r.histroyLevelTime = *p.histroyLevelTime;
    if (p.imgIndex) r.imgIndex = *p.imgIndex;
    if (p.histroyLevel && *p.histroyLevel != r.histroyLevel) {
        r.histroyLevel = *p.histroyLevel;
        s.reachedSeq = nextSeq_++;
    }
    ranking_.insert(KeyOf(s));
    return s;
}

std::size_t RecordCache::Size() const {
    std::shared_lock lock(mutex_);
    return records_.size();
}

}  // namespace server
