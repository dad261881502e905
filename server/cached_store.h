#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "server/group_writer.h"
#include "server/record_cache.h"
#include "server/record_store.h"
#include "server/storage.h"

namespace server {

// The store of one process: every record in memory, read from there, in front of a storage file
// (SQLite) that only the writer touches. A write is in the file before it is in memory or answered,
// so what a reply said is what a restart reads back; a group that cannot be written is answered
// as failed and leaves memory as the file has it.
class CachedStore final : public RecordStore {
  public:
    // Loads every record.
    explicit CachedStore(Storage& storage);

    void Insert(StoredRecord record, std::function<void(std::optional<std::int64_t>)> done) override;
    void Update(UpdateRequest request, std::function<void(UpdateResult)> done) override;
    std::optional<PublicRow> Ranked(std::int64_t id) override;
    void Top(int limit, std::vector<PublicRow>& out) override;
    std::optional<PlayerRecord> Own(std::int64_t id, const Digest& tokenHash) override;
    std::vector<PublicRow> RankedByName(const std::string& name, int limit) override {
        return cache_.RankedByName(name, static_cast<std::size_t>(std::max(0, limit)));
    }
    void Flush() override { writer_.Flush(); }
    std::string Unready() override;

    std::size_t Size() const { return cache_.Size(); }

  private:
    struct Job {
        bool insert = false;
        StoredRecord record;  // insert
        std::function<void(std::optional<std::int64_t>)> inserted;
        UpdateRequest update;
        std::function<void(UpdateResult)> updated;
    };
    void Commit(std::vector<Job>& group);

    Storage& storage_;
    RecordCache cache_;
    GroupWriter<Job> writer_;  // last: its thread stops before the rest goes
};

}  // namespace server
