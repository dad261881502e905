/*
 * Keeps player records in one SQLite table and answers lookups, ranking queries and updates
 * through prepared statements on a single connection. Public methods take one mutex, bind values
 * to a statement that was prepared in the constructor, step it and copy the columns out, and a
 * database error surfaces as std::runtime_error. A counter shared by inserts and updates hands out
 * sequence numbers that settle ties between equal levels. For a database on disk, commits report
 * the size of the write-ahead log to a hook, which wakes a background thread with its own
 * connection or checkpoints on the spot. Shutdown has to stop that thread, then finalize the
 * statements, then close the connection.
 */
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <stdexcept>

#include <sqlite3.h>

#include "server/checks.h"
#include "server/storage.h"

namespace server {

namespace {

// Owns one prepared statement. It must be destroyed before its connection is closed, because
// sqlite3_close refuses while statements are still open.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) {
        // The persistent flag tells SQLite that the statement will be kept for long and reused. On
        // failure stmt_ stays null, so throwing here leaks nothing even though the destructor will
        // not run.
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("cannot prepare statement: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() { return stmt_; }
    // Resets on the way in, so an earlier early return never leaves bindings behind.
    sqlite3_stmt* Fresh() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        return stmt_;
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

// SQLITE_TRANSIENT makes SQLite take its own copy during the call, so the string may change or go
// away before the statement is stepped.
void BindText(sqlite3_stmt* s, int i, const std::string& v) {
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

// A NULL column reads as an empty string. The text is fetched before its length because
// sqlite3_column_text may convert the value, and the byte count must be that of the converted
// form.
std::string ColumnText(sqlite3_stmt* s, int i) {
    const auto* p = sqlite3_column_text(s, i);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(s, i)))
             : std::string();
}

// The order here is a contract with ReadRecord, which reads by position from 0 to 8. LoadAll
// selects its extra columns after these, starting at 9, so a new column here shifts both.
constexpr const char* kColumns =
    "id, brave_id, resource_a_num, resource_b_num, damage, grade, histroy_level, histroy_level_time, "
    "img_index";

PlayerRecord ReadRecord(sqlite3_stmt* s) {
    PlayerRecord r;
    r.id = sqlite3_column_int64(s, 0);
    r.braveId = ColumnText(s, 1);
    r.resourceANum = ColumnText(s, 2);
    r.resourceBNum = ColumnText(s, 3);
    r.damage = ColumnText(s, 4);
    r.grade = sqlite3_column_int64(s, 5);
    r.histroyLevel = sqlite3_column_int64(s, 6);
    r.histroyLevelTime = ColumnText(s, 7);
    r.imgIndex = sqlite3_column_int64(s, 8);
    return r;
}

std::string Sql(const std::string& a, const char* b = "", const char* c = "") {
    return a + b + c;
}

// Not built for sharing the connection freely: db_ and the statements are used under mutex_ once
// construction is over, while the checkpointer works on a separate connection to the same file.
class SqliteStorage final : public Storage {
  public:
    SqliteStorage(const std::string& path, std::int64_t walLimitBytes)
        : path_(path), walLimitBytes_(walLimitBytes) {
        // NOMUTEX turns off SQLite's own locking of the connection, which leaves mutex_ as the
        // only thing that keeps two threads from using it at once.
        int rc = sqlite3_open_v2(path.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            // A failed open usually still yields a handle, which carries the error message and has
            // to be closed; it is null only when memory ran out. The message is copied before the
            // close frees it.
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("cannot open database " + path + ": " + msg);
        }
        sqlite3_busy_timeout(db_, 2000);
        // WAL with NORMAL sync: a committed update survives a crash of the server process.
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=NORMAL");
        // Checkpoints (which wait for the disk) run on a thread of their own, not in a commit that
        // someone waits for.
        if (path != ":memory:") {
            Exec("PRAGMA wal_autocheckpoint=0");
            // A log that was wound back to its start is cut down to the limit at its next commit.
            Exec(("PRAGMA journal_size_limit=" + std::to_string(walLimitBytes_)).c_str());
            Statement pageSize(db_, "PRAGMA page_size");
            // A log frame is one page plus a 24-byte header, so 4096-byte pages give 4120 bytes a
            // frame. AfterCommit needs this to turn a frame count into bytes.
            if (sqlite3_step(pageSize.get()) == SQLITE_ROW)
                frameBytes_ = sqlite3_column_int64(pageSize.get(), 0) + 24;
            sqlite3_wal_hook(db_, &SqliteStorage::AfterCommit, this);
            checkpointer_ = std::thread([this] { CheckpointLoop(); });
        }
        Exec(
            "CREATE TABLE IF NOT EXISTS players ("
            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " brave_id TEXT NOT NULL,"
            " resource_a_num TEXT NOT NULL,"
            " resource_b_num TEXT NOT NULL,"
            " damage TEXT NOT NULL,"
            " grade INTEGER NOT NULL,"
            " histroy_level INTEGER NOT NULL,"
            " histroy_level_time TEXT NOT NULL,"
            " img_index INTEGER NOT NULL,"
            " token_hash BLOB NOT NULL,"
            " reached_seq INTEGER NOT NULL)");
        // The index has the same order as the ORDER BY of top_, so the first rows can be read from
        // it without sorting the table.
        Exec("CREATE INDEX IF NOT EXISTS players_rank ON players (histroy_level DESC, reached_seq, id)");
        // Files from before records kept the time of their last change.
        if (!HasColumn("players", "updated_ms"))
            Exec("ALTER TABLE players ADD COLUMN updated_ms INTEGER NOT NULL DEFAULT 0");
        // Files from before the level-rise budget: a record starts with what the bound of those
        // days gave its next update (the allowance and a level a second since its last change).
        if (!HasColumn("players", "rise_from_ms")) {
            // Adding the column and filling it form one transaction. If the process died between
            // them, the next start would find the column present and skip the fill for good.
            Exec("BEGIN IMMEDIATE");
            Exec("ALTER TABLE players ADD COLUMN rise_from_ms INTEGER NOT NULL DEFAULT 0");
            // Rows whose updated_ms is 0 have no known time of change and keep the default of 0.
            Exec(("UPDATE players SET rise_from_ms = updated_ms - " +
                  std::to_string(kLevelRiseAllowance * kMillisPerLevel) + " WHERE updated_ms > 0")
                     .c_str());
            Exec("COMMIT");
        }

        insert_ = Make(
            "INSERT INTO players (brave_id, resource_a_num, resource_b_num, damage, grade, "
            "histroy_level, histroy_level_time, img_index, token_hash, reached_seq, updated_ms, "
            "rise_from_ms) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
        get_ = Make(Sql("SELECT ", kColumns, " FROM players WHERE id = ?1"));
        token_ = Make("SELECT token_hash FROM players WHERE id = ?1");
        top_ = Make(Sql("SELECT ", kColumns,
                        " FROM players ORDER BY histroy_level DESC, reached_seq ASC, id ASC LIMIT ?1"));
        // The rank is one more than the number of records ahead: a higher level, or the same level
        // with a lower sequence, or both equal with a lower id. With levels 60 (sequence 9), 50
        // (sequence 3) and 50 (sequence 7), the last has two ahead and ranks 3. An unknown id
        // gives no row instead of a rank.
        rank_ = Make(
            "SELECT (SELECT COUNT(*) FROM players o WHERE o.histroy_level > p.histroy_level"
            " OR (o.histroy_level = p.histroy_level AND (o.reached_seq < p.reached_seq"
            " OR (o.reached_seq = p.reached_seq AND o.id < p.id)))) + 1"
            " FROM players p WHERE p.id = ?1");
        // One statement per update: NULL keeps the column; a changed level takes a new sequence.
        update_ = Make(
            "UPDATE players SET"
            " brave_id = COALESCE(?2, brave_id),"
            " resource_a_num = COALESCE(?3, resource_a_num),"
            " resource_b_num = COALESCE(?4, resource_b_num),"
            " damage = COALESCE(?5, damage),"
            " grade = COALESCE(?6, grade),"
            " reached_seq = CASE WHEN ?7 IS NOT NULL AND ?7 <> histroy_level THEN ?10"
            "   ELSE reached_seq END,"
            " histroy_level = COALESCE(?7, histroy_level),"
            " histroy_level_time = COALESCE(?8, histroy_level_time),"
            " img_index = COALESCE(?9, img_index)"
            " WHERE id = ?1");
        all_ = Make(Sql("SELECT ", kColumns,
                        ", token_hash, reached_seq, updated_ms, rise_from_ms FROM players ORDER BY id"));
        // Overwrites the whole record except token_hash, which stays as it was inserted.
        save_ = Make(
            "UPDATE players SET brave_id = ?2, resource_a_num = ?3, resource_b_num = ?4, damage = ?5,"
            " grade = ?6, histroy_level = ?7, histroy_level_time = ?8, img_index = ?9, reached_seq = ?10,"
            " updated_ms = ?11, rise_from_ms = ?12 WHERE id = ?1");
        // IMMEDIATE takes the write lock at the start, so a busy database shows up before any of
        // the batch's work has run.
        begin_ = Make("BEGIN IMMEDIATE");
        commit_ = Make("COMMIT");
        rollback_ = Make("ROLLBACK");
        // Numbering resumes after the highest stored sequence: 41 in the table gives 42 next, and
        // an empty table gives 1.
        Statement maxSeq(db_, "SELECT COALESCE(MAX(reached_seq), 0) FROM players");
        if (sqlite3_step(maxSeq.get()) == SQLITE_ROW) nextSeq_ = sqlite3_column_int64(maxSeq.get(), 0) + 1;
    }

    // An in-memory database has no checkpointer, so there is nothing to join. The statements are
    // reset by hand because members are destroyed only after this body, which would be after
    // sqlite3_close.
    ~SqliteStorage() override {
        if (checkpointer_.joinable()) {
            {
                // Setting the flag under the mutex keeps the wake-up from falling between the
                // loop's check of its condition and its going to sleep.
                std::lock_guard lock(stopMutex_);
                stop_ = true;
            }
            stopWake_.notify_all();
            checkpointer_.join();
        }
        insert_.reset();
        get_.reset();
        token_.reset();
        top_.reset();
        rank_.reset();
        update_.reset();
        all_.reset();
        save_.reset();
        begin_.reset();
        commit_.reset();
        rollback_.reset();
        sqlite3_close(db_);
    }

    // The new record takes the next sequence, which places it behind existing records of the same
    // level. The id in r is ignored; the one SQLite assigned is returned.
    std::int64_t Insert(const PlayerRecord& r, const Digest& tokenHash) override {
        std::lock_guard lock(mutex_);
        StoredRecord stored;
        stored.record = r;
        stored.tokenHash = tokenHash;
        stored.reachedSeq = nextSeq_++;
        return InsertWith(stored);
    }

    std::int64_t InsertStored(const StoredRecord& r) override {
        std::lock_guard lock(mutex_);
        // Keeps the counter above any sequence brought in from outside. With 42 next, a record
        // carrying 50 moves it to 51, while one carrying 10 leaves it alone.
        if (r.reachedSeq >= nextSeq_) nextSeq_ = r.reachedSeq + 1;
        return InsertWith(r);
    }

    std::vector<StoredRecord> LoadAll() override {
        std::lock_guard lock(mutex_);
        auto* s = all_->Fresh();
        std::vector<StoredRecord> out;
        while (Step(s, SQLITE_ROW, SQLITE_DONE) == SQLITE_ROW) {
            StoredRecord r;
            r.record = ReadRecord(s);
            // The hash is copied only when the blob has exactly the digest's size, which keeps
            // memcpy within both buffers.
            if (sqlite3_column_bytes(s, 9) == static_cast<int>(r.tokenHash.size()))
                std::memcpy(r.tokenHash.data(), sqlite3_column_blob(s, 9), r.tokenHash.size());
            r.reachedSeq = sqlite3_column_int64(s, 10);
            r.updatedMs = sqlite3_column_int64(s, 11);
            r.riseFromMs = sqlite3_column_int64(s, 12);
            out.push_back(std::move(r));
        }
        return out;
    }

    // Writes the sequence it is given instead of drawing one, then moves the counter past it if
    // needed. An id without a row changes nothing and raises no error.
    void Save(const StoredRecord& stored) override {
        std::lock_guard lock(mutex_);
        const auto& r = stored.record;
        auto* s = save_->Fresh();
        sqlite3_bind_int64(s, 1, r.id);
        BindText(s, 2, r.braveId);
        BindText(s, 3, r.resourceANum);
        BindText(s, 4, r.resourceBNum);
        BindText(s, 5, r.damage);
        sqlite3_bind_int64(s, 6, r.grade);
        sqlite3_bind_int64(s, 7, r.histroyLevel);
        BindText(s, 8, r.histroyLevelTime);
        sqlite3_bind_int64(s, 9, r.imgIndex);
        sqlite3_bind_int64(s, 10, stored.reachedSeq);
        sqlite3_bind_int64(s, 11, stored.updatedMs);
        sqlite3_bind_int64(s, 12, stored.riseFromMs);
        Step(s, SQLITE_DONE);
        if (stored.reachedSeq >= nextSeq_) nextSeq_ = stored.reachedSeq + 1;
    }

    // Runs work inside one transaction, so its writes are kept or dropped together. The lock is
    // held throughout, and work may call this object's other methods on the same thread because
    // the mutex is recursive. It must not call Batch again, since SQLite does not nest BEGIN.
    // Sequences drawn in a batch that is rolled back are not returned, which leaves gaps but keeps
    // the order.
    void Batch(const std::function<void()>& work) override {
        std::lock_guard lock(mutex_);
        Step(begin_->Fresh(), SQLITE_DONE);
        try {
            work();
            Step(commit_->Fresh(), SQLITE_DONE);
        } catch (...) {
            // A failed commit (a full disk) may leave the transaction open; nothing of it stays.
            if (!sqlite3_get_autocommit(db_)) sqlite3_step(rollback_->Fresh());
            throw;
        }
    }

    std::optional<PlayerRecord> Get(std::int64_t id) override {
        std::lock_guard lock(mutex_);
        auto* s = get_->Fresh();
        sqlite3_bind_int64(s, 1, id);
        if (Step(s, SQLITE_ROW, SQLITE_DONE) != SQLITE_ROW) return std::nullopt;
        return ReadRecord(s);
    }

    // Empty both for an unknown id and for a stored hash of another length.
    std::optional<Digest> TokenHash(std::int64_t id) override {
        std::lock_guard lock(mutex_);
        auto* s = token_->Fresh();
        sqlite3_bind_int64(s, 1, id);
        if (Step(s, SQLITE_ROW, SQLITE_DONE) != SQLITE_ROW) return std::nullopt;
        Digest d{};
        if (sqlite3_column_bytes(s, 0) != static_cast<int>(d.size())) return std::nullopt;
        std::memcpy(d.data(), sqlite3_column_blob(s, 0), d.size());
        return d;
    }

    // Fields missing from the patch stay unbound, which SQLite treats as NULL, so COALESCE keeps
    // the column. The CASE compares with the level before the update, as every right-hand side in
    // an UPDATE sees the old row. A record at level 50 patched to 50 keeps its sequence; patched
    // to 51 it takes the new one and stands behind those already at 51.
    bool Update(std::int64_t id, const RecordPatch& p) override {
        std::lock_guard lock(mutex_);
        auto* s = update_->Fresh();
        sqlite3_bind_int64(s, 1, id);
        if (p.braveId) BindText(s, 2, *p.braveId);
        if (p.resourceANum) BindText(s, 3, *p.resourceANum);
        if (p.resourceBNum) BindText(s, 4, *p.resourceBNum);
        if (p.damage) BindText(s, 5, *p.damage);
        if (p.grade) sqlite3_bind_int64(s, 6, *p.grade);
        if (p.histroyLevel) sqlite3_bind_int64(s, 7, *p.histroyLevel);
        if (p.histroyLevelTime) BindText(s, 8, *p.histroyLevelTime);
        if (p.imgIndex) sqlite3_bind_int64(s, 9, *p.imgIndex);
        // A number is spent on each call, whether or not the level changes. Gaps are harmless
        // because only the order of sequences counts.
        sqlite3_bind_int64(s, 10, nextSeq_++);
        Step(s, SQLITE_DONE);
        // SQLite counts rows that matched the WHERE even when their values stay the same, so false
        // means that the id does not exist.
        return sqlite3_changes(db_) > 0;
    }

    // SQLite reads a negative limit as no limit, so the caller has to bound it.
    std::vector<PlayerRecord> Top(int limit) override {
        std::lock_guard lock(mutex_);
        auto* s = top_->Fresh();
        sqlite3_bind_int(s, 1, limit);
        std::vector<PlayerRecord> out;
        while (Step(s, SQLITE_ROW, SQLITE_DONE) == SQLITE_ROW) out.push_back(ReadRecord(s));
        return out;
    }

    std::optional<std::int64_t> Rank(std::int64_t id) override {
        std::lock_guard lock(mutex_);
        auto* s = rank_->Fresh();
        sqlite3_bind_int64(s, 1, id);
        if (Step(s, SQLITE_ROW, SQLITE_DONE) != SQLITE_ROW) return std::nullopt;
        return sqlite3_column_int64(s, 0);
    }

  private:
    // Called after every commit with the frames the log holds. A quarter of the limit wakes the
    // checkpointer. At the limit the writer checkpoints and empties the log itself: under a steady
    // stream of commits the checkpointer never finds a moment when every frame is copied, and the
    // log only starts again from its beginning after such a moment.
    static int AfterCommit(void* self, sqlite3* db, const char*, int frames) {
        auto& s = *static_cast<SqliteStorage*>(self);
        // Widened before multiplying so that a large log cannot overflow int. With 4120-byte
        // frames and a limit of 41,200,000 bytes, the checkpointer is woken from 2,500 frames and
        // the writer steps in at 10,000.
        const std::int64_t bytes = static_cast<std::int64_t>(frames) * s.frameBytes_;
        if (bytes >= s.walLimitBytes_) {
            // A checkpoint that meets another is refused at once, so this waits for the
            // checkpointer's to end; that one has copied most of the frames already.
            std::lock_guard lock(s.checkpointMutex_);
            // SQLite has released the write lock by the time the hook runs, so checkpointing from
            // here is allowed. If a reader keeps it from finishing, the log stays above the limit
            // and the next commit tries again.
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        } else if (bytes >= s.walLimitBytes_ / 4) {
            {
                std::lock_guard lock(s.stopMutex_);
                s.checkpointDue_ = true;
            }
            s.stopWake_.notify_all();
        }
        // Any other value would be reported as the result of the statement that committed,
        // although the commit already stands.
        return SQLITE_OK;
    }

    // Works on its own connection, so copying pages to the database file does not hold mutex_ and
    // readers and writers carry on. If the file cannot be opened the thread ends, and the log is
    // then checkpointed only by AfterCommit at the limit.
    void CheckpointLoop() {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "quillast-server: cannot open %s for checkpoints\n", path_.c_str());
            sqlite3_close(db);
            return;
        }
        sqlite3_busy_timeout(db, 1000);
        // A connection learns that the file is in WAL mode on its first read; until then a
        // checkpoint through it does nothing at all.
        sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        std::unique_lock lock(stopMutex_);
        while (!stop_) {
            // Wakes on request or after 200 ms, and checkpoints in either case. The flag is
            // cleared before the lock is released, so a request made during the checkpoint is
            // still there for the next pass.
            stopWake_.wait_for(lock, std::chrono::milliseconds(200), [&] { return stop_ || checkpointDue_; });
            checkpointDue_ = false;
            // stopMutex_ is let go before checkpointMutex_ is taken. A commit can then leave its
            // request without waiting for the disk, and the two locks are never held together.
            lock.unlock();
            {
                std::lock_guard checkpointing(checkpointMutex_);
                // PASSIVE copies what it can without waiting for readers or the writer, and leaves
                // the rest for a later pass.
                sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            }
            lock.lock();
        }
        lock.unlock();
        sqlite3_close(db);
    }

    // The caller must hold mutex_, so that no other insert can come between the step and
    // sqlite3_last_insert_rowid. The id column is left out of the statement, and AUTOINCREMENT
    // picks one that was never used before.
    std::int64_t InsertWith(const StoredRecord& stored) {
        const auto& r = stored.record;
        auto* s = insert_->Fresh();
        BindText(s, 1, r.braveId);
        BindText(s, 2, r.resourceANum);
        BindText(s, 3, r.resourceBNum);
        BindText(s, 4, r.damage);
        sqlite3_bind_int64(s, 5, r.grade);
        sqlite3_bind_int64(s, 6, r.histroyLevel);
        BindText(s, 7, r.histroyLevelTime);
        sqlite3_bind_int64(s, 8, r.imgIndex);
        sqlite3_bind_blob(s, 9, stored.tokenHash.data(), static_cast<int>(stored.tokenHash.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 10, stored.reachedSeq);
        sqlite3_bind_int64(s, 11, stored.updatedMs);
        sqlite3_bind_int64(s, 12, stored.riseFromMs);
        Step(s, SQLITE_DONE);
        return sqlite3_last_insert_rowid(db_);
    }

    std::unique_ptr<Statement> Make(const std::string& sql) {
        return std::make_unique<Statement>(db_, sql.c_str());
    }

    void Exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            // The message belongs to SQLite, so it is copied before being freed.
            std::string msg = err ? err : "unknown error";
            sqlite3_free(err);
            throw std::runtime_error("database " + path_ + ": " + msg);
        }
    }

    bool HasColumn(const char* table, const char* column) {
        Statement info(db_, (std::string("PRAGMA table_info(") + table + ")").c_str());
        while (sqlite3_step(info.get()) == SQLITE_ROW)
            if (ColumnText(info.get(), 1) == column) return true;
        return false;
    }

    // Steps once and throws on any result the caller did not name. The default of -1 equals no
    // SQLite result code, so leaving it out allows only want.
    int Step(sqlite3_stmt* s, int want, int alsoOk = -1) {
        int rc = sqlite3_step(s);
        if (rc != want && rc != alsoOk)
            throw std::runtime_error("database " + path_ + ": " + sqlite3_errmsg(db_));
        return rc;
    }

    std::string path_;
    std::int64_t walLimitBytes_;
    // Holds for 4096-byte pages until the constructor has read the real page size.
    std::int64_t frameBytes_ = 4096 + 24;
    sqlite3* db_ = nullptr;
    std::thread checkpointer_;
    std::mutex stopMutex_;
    std::condition_variable stopWake_;
    // This flag and checkpointDue_ are guarded by stopMutex_ and are what stopWake_ signals.
    bool stop_ = false;
    bool checkpointDue_ = false;
    std::mutex checkpointMutex_;  // one checkpoint at a time
    // Recursive because Batch keeps it locked while its callback enters methods that lock it
    // again.
    std::recursive_mutex mutex_;
    std::int64_t nextSeq_ = 1;
    std::unique_ptr<Statement> insert_, get_, token_, top_, rank_, update_, all_, save_, begin_, commit_,
        rollback_;
};

}  // namespace

// Throws std::runtime_error when the database cannot be opened or set up. For ":memory:" the limit
// has no effect, as neither the hook nor the checkpointer is installed.
std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, std::int64_t walLimitBytes) {
    return std::make_unique<SqliteStorage>(path, walLimitBytes);
}

}  // namespace server
