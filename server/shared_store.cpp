/*
 * Keeps player records in PostgreSQL, which decides what is true, and a ranking in Redis that can
 * be rebuilt from it. Inserts and updates go to the writer, which stores a group of them in one
 * transaction in Commit; Finish then updates the ranking and answers the callers on another
 * worker, while the next group commits. Reads use a second PostgreSQL connection under readMutex_,
 * the reader's own Redis connection or one lent from a pool. A keeper thread rebuilds the ranking
 * when its built mark is gone. Shutdown follows that flow: writer, finisher, reader, then the
 * keeper.
 */
#include "server/shared_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <unordered_map>

#include "server/checks.h"
#include "server/metrics.h"

namespace server {

bool IsPostgresUrl(const std::string& db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

namespace {

// Owns one PGresult and clears it. It can be moved but not copied, since two owners would clear
// the same result; move assignment swaps, so the old result is cleared with the other object.
struct Result {
    explicit Result(PGresult* r = nullptr) : r(r) {}
    ~Result() {
        if (r) PQclear(r);
    }
    Result(Result&& o) noexcept : r(o.r) { o.r = nullptr; }
    Result& operator=(Result&& o) noexcept {
        std::swap(r, o.r);
        return *this;
    }
    ExecStatusType Status() const { return r ? PQresultStatus(r) : PGRES_FATAL_ERROR; }
    bool Ok() const { return Status() == PGRES_COMMAND_OK || Status() == PGRES_TUPLES_OK; }
    int Rows() const { return r ? PQntuples(r) : 0; }
    std::string Text(int row, int col) const { return PQgetvalue(r, row, col); }
    // An SQL null reads as an empty text, on which stoll throws, so this suits only columns that
    // can't be null.
    std::int64_t Int(int row, int col) const { return std::stoll(PQgetvalue(r, row, col)); }
    PGresult* r;
};

// Must be called before the connection is reset or closed, which replaces or frees the message.
// PQconnectdb gives a null connection only when it has no memory for one.
std::string Why(PGconn* db) {
    std::string m = db ? PQerrorMessage(db) : "out of memory";
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
    return m;
}

PGconn* Connect(const std::string& conninfo) {
    PGconn* db = PQconnectdb(conninfo.c_str());
    if (!db || PQstatus(db) != CONNECTION_OK) {
        std::string why = Why(db);
        PQfinish(db);
        throw std::runtime_error("cannot reach PostgreSQL: " + why);
    }
    return db;
}

void Exec(PGconn* db, const char* sql) {
    Result r(PQexec(db, sql));
    if (!r.Ok()) throw std::runtime_error(std::string("PostgreSQL: ") + Why(db));
}

// The parameter types are left to the server, which is why the statements cast the numbers, as in
// $1::bigint: they are sent as text.
void Prepare(PGconn* db, const char* name, const char* sql) {
    Result r(PQprepare(db, name, sql, 0, nullptr));
    if (!r.Ok()) throw std::runtime_error(std::string("PostgreSQL: cannot prepare ") + name + ": " + Why(db));
}

// Parameters as text; null where unset.
struct Params {
    std::vector<std::string> text;
    std::vector<bool> isNull;
    void Add(const std::string& v) {
        text.push_back(v);
        isNull.push_back(false);
    }
    void Add(std::int64_t v) { Add(std::to_string(v)); }
    template <typename T>
    void Add(const std::optional<T>& v) {
        if (v)
            Add(*v);
        else {
            text.emplace_back();
            isNull.push_back(true);
        }
    }
    // The pointers lead into this object's strings, so it must stay alive and unchanged until the
    // statement has been sent.
    std::vector<const char*> Values() const {
        std::vector<const char*> out;
        for (std::size_t i = 0; i < text.size(); ++i) out.push_back(isNull[i] ? nullptr : text[i].c_str());
        return out;
    }
};

// A PostgreSQL array literal, element by element; null where unset.
class ArrayText {
  public:
    // Each text is quoted, so commas, braces and the word NULL inside it stay data; a quote or
    // backslash gets a backslash before it. The text a"b goes in as "a\"b".
    void Add(const std::string& v) {
        Next();
        text_.push_back('"');
        for (char c : v) {
            if (c == '"' || c == '\\') text_.push_back('\\');
            text_.push_back(c);
        }
        text_.push_back('"');
    }
    void Add(std::int64_t v) {
        Next();
        text_ += std::to_string(v);
    }
    template <typename T>
    void Add(const std::optional<T>& v) {
        if (v) {
            Add(*v);
        } else {
            Next();
            text_ += "NULL";
        }
    }
    std::string Done() { return text_ + "}"; }

  private:
    void Next() {
        if (text_.size() > 1) text_.push_back(',');
    }
    std::string text_ = "{";
};

// Two lowercase digits a byte, high half first: a byte of 171 gives ab. The SQL turns the text
// back into bytes with decode.
std::string Hex(const Digest& d) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (auto b : d) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

const char* const kSchema = R"(
CREATE SEQUENCE IF NOT EXISTS players_reached_seq;
CREATE TABLE IF NOT EXISTS players (
  id BIGSERIAL PRIMARY KEY,
  brave_id TEXT NOT NULL,
  resource_a_num TEXT NOT NULL,
  resource_b_num TEXT NOT NULL,
  damage TEXT NOT NULL,
  grade BIGINT NOT NULL,
  histroy_level BIGINT NOT NULL,
  histroy_level_time TEXT NOT NULL,
  img_index BIGINT NOT NULL,
  token_hash BYTEA NOT NULL,
  reached_seq BIGINT NOT NULL DEFAULT nextval('players_reached_seq'),
  updated_ms BIGINT NOT NULL,
  rise_from_ms BIGINT NOT NULL DEFAULT 0,
  version BIGINT NOT NULL DEFAULT 1);
CREATE INDEX IF NOT EXISTS players_brave_id ON players (brave_id);
)";

// Tables from before the level-rise budget: a record starts with what the bound of those days
// gave its next update (the allowance and a level a second since its last change).
std::string BudgetMigration() {
    // A new database gets the column from the schema, so this finds it and changes nothing. The
    // check also makes the UPDATE run only once: a second run would give each record its starting
    // budget again.
    return "DO $$ BEGIN"
           " IF NOT EXISTS (SELECT 1 FROM information_schema.columns"
           "   WHERE table_schema = current_schema() AND table_name = 'players' AND column_name = "
           "'rise_from_ms') THEN"
           "  ALTER TABLE players ADD COLUMN rise_from_ms BIGINT NOT NULL DEFAULT 0;"
           "  UPDATE players SET rise_from_ms = updated_ms - " +
           std::to_string(kLevelRiseAllowance * kMillisPerLevel) +
           " WHERE updated_ms > 0;"
           " END IF;"
           " END $$";
}

// Each statement is prepared on every connection that runs it.
void PrepareWriter(PGconn* db) {
    // Commit reads the returned columns by their place and adds the parameters by theirs, so both
    // orders must match the code there. reached_seq and version come from the table's defaults.
    Prepare(db, "insert",
            "INSERT INTO players (brave_id, resource_a_num, resource_b_num, damage, grade, histroy_level,"
            " histroy_level_time, img_index, token_hash, updated_ms, rise_from_ms)"
            " VALUES ($1, $2, $3, $4, $5::bigint, $6::bigint, $7, $8::bigint, decode($9, 'hex'), $10::bigint,"
            " $11::bigint)"
            " RETURNING id, reached_seq, version");
    // Updates of many records at once: one array per field, element i of each for one record, no
    // record twice; the rows changed come back. Unset fields stay; a changed level takes a new
    // place in the ranking and spends from the level-rise budget ($12 its cap, $13 the
    // milliseconds a level takes to fill, both in ms); the token and the budget are part of the
    // condition, so a refused update changes nothing. Every expression reads the row as it was.
    // Takes a group's rows in id order before it changes them: the update's join may visit rows
    // in any order (its plan changes with the table), and two processes taking the same rows in
    // different orders would wait for each other in a circle.
    Prepare(db, "lock_many", "SELECT id FROM players WHERE id = ANY($1::bigint[]) ORDER BY id FOR UPDATE");
    // An example with a cap of 100000 ms and 1000 ms a level: at time 500000 a record whose
    // rise_from_ms is 450000 has 50000 ms to spend, or 50 levels. A rise of 20 passes and sets
    // rise_from_ms to 500000 - 50000 + 20000 = 470000, which leaves 30 levels. After a long pause,
    // with rise_from_ms at 0, LEAST holds the budget at 100000 ms, so a rise of 101 is refused. An
    // equal or lower level costs nothing.
    Prepare(db, "update_many",
            "UPDATE players p SET"
            " brave_id = COALESCE(u.brave_id, p.brave_id),"
            " resource_a_num = COALESCE(u.resource_a_num, p.resource_a_num),"
            " resource_b_num = COALESCE(u.resource_b_num, p.resource_b_num),"
            " damage = COALESCE(u.damage, p.damage),"
            " grade = COALESCE(u.grade, p.grade),"
            " reached_seq = CASE WHEN u.level IS NOT NULL AND u.level <> p.histroy_level"
            "   THEN nextval('players_reached_seq') ELSE p.reached_seq END,"
            " histroy_level = COALESCE(u.level, p.histroy_level),"
            " histroy_level_time = COALESCE(u.level_time, p.histroy_level_time),"
            " img_index = COALESCE(u.img_index, p.img_index),"
            " updated_ms = $11::bigint,"
            " rise_from_ms = CASE WHEN u.level IS NOT NULL AND u.level > p.histroy_level"
            "   THEN $11::bigint - LEAST($12::bigint, GREATEST($11::bigint - p.rise_from_ms, 0))"
            "     + (u.level - p.histroy_level) * $13::bigint"
            "   ELSE p.rise_from_ms END,"
            " version = p.version + 1"
            " FROM unnest($1::bigint[], $2::text[], $3::text[], $4::text[], $5::text[], $6::text[],"
            "   $7::bigint[], $8::bigint[], $9::text[], $10::bigint[])"
            "   AS u(id, token, brave_id, resource_a_num, resource_b_num, damage, grade, level, level_time, img_index)"
            " WHERE p.id = u.id AND p.token_hash = decode(u.token, 'hex')"
            " AND (u.level IS NULL OR u.level <= p.histroy_level"
            "   OR (u.level - p.histroy_level) * $13::bigint"
            "     <= LEAST($12::bigint, GREATEST($11::bigint - p.rise_from_ms, 0)))"
            " RETURNING p.id, p.brave_id, p.histroy_level, p.img_index, p.reached_seq, p.version");
    // Tells, for an update that changed nothing, whether the token was wrong; the other two
    // columns let Commit judge the level rise.
    Prepare(db, "check",
            "SELECT token_hash = decode($2, 'hex'), histroy_level, rise_from_ms FROM players WHERE id = "
            "$1::bigint");
}

void PrepareReader(PGconn* db) {
    Prepare(db, "by_name", "SELECT id FROM players WHERE brave_id = $1 LIMIT $2::bigint");
    Prepare(db, "own",
            "SELECT id, brave_id, resource_a_num, resource_b_num, damage, grade, histroy_level,"
            " histroy_level_time, img_index FROM players WHERE id = $1::bigint AND token_hash = decode($2, 'hex')");
}

// Sends the statements of a group in one go and reads their results in order; `on` gets each.
// False when the connection failed.
bool RunPipeline(PGconn* db, const std::vector<std::pair<const char*, Params>>& statements,
                 const std::function<void(std::size_t, Result&)>& on) {
    if (PQenterPipelineMode(db) != 1) return false;
    for (auto& [name, params] : statements) {
        auto values = params.Values();
        // A statement without a name carries its SQL as its only text and has no parameters; BEGIN
        // and COMMIT are sent that way.
        int ok = name ? PQsendQueryPrepared(db, name, static_cast<int>(values.size()), values.data(), nullptr,
                                            nullptr, 0)
                      : PQsendQueryParams(db, params.text[0].c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        if (!ok) {
            PQexitPipelineMode(db);
            return false;
        }
    }
    // The sync ends the pipeline. When a statement fails, the server skips those after it up to
    // here, so a later COMMIT gives PGRES_PIPELINE_ABORTED and not success.
    if (PQpipelineSync(db) != 1) return false;
    for (std::size_t i = 0; i < statements.size(); ++i) {
        // Results come in the order the statements were sent and must be read to the end, with the
        // sync's own result last: libpq refuses to leave pipeline mode while some are waiting.
        Result r(PQgetResult(db));
        if (!r.r) return false;
        on(i, r);
        // Each statement's results end with a null.
        while (PGresult* extra = PQgetResult(db)) PQclear(extra);
    }
    Result sync(PQgetResult(db));
    bool synced = sync.Status() == PGRES_PIPELINE_SYNC;
    PQexitPipelineMode(db);
    return synced;
}

Params Plain(const char* sql) {
    Params p;
    p.Add(std::string(sql));
    return p;
}

}  // namespace

namespace {
std::uint64_t Micros(std::chrono::steady_clock::duration d) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}
}  // namespace

void SharedStore::Counters::Count(std::size_t writes, bool committed, std::chrono::steady_clock::duration commit) {
    (committed ? groups_ : failedGroups_).fetch_add(1, std::memory_order_relaxed);
    writes_.fetch_add(writes, std::memory_order_relaxed);
    if (writes > largestGroup_.load(std::memory_order_relaxed))
        largestGroup_.store(writes, std::memory_order_relaxed);
    commitMicros_.fetch_add(Micros(commit), std::memory_order_relaxed);
}

void SharedStore::Counters::CountRanking(std::chrono::steady_clock::duration ranking) {
    rankings_.fetch_add(1, std::memory_order_relaxed);
    rankingMicros_.fetch_add(Micros(ranking), std::memory_order_relaxed);
}

WriterStats SharedStore::Counters::Read() const {
    WriterStats s;
    s.groups = groups_.load(std::memory_order_relaxed);
    s.failedGroups = failedGroups_.load(std::memory_order_relaxed);
    s.writes = writes_.load(std::memory_order_relaxed);
    s.largestGroup = largestGroup_.load(std::memory_order_relaxed);
    s.commitMicros = commitMicros_.load(std::memory_order_relaxed);
    s.rankings = rankings_.load(std::memory_order_relaxed);
    s.rankingMicros = rankingMicros_.load(std::memory_order_relaxed);
    return s;
}

// Gives the connection back however the borrower left, by return or by exception. A lease that was
// moved from holds nothing and adds nothing.
SharedStore::Lease::~Lease() {
    if (!redis) return;
    std::lock_guard lock(store.poolMutex_);
    store.pool_.push_back(std::move(redis));
}

// Takes the connection given back last, or makes a new one outside the lock, so others aren't held
// up meanwhile. The pool thus grows to at most as many connections as were lent at once.
SharedStore::Lease SharedStore::Borrow() {
    {
        std::lock_guard lock(poolMutex_);
        if (!pool_.empty()) {
            auto r = std::move(pool_.back());
            pool_.pop_back();
            return Lease{*this, std::move(r)};
        }
    }
    return Lease{*this, std::make_unique<Redis>(redisAddress_)};
}

SharedStore::SharedStore(const std::string& conninfo, RedisAddress redis)
    : conninfo_(conninfo), redisAddress_(redis), finisherRedis_(redis), readerRedis_(redis) {
    writerDb_ = Connect(conninfo_);
    try {
        // Two processes starting together must not both create the table.
        Exec(writerDb_, "SELECT pg_advisory_lock(4050)");
        // The advisory lock belongs to the session, so if a step here throws, closing the
        // connection releases it. A process that waited for it finds the table made, and its own
        // IF NOT EXISTS statements do nothing.
        Exec(writerDb_, kSchema);
        Exec(writerDb_, BudgetMigration().c_str());
        Exec(writerDb_, "SELECT pg_advisory_unlock(4050)");
        // After the schema, since preparing a statement needs the tables and columns it names.
        PrepareWriter(writerDb_);
        readDb_ = Connect(conninfo_);
        PrepareReader(readDb_);
        finisherRedis_.Command({"PING"});
    } catch (...) {
        // The destructor doesn't run when the constructor throws, so the connections are closed
        // here.
        PQfinish(writerDb_);
        PQfinish(readDb_);
        throw;
    }
    // The answer is ignored: if another process is rebuilding or Redis fails, the keeper tries
    // again.
    EnsureRanking();
    keeper_ = std::thread([this] { KeeperLoop(); });
    reader_ = std::make_unique<GroupWriter<ReadJob>>([this](std::vector<ReadJob>& g) { Answer(g); });
    // The finisher comes before the writer, since Commit hands its group to it.
    finisher_ = std::make_unique<GroupWriter<Finished>>([this](std::vector<Finished>& g) { Finish(g); });
    writer_ = std::make_unique<GroupWriter<Job>>([this](std::vector<Job>& g) { Commit(g); }, ObserveCommit);
}

SharedStore::~SharedStore() {
    // The writer ends first, because a group it is still committing goes on to the finisher.
    writer_.reset();
    finisher_.reset();
    reader_.reset();
    auto s = stats_.Read();
    if (s.groups > 0)
        std::fprintf(stderr,
                     "quillast-server: wrote %llu requests in %llu groups (largest %llu), %.2f ms in PostgreSQL and "
                     "%.2f ms in Redis a turn of the ranking (%llu turns)\n",
                     static_cast<unsigned long long>(s.writes), static_cast<unsigned long long>(s.groups),
                     static_cast<unsigned long long>(s.largestGroup), s.commitMicros / 1e3 / s.groups,
                     s.rankings ? s.rankingMicros / 1e3 / s.rankings : 0.0,
                     static_cast<unsigned long long>(s.rankings));
    {
        std::lock_guard lock(keeperMutex_);
        stop_ = true;
    }
    keeperWake_.notify_all();
    // The keeper reads through readDb_, so it has to end before that connection closes.
    keeper_.join();
    PQfinish(writerDb_);
    PQfinish(readDb_);
}

void SharedStore::Insert(StoredRecord record, std::function<void(std::optional<std::int64_t>)> done) {
    writer_->Submit(Job{true, std::move(record), std::move(done), {}, {}});
}

void SharedStore::Update(UpdateRequest request, std::function<void(UpdateResult)> done) {
    writer_->Submit(Job{false, {}, {}, std::move(request), std::move(done)});
}

std::optional<PublicRow> SharedStore::Ranked(std::int64_t id) {
    auto redis = Borrow();
    auto row = ranking::Ranked(*redis, id);
    if (!row) return std::nullopt;
    return PublicRow{row->braveId, row->histroyLevel, row->imgIndex, row->rownum};
}

void SharedStore::Top(int limit, std::vector<PublicRow>& out) {
    auto redis = Borrow();
    auto rows = ranking::Top(*redis, limit);
    out.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        out[i] = PublicRow{std::move(rows[i].braveId), rows[i].histroyLevel, rows[i].imgIndex, rows[i].rownum};
}

void SharedStore::ReadLater(Read read, std::function<void(ReadResult)> done) {
    reader_->Submit(ReadJob{read, std::move(done)});
}

void SharedStore::Answer(std::vector<ReadJob>& group) {
    std::vector<std::vector<std::string>> commands;
    std::vector<std::size_t> commandOf(group.size());
    // Reads that came together and ask the same get one answer: the busiest, the top list, is
    // asked once a group rather than once a player.
    std::unordered_map<std::int64_t, std::size_t> topOf, rankedOf;
    for (std::size_t i = 0; i < group.size(); ++i) {
        auto& j = group[i];
        if (j.read.tokenHash) continue;  // from PostgreSQL
        // Two maps, since a limit and an id may be the same number. try_emplace stores the next
        // command's place only for a new key: top 50, rank of 7, top 50 gives two commands, and
        // commandOf reads 0, 1, 0.
        auto [at, added] = (j.read.top ? topOf : rankedOf).try_emplace(j.read.top ? j.read.limit : j.read.id,
                                                                       commands.size());
        commandOf[i] = at->second;
        if (added)
            commands.push_back(j.read.top ? ranking::TopCommand(j.read.limit) : ranking::RankedCommand(j.read.id));
    }
    std::vector<RedisReply> replies;
    try {
        if (!commands.empty()) replies = readerRedis_.Pipeline(commands);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillast-server: cannot read the ranking: %s\n", e.what());
    }
    // Each reply is turned into rows once, by the first read that needs it, and copied for the
    // others.
    std::vector<std::optional<std::vector<PublicRow>>> parsed(replies.size());
    for (std::size_t i = 0; i < group.size(); ++i) {
        ReadResult r;
        if (group[i].read.tokenHash) {
            try {
                r.own = Own(group[i].read.id, *group[i].read.tokenHash);
                r.ok = true;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "quillast-server: cannot read a record: %s\n", e.what());
            }
        } else if (commandOf[i] < replies.size()) {
            auto& rows = parsed[commandOf[i]];
            if (!rows) {
                const auto& reply = replies[commandOf[i]];
                rows.emplace();
                auto toPublic = [](ranking::Row& row) {
                    return PublicRow{std::move(row.braveId), row.histroyLevel, row.imgIndex, row.rownum};
                };
                if (group[i].read.top) {
                    for (auto& row : ranking::TopRows(reply)) rows->push_back(toPublic(row));
                } else if (auto row = ranking::RankedRow(reply)) {
                    rows->push_back(toPublic(*row));
                }
            }
            // A player missing from the ranking is still an answer: ok with no rows. When the
            // pipeline threw, replies is empty and this branch isn't reached.
            r.ok = true;
            r.rows = *rows;
        }
        group[i].done(std::move(r));
    }
}

std::vector<PublicRow> SharedStore::RankedByName(const std::string& name, int limit) {
    std::vector<std::int64_t> ids;
    {
        std::lock_guard lock(readMutex_);
        Params p;
        p.Add(name);
        // More than asked for, since the best of them are kept: a name is rarely shared widely.
        p.Add(static_cast<std::int64_t>(std::max(1, limit) * 10));
        auto values = p.Values();
        Result r(PQexecPrepared(readDb_, "by_name", 2, values.data(), nullptr, nullptr, 0));
        if (!r.Ok()) {
            Metrics().postgresErrors.Add();
            throw std::runtime_error("PostgreSQL: " + Why(readDb_));
        }
        for (int i = 0; i < r.Rows(); ++i) ids.push_back(r.Int(i, 0));
    }
    // The block above ends before Redis is asked, so readMutex_ isn't held during that round trip.
    std::vector<PublicRow> out;
    if (ids.empty()) return out;
    std::vector<std::vector<std::string>> commands;
    for (auto id : ids) commands.push_back(ranking::RankedCommand(id));
    auto redis = Borrow();
    for (auto& reply : (*redis).Pipeline(commands))
        if (auto row = ranking::RankedRow(reply))
            out.push_back(PublicRow{std::move(row->braveId), row->histroyLevel, row->imgIndex, row->rownum});
    // The ids came from PostgreSQL in no set order, so the best are found by sorting on rank
    // before the cut. With limit 3, up to 30 ids are looked up and the 3 best ranks kept; ids
    // without a ranking entry have dropped out by now.
    std::sort(out.begin(), out.end(),
              [](const PublicRow& a, const PublicRow& b) { return a.rownum < b.rownum; });
    if (out.size() > static_cast<std::size_t>(std::max(0, limit)))
        out.resize(static_cast<std::size_t>(std::max(0, limit)));
    return out;
}

// An unknown id and a wrong token both give nullopt; a failure in PostgreSQL throws, so the caller
// can tell it from those two.
std::optional<PlayerRecord> SharedStore::Own(std::int64_t id, const Digest& tokenHash) {
    std::lock_guard lock(readMutex_);
    Params p;
    p.Add(id);
    p.Add(Hex(tokenHash));
    auto values = p.Values();
    Result r(PQexecPrepared(readDb_, "own", 2, values.data(), nullptr, nullptr, 0));
    if (!r.Ok()) {
        std::string why = Why(readDb_);
        Metrics().postgresErrors.Add();
        if (PQstatus(readDb_) == CONNECTION_BAD) {
            Metrics().postgresReconnects.Add();
            // Prepared statements belong to the session, so a new session needs them again. This
            // read still fails; a later one can use the new session.
            PQreset(readDb_);
            PrepareReader(readDb_);
        }
        throw std::runtime_error("PostgreSQL: " + why);
    }
    if (r.Rows() != 1) return std::nullopt;
    PlayerRecord rec;
    rec.id = r.Int(0, 0);
    rec.braveId = r.Text(0, 1);
    rec.resourceANum = r.Text(0, 2);
    rec.resourceBNum = r.Text(0, 3);
    rec.damage = r.Text(0, 4);
    rec.grade = r.Int(0, 5);
    rec.histroyLevel = r.Int(0, 6);
    rec.histroyLevelTime = r.Text(0, 7);
    rec.imgIndex = r.Int(0, 8);
    return rec;
}

// Gives the reason the store can't serve, or an empty text when it can. Both sides are asked for
// real, with a query and a PING, since the status libpq keeps doesn't show a connection that broke
// while idle.
std::string SharedStore::Unready() {
    {
        std::lock_guard lock(readMutex_);
        Result r(PQexec(readDb_, "SELECT 1"));
        if (!r.Ok()) {
            std::string why = "PostgreSQL: " + Why(readDb_);
            Metrics().postgresErrors.Add();
            if (PQstatus(readDb_) == CONNECTION_BAD) {
                Metrics().postgresReconnects.Add();
                PQreset(readDb_);
                try {
                    PrepareReader(readDb_);
                } catch (const std::exception&) {
                }
            }
            return why;
        }
    }
    try {
        auto redis = Borrow();
        (*redis).Command({"PING"});
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Builds one transaction for the group, runs it in one pipeline and works out each job's result.
// statements and jobsOf go in step, entry s of one belonging to entry s of the other, so whatever
// adds a statement must add its jobs too, even if there are none.
void SharedStore::Commit(std::vector<Job>& group) {
    const auto started = std::chrono::steady_clock::now();
    // One time for the whole group: the SQL spends the budget and the later check judges it by the
    // same clock reading.
    const auto now = NowMs();
    std::vector<std::pair<const char*, Params>> statements;
    statements.emplace_back(nullptr, Plain("BEGIN"));
    // The jobs of each statement (none: BEGIN and COMMIT); refused bodies have none.
    std::vector<std::vector<std::size_t>> jobsOf(1);
    // The updates go as one statement for many records; a record updated twice in the group is
    // in a second one (and so on), after the first, so its changes apply in the order they came.
    std::vector<std::vector<std::size_t>> rounds;
    std::unordered_map<std::int64_t, std::size_t> timesSeen;
    for (std::size_t i = 0; i < group.size(); ++i) {
        auto& job = group[i];
        if (job.insert) {
            const auto& r = job.record.record;
            Params p;
            p.Add(r.braveId);
            p.Add(r.resourceANum);
            p.Add(r.resourceBNum);
            p.Add(r.damage);
            p.Add(r.grade);
            p.Add(r.histroyLevel);
            p.Add(r.histroyLevelTime);
            p.Add(r.imgIndex);
            p.Add(Hex(job.record.tokenHash));
            p.Add(now);
            p.Add(NewLevelBudget(r.histroyLevel, now));
            jobsOf.push_back({i});
            statements.emplace_back("insert", std::move(p));
            continue;
        }
        // Not sent as an update; it is looked at with the unmatched ones below, since the refusal
        // is told only to a caller with the right token.
        if (!job.update.refusal.empty()) continue;
        // The count so far is the round. Updates of records 9, 4 and 9 put jobs 0 and 1 in round 0
        // and job 2 in round 1. The same record twice in one statement wouldn't do, as PostgreSQL
        // changes a row only once per UPDATE. round is at most rounds.size(), since earlier
        // updates of the same record made the rounds before it.
        auto round = timesSeen[job.update.id]++;
        if (round == rounds.size()) rounds.emplace_back();
        rounds[round].push_back(i);
    }
    // A record in a later round is in round 0 as well, so its row is already locked by then and
    // the later locks can't break the id order.
    for (auto& round : rounds) {
        // Rows are locked by id first, so two processes' groups never wait for each other in a
        // circle (a deadlock would fail both groups); the arrays go in the same order.
        std::sort(round.begin(), round.end(),
                  [&](std::size_t a, std::size_t b) { return group[a].update.id < group[b].update.id; });
        ArrayText lockIds;
        for (auto i : round) lockIds.Add(group[i].update.id);
        Params lock;
        lock.Add(lockIds.Done());
        jobsOf.emplace_back();  // its rows are not results
        statements.emplace_back("lock_many", std::move(lock));
        // One array per field, with a null for a field the patch leaves alone. Element i of each
        // has to belong to the same update, so each update adds to all ten.
        ArrayText fields[10];
        for (auto i : round) {
            const auto& u = group[i].update;
            fields[0].Add(u.id);
            fields[1].Add(Hex(u.tokenHash));
            fields[2].Add(u.patch.braveId);
            fields[3].Add(u.patch.resourceANum);
            fields[4].Add(u.patch.resourceBNum);
            fields[5].Add(u.patch.damage);
            fields[6].Add(u.patch.grade);
            fields[7].Add(u.patch.histroyLevel);
            fields[8].Add(u.patch.histroyLevelTime);
            fields[9].Add(u.patch.imgIndex);
        }
        Params p;
        // These are $1 to $10 of update_many, in the order of its unnest; $11 to $13 follow.
        for (auto& f : fields) p.Add(f.Done());
        p.Add(now);
        p.Add(kLevelBudgetCap * kMillisPerLevel);
        p.Add(kMillisPerLevel);
        jobsOf.push_back(std::move(round));
        statements.emplace_back("update_many", std::move(p));
    }
    statements.emplace_back(nullptr, Plain("COMMIT"));
    jobsOf.emplace_back();

    std::vector<UpdateResult> results(group.size());
    std::vector<std::optional<std::int64_t>> ids(group.size());
    std::vector<RankEntry> ranked;
    std::vector<std::size_t> unmatched;  // updates that changed no row, and refused bodies
    bool committed = false;
    std::unordered_map<std::int64_t, std::size_t> jobOfId;
    bool ran = RunPipeline(writerDb_, statements, [&](std::size_t s, Result& r) {
        // Only the answer to COMMIT proves that the group was stored; rows returned by the
        // statements before it don't.
        if (s + 1 == statements.size()) {
            committed = r.Status() == PGRES_COMMAND_OK;
            return;
        }
        if (jobsOf[s].empty() || !r.Ok()) return;
        if (group[jobsOf[s][0]].insert) {
            auto i = jobsOf[s][0];
            if (r.Rows() != 1) return;
            RankEntry e;
            e.id = r.Int(0, 0);
            e.reachedSeq = r.Int(0, 1);
            e.version = r.Int(0, 2);
            const auto& rec = group[i].record.record;
            e.braveId = rec.braveId;
            e.histroyLevel = rec.histroyLevel;
            e.imgIndex = rec.imgIndex;
            ids[i] = e.id;
            ranked.push_back(std::move(e));
            return;
        }
        // Filled anew for each round, as the same record may belong to another job in the next
        // one.
        jobOfId.clear();
        for (auto i : jobsOf[s]) jobOfId[group[i].update.id] = i;
        // The rows come back in any order and without those that didn't match, so each is led to
        // its job by id.
        for (int row = 0; row < r.Rows(); ++row) {
            RankEntry e{r.Int(row, 0), r.Text(row, 1), r.Int(row, 2), r.Int(row, 3), r.Int(row, 4), r.Int(row, 5)};
            auto it = jobOfId.find(e.id);
            if (it == jobOfId.end()) continue;
            results[it->second].outcome = Outcome::Ok;
            ranked.push_back(std::move(e));
        }
    });
    const auto sent = std::chrono::steady_clock::now();
    if (!ran || !committed) {
        std::fprintf(stderr, "quillast-server: cannot write %zu requests: %s\n", group.size(), Why(writerDb_).c_str());
        Metrics().commitFailures.Add();
        Metrics().postgresErrors.Add();
        if (PQstatus(writerDb_) == CONNECTION_BAD) {
            Metrics().postgresReconnects.Add();
            PQreset(writerDb_);
            try {
                PrepareWriter(writerDb_);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "quillast-server: %s\n", e.what());
            }
        }
        // Nothing is confirmed as stored, so each caller is told it failed and the ranking isn't
        // touched.
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (group[i].insert) {
                group[i].inserted(std::nullopt);
            } else {
                // A refused body changes nothing, but whether its token is right is not known now.
                results[i].outcome = Outcome::Failed;
                group[i].updated(std::move(results[i]));
            }
        }
        stats_.Count(group.size(), false, sent - started);
        return;
    }
    stats_.Count(group.size(), true, sent - started);
    // Why an update changed nothing: the token, or the level bound.
    for (std::size_t i = 0; i < group.size(); ++i)
        if (!group[i].insert && results[i].outcome != Outcome::Ok) unmatched.push_back(i);
    if (!unmatched.empty()) {
        std::vector<std::pair<const char*, Params>> checks;
        for (auto i : unmatched) {
            Params p;
            p.Add(group[i].update.id);
            p.Add(Hex(group[i].update.tokenHash));
            checks.emplace_back("check", std::move(p));
        }
        // A record that isn't there, or a token that doesn't match, keeps this outcome; the check
        // below changes it only once it has found the token right.
        for (auto i : unmatched) results[i].outcome = Outcome::BadToken;
        RunPipeline(writerDb_, checks, [&](std::size_t c, Result& r) {
            auto i = unmatched[c];
            const auto& u = group[i].update;
            if (!r.Ok() || r.Rows() != 1 || r.Text(0, 0) != "t") return;
            if (!u.refusal.empty()) {
                results[i] = {Outcome::Refused, u.refusal};
                return;
            }
            auto level = r.Int(0, 1);
            auto riseFrom = r.Int(0, 2);
            if (u.patch.histroyLevel && !LevelRiseAllowed(level, *u.patch.histroyLevel, riseFrom, now)) {
                results[i] = {Outcome::TooFast, {}, level, *u.patch.histroyLevel, LevelBudget(riseFrom, now)};
            } else {
                // Changed by another process between the statement and this look: say so plainly.
                results[i].outcome = Outcome::Failed;
            }
        });
    }
    // The ranking and the answers on the finisher's thread, so the next group need not wait for
    // Redis before it goes to PostgreSQL.
    finisher_->Submit(Finished{std::move(group), std::move(ranked), std::move(results), std::move(ids)});
}

void SharedStore::Finish(std::vector<Finished>& done) {
    const auto started = std::chrono::steady_clock::now();
    // The ranking follows the commits; it is rebuilt from the records if this fails.
    std::vector<RankEntry> ranked;
    for (auto& d : done) ranked.insert(ranked.end(), d.ranked.begin(), d.ranked.end());
    if (!ranked.empty()) {
        try {
            finisherRedis_.Pipeline(ranking::SetCommands(ranked));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quillast-server: ranking not updated, to be rebuilt: %s\n", e.what());
            try {
                // Without the mark EnsureRanking takes the ranking as not built and makes it again
                // from PostgreSQL; the notice spares the keeper the rest of its wait.
                finisherRedis_.Command({"DEL", ranking::kBuilt});
            } catch (const std::exception&) {
            }
            keeperWake_.notify_all();
        }
    }
    stats_.CountRanking(std::chrono::steady_clock::now() - started);
    // Answered after the ranking was written, so a player told of success can find the new level
    // there. The records are already committed, so a Redis failure doesn't turn a success into an
    // error; the ranking is then behind until it is rebuilt.
    for (auto& d : done)
        for (std::size_t i = 0; i < d.jobs.size(); ++i) {
            if (d.jobs[i].insert)
                d.jobs[i].inserted(d.ids[i]);
            else
                d.jobs[i].updated(std::move(d.results[i]));
        }
}

// True when the ranking is marked as built, by an earlier rebuild or by this one. False when
// another process is at it or something failed; the keeper then comes back.
bool SharedStore::EnsureRanking() {
    try {
        auto redis = Borrow();
        if ((*redis).Command({"EXISTS", ranking::kBuilt}).Integer() == 1) return true;
        // One process rebuilds; the others wait for its mark.
        auto got = (*redis).Command({"SET", ranking::kRebuildLock, "1", "NX", "PX", "120000"});
        // Someone else holds the lock. It runs out after 120000 ms, two minutes, so a process that
        // died while rebuilding doesn't block the others for good.
        if (got.IsNil()) return false;
        // Held for the whole rebuild, as the connection has this query open; Own, RankedByName and
        // Unready wait meanwhile.
        std::lock_guard lock(readMutex_);
        if (PQsendQuery(readDb_, "SELECT id, brave_id, histroy_level, img_index, reached_seq, version FROM players") !=
            1)
            throw std::runtime_error("PostgreSQL: " + Why(readDb_));
        // Rows come one at a time rather than as one result, so the whole table doesn't have to
        // fit in memory. The mode has to be set right after the send, before the first result is
        // read.
        PQsetSingleRowMode(readDb_);
        std::vector<RankEntry> entries;
        std::size_t count = 0;
        while (PGresult* raw = PQgetResult(readDb_)) {
            Result r(raw);
            // In this mode each row is a result of its own; an empty one with PGRES_TUPLES_OK ends
            // them, and it passes by both branches.
            if (r.Status() == PGRES_SINGLE_TUPLE) {
                entries.push_back({r.Int(0, 0), r.Text(0, 1), r.Int(0, 2), r.Int(0, 3), r.Int(0, 4), r.Int(0, 5)});
                ++count;
                // Sent in batches: 10000 records go as 4096, 4096 and, after the loop, 1808.
                if (entries.size() >= 4096) {
                    (*redis).Pipeline(ranking::SetCommands(entries));
                    entries.clear();
                }
            } else if (!r.Ok()) {
                throw std::runtime_error("PostgreSQL: " + Why(readDb_));
            }
        }
        // The mark is set after the last batch, so a rebuild that broke off halfway leaves the
        // ranking unmarked and gets done again.
        if (!entries.empty()) (*redis).Pipeline(ranking::SetCommands(entries));
        (*redis).Command({"SET", ranking::kBuilt, "1"});
        (*redis).Command({"DEL", ranking::kRebuildLock});
        std::fprintf(stderr, "quillast-server: ranking rebuilt from %zu records\n", count);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillast-server: cannot rebuild the ranking: %s\n", e.what());
        return false;
    }
}

// Looks at the mark about every 500 ms, apart from the time a rebuild takes, because it can vanish
// without a notice here: another process may delete it, or Redis may lose its data.
void SharedStore::KeeperLoop() {
    std::unique_lock lock(keeperMutex_);
    while (!stop_) {
        keeperWake_.wait_for(lock, std::chrono::milliseconds(500));
        if (stop_) return;
        // Unlocked while it works, so the destructor can set stop_ during a long rebuild; the loop
        // sees it once the lock is taken again.
        lock.unlock();
        EnsureRanking();
        lock.lock();
    }
}

}  // namespace server
