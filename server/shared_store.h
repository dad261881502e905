#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/group_writer.h"
#include "server/record_store.h"
#include "server/redis.h"

typedef struct pg_conn PGconn;

namespace server {

// What a store's writer has done since it started, for metrics: the groups committed (and those
// that failed), the writes in them, the largest, the time they took in PostgreSQL (sent to
// committed); and the turns of the ranking after the commits (one for each few groups that
// waited together) with their time in Redis.
struct WriterStats {
    std::uint64_t groups = 0, failedGroups = 0, writes = 0, largestGroup = 0, commitMicros = 0;
    std::uint64_t rankings = 0, rankingMicros = 0;
};

// Records in PostgreSQL and the ranking in a Redis sorted set, shared by any number of server
// processes, none of which keeps records of its own. A group of writes is one transaction (its
// statements sent together); once it is committed the ranking is updated, then each write is
// answered. Updates check the token in the statement itself. When the ranking is missing from
// Redis (a new or emptied Redis), one process rebuilds it from PostgreSQL.
class SharedStore final : public RecordStore {
  public:
    // Throws std::runtime_error when PostgreSQL or Redis cannot be reached or set up.
    SharedStore(const std::string& conninfo, RedisAddress redis);
    ~SharedStore() override;

    void Insert(StoredRecord record, std::function<void(std::optional<std::int64_t>)> done) override;
    void Update(UpdateRequest request, std::function<void(UpdateResult)> done) override;
    std::optional<PublicRow> Ranked(std::int64_t id) override;
    void Top(int limit, std::vector<PublicRow>& out) override;
    std::optional<PlayerRecord> Own(std::int64_t id, const Digest& tokenHash) override;
    std::vector<PublicRow> RankedByName(const std::string& name, int limit) override;
    void Flush() override {
        writer_->Flush();
        finisher_->Flush();
    }
    // Reads from every network thread are gathered and sent to Redis together.
    bool ReadsLater() const override { return true; }
    std::string Unready() override;
    void ReadLater(Read read, std::function<void(ReadResult)> done) override;

    // Rebuilds the ranking now if it is missing; true when it is there afterwards.
    bool EnsureRanking();

    // From any thread.
    WriterStats Stats() const { return stats_.Read(); }

  private:
    struct Job {
        bool insert = false;
        StoredRecord record;
        std::function<void(std::optional<std::int64_t>)> inserted;
        UpdateRequest update;
        std::function<void(UpdateResult)> updated;
    };
    void Commit(std::vector<Job>& group);
    // A committed group: its ranking entries, then its answers.
    struct Finished {
        std::vector<Job> jobs;
        std::vector<RankEntry> ranked;
        std::vector<UpdateResult> results;
        std::vector<std::optional<std::int64_t>> ids;
    };
    void Finish(std::vector<Finished>& done);
    struct ReadJob {
        Read read;
        std::function<void(ReadResult)> done;
    };
    void Answer(std::vector<ReadJob>& group);
    void KeeperLoop();

    // A Redis connection for the calling thread's turn.
    struct Lease {
        SharedStore& store;
        std::unique_ptr<Redis> redis;
        ~Lease();
        Redis& operator*() { return *redis; }
    };
    Lease Borrow();

    // Written by the writer, read from anywhere.
    class Counters {
      public:
        void Count(std::size_t writes, bool committed, std::chrono::steady_clock::duration commit);
        void CountRanking(std::chrono::steady_clock::duration ranking);
        WriterStats Read() const;

      private:
        std::atomic<std::uint64_t> groups_{0}, failedGroups_{0}, writes_{0}, largestGroup_{0};
        std::atomic<std::uint64_t> commitMicros_{0}, rankings_{0}, rankingMicros_{0};
    };
    Counters stats_;

    std::string conninfo_;
    RedisAddress redisAddress_;
    PGconn* writerDb_ = nullptr;
    Redis finisherRedis_;
    std::mutex readMutex_;
    PGconn* readDb_ = nullptr;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Redis>> pool_;

    std::mutex keeperMutex_;
    std::condition_variable keeperWake_;
    bool stop_ = false;
    std::thread keeper_;
    Redis readerRedis_;
    std::unique_ptr<GroupWriter<ReadJob>> reader_;
    std::unique_ptr<GroupWriter<Finished>> finisher_;
    std::unique_ptr<GroupWriter<Job>> writer_;  // made last, stopped first
};

// True for a --db value that names a PostgreSQL database.
bool IsPostgresUrl(const std::string& db);

}  // namespace server
