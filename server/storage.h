#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/sha256.h"

namespace server {

struct PlayerRecord {
    std::int64_t id = 0;
    std::string braveId;
    std::string resourceANum = "0";
    std::string resourceBNum = "0";
    std::string damage = "0";
    std::int64_t grade = 0;
    std::int64_t histroyLevel = 0;
    std::string histroyLevelTime = "0";
    std::int64_t imgIndex = 0;
};

// The fields one update carries; the rest stay as they are.
struct RecordPatch {
    std::optional<std::string> braveId, resourceANum, resourceBNum, damage, histroyLevelTime;
    std::optional<std::int64_t> grade, histroyLevel, imgIndex;

    bool Empty() const {
        return !braveId && !resourceANum && !resourceBNum && !damage && !histroyLevelTime && !grade &&
               !histroyLevel && !imgIndex;
    }
    // Writes the fields this update carries into r.
    void ApplyTo(PlayerRecord& r) const {
        if (braveId) r.braveId = *braveId;
        if (resourceANum) r.resourceANum = *resourceANum;
        if (resourceBNum) r.resourceBNum = *resourceBNum;
        if (damage) r.damage = *damage;
        if (grade) r.grade = *grade;
        if (histroyLevel) r.histroyLevel = *histroyLevel;
        if (histroyLevelTime) r.histroyLevelTime = *histroyLevelTime;
        if (imgIndex) r.imgIndex = *imgIndex;
    }
};

// A record as kept: the fields, the token's hash, the ranking sequence (lower reached its level
// earlier), when it was last changed and the time its level-rise budget fills from (milliseconds
// since 1970; 0 when not known, which leaves the budget full).
struct StoredRecord {
    PlayerRecord record;
    Digest tokenHash{};
    std::int64_t reachedSeq = 0;
    std::int64_t updatedMs = 0;
    std::int64_t riseFromMs = 0;
};

// Player records and the ranking. Ranking order: highest level first, then whoever reached that
// level first, then record id. Implementations are safe to call from several threads.
class Storage {
  public:
    virtual ~Storage() = default;

    // Returns the new record's id.
    virtual std::int64_t Insert(const PlayerRecord& record, const Digest& tokenHash) = 0;
    virtual std::optional<PlayerRecord> Get(std::int64_t id) = 0;
    virtual std::optional<Digest> TokenHash(std::int64_t id) = 0;
    // False when there is no such record.
    virtual bool Update(std::int64_t id, const RecordPatch& patch) = 0;
    virtual std::vector<PlayerRecord> Top(int limit) = 0;
    // 1 for the best player; nothing when there is no such record.
    virtual std::optional<std::int64_t> Rank(std::int64_t id) = 0;

    // For a cache in front: every record, a new record with the caller's sequence (returns its
    // id), the whole record written back, and several writes in one transaction.
    virtual std::vector<StoredRecord> LoadAll() = 0;
    virtual std::int64_t InsertStored(const StoredRecord& record) = 0;
    virtual void Save(const StoredRecord& record) = 0;
    virtual void Batch(const std::function<void()>& work) = 0;
};

// How large the write-ahead log of a SQLite file may grow under a steady stream of writes.
inline constexpr std::int64_t kWalLimitBytes = 64 << 20;

// The default storage: one SQLite file (":memory:" for a throwaway one). Throws std::runtime_error
// with the file name when the database cannot be opened or set up.
std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path,
                                           std::int64_t walLimitBytes = kWalLimitBytes);

}  // namespace server
