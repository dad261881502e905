#pragma once

// Where the service keeps records and the ranking: one process's memory in front of SQLite, or
// PostgreSQL and Redis shared by many processes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/storage.h"

namespace server {

// A record as the leaderboard shows it: name, highest level, head image and rank.
struct PublicRow {
    std::string braveId;
    std::int64_t histroyLevel = 0;
    std::int64_t imgIndex = 0;
    std::int64_t rownum = 0;
};

enum class Outcome {
    Ok,
    BadToken,  // no such record, or the token is not its own: answered alike
    Refused,   // the body was refused; said only to the token's holder
    TooFast,   // the highest level rose faster than play allows
    Failed,    // not written
};

struct UpdateRequest {
    std::int64_t id = 0;
    Digest tokenHash{};
    RecordPatch patch;
    // Set when the body was refused: checked against the token before it is told.
    std::string refusal;
};

struct UpdateResult {
    Outcome outcome = Outcome::Failed;
    std::string refusal;
    // TooFast: the levels from and to, and the budget there was.
    std::int64_t from = 0, to = 0, budget = 0;
};

// Writes are answered (once, from the store's writer) only after they are committed; reads may be
// called from any thread.
class RecordStore {
  public:
    virtual ~RecordStore() = default;

    // Nothing when the record could not be written.
    virtual void Insert(StoredRecord record, std::function<void(std::optional<std::int64_t>)> done) = 0;
    virtual void Update(UpdateRequest request, std::function<void(UpdateResult)> done) = 0;

    virtual std::optional<PublicRow> Ranked(std::int64_t id) = 0;
    // The best `limit` rows into `out` (reusing its strings).
    virtual void Top(int limit, std::vector<PublicRow>& out) = 0;
    // The records of that name as the leaderboard shows them, best first, at most `limit` (names
    // are not unique).
    virtual std::vector<PublicRow> RankedByName(const std::string& name, int limit) = 0;
    // The whole record, for the holder of its token.
    virtual std::optional<PlayerRecord> Own(std::int64_t id, const Digest& tokenHash) = 0;

    // Returns once every write handed over so far is answered.
    virtual void Flush() = 0;

    // A read answered through a callback: the top list, one record's row and rank, or the whole
    // record for its token's holder. A store whose reads go over the network says so, and answers
    // them from a thread of its own.
    struct Read {
        bool top = false;
        int limit = 0;
        std::int64_t id = 0;
        std::optional<Digest> tokenHash;  // set: the whole record
    };
    struct ReadResult {
        bool ok = false;  // false: the store could not be read
        std::vector<PublicRow> rows;
        std::optional<PlayerRecord> own;
    };
    virtual bool ReadsLater() const { return false; }

    // Why the store cannot serve now (its database or Redis does not answer), or nothing.
    virtual std::string Unready() { return {}; }
    virtual void ReadLater(Read read, std::function<void(ReadResult)> done);
};

// Milliseconds since 1970 on the wall clock.
std::int64_t NowMs();

}  // namespace server
