/*
 * Makes and reads restore codes, and stores saves and code rows in SQLite or PostgreSQL. From one
 * code, Check and Key derive two separate digests: the first is stored to recognise the code, the
 * second seals the record's token and is needed again to unseal it. Both stores follow the same
 * plan: the constructor connects and creates the tables, and Put inserts, prunes and reads back
 * the newest save in one transaction. Newest and the pruning must sort alike, by save time, then
 * upload time, then insertion order, or Put could drop the very save Newest should return.
 */
#include "server/cloud_saves.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/random.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "server/game_service.h"

namespace server {

namespace restore {

namespace {

// Exactly 32 symbols, so five random bits pick one. I, L and O are absent, which lets Parse read
// them as digits without ambiguity.
constexpr const char* kSymbols = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";  // Crockford's base32
constexpr std::size_t kSecretSymbols = 12;
// Changing this changes every digest Stretch gives, so codes already stored would no longer match.
constexpr int kRounds = 20000;

// Hashes the purpose, id and secret together, then hashes the result with that seed again kRounds
// times. The purpose makes the check and the key differ for the same code, and the id makes equal
// secrets of two records give different digests. Mixing the seed into each round keeps chains
// apart even if they meet at one digest.
Digest Stretch(const std::string& purpose, const Code& code) {
    std::string seed = purpose + ":" + std::to_string(code.id) + ":" + code.secret;
    Digest d = Sha256(seed);
    std::string buf;
    for (int i = 0; i < kRounds; ++i) {
        buf.assign(reinterpret_cast<const char*>(d.data()), d.size());
        buf += seed;
        d = Sha256(buf);
    }
    return d;
}

// Gives -1 for a character that is no hex digit; Seal relies on the sign to refuse it.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Code NewCode(std::int64_t id) {
    Code c;
    c.id = id;
    std::uint8_t bytes[kSecretSymbols];
    std::size_t got = 0;
    // getrandom may deliver fewer bytes than asked, so the loop goes on until the array is full. A
    // failure throws, so no code is ever built from unset bytes.
    while (got < sizeof bytes) {
        auto n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) throw std::runtime_error("no secure random source");
        got += static_cast<std::size_t>(n);
    }
    // 256 is a multiple of 32, so the low five bits favour no symbol. Byte 171 gives 171 & 31 =
    // 11, the symbol B.
    for (auto b : bytes) c.secret.push_back(kSymbols[b & 31]);
    return c;
}

std::string Format(const Code& code) {
    std::string out = std::to_string(code.id);
    for (std::size_t i = 0; i < code.secret.size(); ++i) {
        // Puts a dash before symbols 0, 4 and 8. The first one is needed by Parse: without it, id
        // 42 and a secret starting with 7 would read as id 427.
        if (i % 4 == 0) out.push_back('-');
        out.push_back(code.secret[i]);
    }
    return out;
}

std::optional<Code> Parse(const std::string& text) {
    Code c;
    std::string digits;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ')) ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') digits.push_back(text[i++]);
    // At most 18 digits, so stoll cannot go out of range.
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    c.id = std::stoll(digits);
    for (; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == '-' || ch == ' ') continue;
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        if (ch == 'O') ch = '0';
        if (ch == 'I' || ch == 'L') ch = '1';
        // strchr also finds the string's terminating zero, so a zero character in the text needs a
        // test of its own.
        if (!std::strchr(kSymbols, ch) || ch == '\0') return std::nullopt;
        c.secret.push_back(ch);
    }
    // The loop takes any number of symbols; a code that is too short or too long is refused here.
    if (c.secret.size() != kSecretSymbols) return std::nullopt;
    return c;
}

Digest Check(const Code& code) {
    return Stretch("check", code);
}

// Differs from Check only in the purpose word, so the stored check does not give away the key to
// the token stored beside it.
Digest Key(const Code& code) {
    return Stretch("seal", code);
}

// XORs each token byte with the key byte at the same place; doing it again with the same key
// undoes it. Digits "a7" under key byte 0x0f are stored as 0xa8, and Unseal turns 0xa8 ^ 0x0f back
// into "a7".
std::optional<Digest> Seal(const std::string& token, const Digest& key) {
    if (token.size() != 64) return std::nullopt;
    Digest out{};
    for (std::size_t i = 0; i < 32; ++i) {
        int hi = HexValue(token[2 * i]), lo = HexValue(token[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(((hi << 4) | lo) ^ key[i]);
    }
    return out;
}

// Writes lower-case digits whatever case was sealed. That matters to callers that hash the text,
// since the hash depends on case.
std::string Unseal(const Digest& sealed, const Digest& key) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < 32; ++i) {
        auto b = static_cast<std::uint8_t>(sealed[i] ^ key[i]);
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

}  // namespace restore

namespace {

// Holds one connection opened without SQLite's own lock on it (NOMUTEX), so it depends on
// SaveStore's rule of one thread at a time.
class SqliteSaves final : public SaveStore {
  public:
    explicit SqliteSaves(const std::string& path) : path_(path) {
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // The message belongs to the handle, so it is copied before the close. The handle is
            // null only when SQLite could not allocate it, and closing null does nothing.
            std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("cannot open database " + path + " for cloud saves: " + why);
        }
        // Waits up to five seconds for a lock held by another connection to the file, instead of
        // failing at once.
        sqlite3_busy_timeout(db_, 5000);
        Exec("PRAGMA journal_mode=WAL");
        // With WAL, NORMAL does not sync at every commit: a power cut may lose the latest commits
        // but does not corrupt the file.
        Exec("PRAGMA synchronous=NORMAL");
        // No key is declared, so the table has SQLite's implicit rowid, which breaks ties between
        // saves with equal times.
        Exec(
            "CREATE TABLE IF NOT EXISTS cloud_saves (record_id INTEGER NOT NULL, saved_at INTEGER NOT NULL,"
            " uploaded_ms INTEGER NOT NULL, save TEXT NOT NULL)");
        Exec("CREATE INDEX IF NOT EXISTS cloud_saves_record ON cloud_saves (record_id, saved_at)");
        Exec(
            "CREATE TABLE IF NOT EXISTS restore_codes (record_id INTEGER PRIMARY KEY, check_hash BLOB NOT "
            "NULL,"
            " sealed_token BLOB NOT NULL)");
    }
    ~SqliteSaves() override { sqlite3_close(db_); }

    bool Put(std::int64_t id, const CloudSave& save, std::int64_t uploadedMs, int keep) override {
        // Takes the write lock at the start, so any wait for another writer happens before work is
        // done. It stands outside the try because a failed BEGIN leaves nothing to roll back.
        Exec("BEGIN IMMEDIATE");
        try {
            Run("INSERT INTO cloud_saves (record_id, saved_at, uploaded_ms, save) VALUES (?1, ?2, ?3, ?4)",
                {id, save.savedAt, uploadedMs}, &save.text);
            // With a keep of 3 and save times 10, 20, 30 and 40, the row of 10 goes. A late upload
            // older than all the kept ones is itself deleted here, and Put then returns false.
            Run("DELETE FROM cloud_saves WHERE record_id = ?1 AND rowid NOT IN (SELECT rowid FROM cloud_saves"
                " WHERE record_id = ?1 ORDER BY saved_at DESC, uploaded_ms DESC, rowid DESC LIMIT ?2)",
                {id, keep});
            auto newest = Newest(id);
            Exec("COMMIT");
            // Compares contents, not row ids, so sending the newest save a second time still
            // counts as newest.
            return newest && newest->savedAt == save.savedAt && newest->text == save.text;
        } catch (...) {
            // Bypasses Exec, which would throw if the rollback failed and so hide the first error.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    std::optional<CloudSave> Newest(std::int64_t id) override {
        Stmt s(*this,
               "SELECT save, saved_at FROM cloud_saves WHERE record_id = ?1"
               " ORDER BY saved_at DESC, uploaded_ms DESC, rowid DESC LIMIT 1");
        sqlite3_bind_int64(s.s, 1, id);
        if (s.Step() != SQLITE_ROW) return std::nullopt;
        CloudSave c;
        // Copies the text, because SQLite's buffer is gone once the statement is finalized on
        // return.
        c.text.assign(reinterpret_cast<const char*>(sqlite3_column_text(s.s, 0)),
                      static_cast<std::size_t>(sqlite3_column_bytes(s.s, 0)));
        c.savedAt = sqlite3_column_int64(s.s, 1);
        return c;
    }

    int Versions(std::int64_t id) override {
        Stmt s(*this, "SELECT COUNT(*) FROM cloud_saves WHERE record_id = ?1");
        sqlite3_bind_int64(s.s, 1, id);
        // COUNT gives a row even for a record without saves, so only errors matter here, and Step
        // throws on those.
        s.Step();
        return sqlite3_column_int(s.s, 0);
    }

    void SetRestore(std::int64_t id, const RestoreRow& row) override {
        // One statement replaces both columns, so a check never stands beside a token sealed under
        // another code.
        Stmt s(*this,
               "INSERT INTO restore_codes (record_id, check_hash, sealed_token) VALUES (?1, ?2, ?3)"
               " ON CONFLICT (record_id) DO UPDATE SET check_hash = ?2, sealed_token = ?3");
        sqlite3_bind_int64(s.s, 1, id);
        sqlite3_bind_blob(s.s, 2, row.check.data(), 32, SQLITE_TRANSIENT);
        sqlite3_bind_blob(s.s, 3, row.sealed.data(), 32, SQLITE_TRANSIENT);
        if (s.Step() != SQLITE_DONE) Fail();
    }

    std::optional<RestoreRow> Restore(std::int64_t id) override {
        Stmt s(*this, "SELECT check_hash, sealed_token FROM restore_codes WHERE record_id = ?1");
        sqlite3_bind_int64(s.s, 1, id);
        if (s.Step() != SQLITE_ROW) return std::nullopt;
        RestoreRow r;
        // Both sizes are tested before the fixed 32-byte copies; a row of another size is treated
        // as no code.
        if (sqlite3_column_bytes(s.s, 0) != 32 || sqlite3_column_bytes(s.s, 1) != 32) return std::nullopt;
        std::memcpy(r.check.data(), sqlite3_column_blob(s.s, 0), 32);
        std::memcpy(r.sealed.data(), sqlite3_column_blob(s.s, 1), 32);
        return r;
    }

  private:
    // Finalizes its statement on every way out of a scope, exceptions included. If preparing
    // fails, the pointer stays null and there is nothing to finalize.
    struct Stmt {
        Stmt(SqliteSaves& o, const char* sql) : owner(o) {
            if (sqlite3_prepare_v2(o.db_, sql, -1, &s, nullptr) != SQLITE_OK) o.Fail();
        }
        ~Stmt() { sqlite3_finalize(s); }
        int Step() {
            int rc = sqlite3_step(s);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) owner.Fail();
            return rc;
        }
        SqliteSaves& owner;
        sqlite3_stmt* s = nullptr;
    };
    // sqlite3_errmsg describes the connection's latest call, so this has to run before any other
    // call on db_.
    [[noreturn]] void Fail() { throw std::runtime_error("database " + path_ + ": " + sqlite3_errmsg(db_)); }
    void Exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
    }
    // Binds the integers to ?1 onwards and the text to the next number, so SQL passed here must
    // number its text parameter last.
    void Run(const char* sql, const std::vector<std::int64_t>& ints, const std::string* text = nullptr) {
        Stmt s(*this, sql);
        int i = 1;
        for (auto v : ints) sqlite3_bind_int64(s.s, i++, v);
        if (text) sqlite3_bind_text(s.s, i, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
        if (s.Step() != SQLITE_DONE) Fail();
    }

    std::string path_;
    sqlite3* db_ = nullptr;
};

class PostgresSaves final : public SaveStore {
  public:
    explicit PostgresSaves(const std::string& conninfo) : conninfo_(conninfo) {
        Connect();
        // Lets one server at a time create the tables: in PostgreSQL, two simultaneous CREATE
        // TABLE IF NOT EXISTS can still collide. The unlock below must use the same number.
        Exec("SELECT pg_advisory_lock(4051)");
        // Several statements in one string work with PQexec, but not with the PQexecParams that
        // Query uses. Here seq does the work of SQLite's rowid.
        Exec(
            "CREATE TABLE IF NOT EXISTS cloud_saves (record_id BIGINT NOT NULL, saved_at BIGINT NOT NULL,"
            " uploaded_ms BIGINT NOT NULL, seq BIGSERIAL, save TEXT NOT NULL);"
            "CREATE INDEX IF NOT EXISTS cloud_saves_record ON cloud_saves (record_id, saved_at);"
            "CREATE TABLE IF NOT EXISTS restore_codes (record_id BIGINT PRIMARY KEY, check_hash BYTEA NOT "
            "NULL,"
            " sealed_token BYTEA NOT NULL)");
        Exec("SELECT pg_advisory_unlock(4051)");
    }
    ~PostgresSaves() override { PQfinish(db_); }

    bool Put(std::int64_t id, const CloudSave& save, std::int64_t uploadedMs, int keep) override {
        auto ids = std::to_string(id);
        Query("BEGIN", {});
        try {
            Query("INSERT INTO cloud_saves (record_id, saved_at, uploaded_ms, save) VALUES ($1, $2, $3, $4)",
                  {ids, std::to_string(save.savedAt), std::to_string(uploadedMs), save.text});
            Query(
                "DELETE FROM cloud_saves WHERE record_id = $1 AND seq NOT IN (SELECT seq FROM cloud_saves"
                " WHERE record_id = $1 ORDER BY saved_at DESC, uploaded_ms DESC, seq DESC LIMIT $2)",
                {ids, std::to_string(keep)});
            auto newest = Newest(id);
            Query("COMMIT", {});
            return newest && newest->savedAt == save.savedAt && newest->text == save.text;
        } catch (...) {
            // Sent directly, with its result dropped, so that a failed rollback cannot replace the
            // error being rethrown.
            PQclear(PQexec(db_, "ROLLBACK"));
            throw;
        }
    }

    std::optional<CloudSave> Newest(std::int64_t id) override {
        auto r = Query(
            "SELECT save, saved_at FROM cloud_saves WHERE record_id = $1"
            " ORDER BY saved_at DESC, uploaded_ms DESC, seq DESC LIMIT 1",
            {std::to_string(id)});
        if (PQntuples(r.get()) != 1) return std::nullopt;
        return CloudSave{PQgetvalue(r.get(), 0, 0), std::stoll(PQgetvalue(r.get(), 0, 1))};
    }

    int Versions(std::int64_t id) override {
        auto r = Query("SELECT COUNT(*) FROM cloud_saves WHERE record_id = $1", {std::to_string(id)});
        return std::stoi(PQgetvalue(r.get(), 0, 0));
    }

    void SetRestore(std::int64_t id, const RestoreRow& row) override {
        // Query sends its parameters as text, so the digests travel as hex and decode turns them
        // into bytes; Restore does the reverse with encode.
        Query(
            "INSERT INTO restore_codes (record_id, check_hash, sealed_token) VALUES ($1, decode($2, 'hex'),"
            " decode($3, 'hex')) ON CONFLICT (record_id) DO UPDATE SET check_hash = EXCLUDED.check_hash,"
            " sealed_token = EXCLUDED.sealed_token",
            {std::to_string(id), ToHex(row.check), ToHex(row.sealed)});
    }

    std::optional<RestoreRow> Restore(std::int64_t id) override {
        auto r = Query(
            "SELECT encode(check_hash, 'hex'), encode(sealed_token, 'hex') FROM restore_codes"
            " WHERE record_id = $1",
            {std::to_string(id)});
        if (PQntuples(r.get()) != 1) return std::nullopt;
        RestoreRow row;
        auto fill = [](const char* hex, Digest& d) {
            // The length test comes first, so the loop stays inside the string. Each pair of
            // digits makes one byte: "a7" gives 167.
            if (std::strlen(hex) != 64) return false;
            for (std::size_t i = 0; i < 32; ++i)
                d[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
            return true;
        };
        if (!fill(PQgetvalue(r.get(), 0, 0), row.check) || !fill(PQgetvalue(r.get(), 0, 1), row.sealed))
            return std::nullopt;
        return row;
    }

  private:
    using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;
    void Connect() {
        db_ = PQconnectdb(conninfo_.c_str());
        if (!db_ || PQstatus(db_) != CONNECTION_OK) {
            std::string why = db_ ? PQerrorMessage(db_) : "out of memory";
            PQfinish(db_);
            // Null tells Query to connect afresh next time, and keeps the destructor from freeing
            // the connection twice.
            db_ = nullptr;
            throw std::runtime_error("cannot reach PostgreSQL for cloud saves: " + why);
        }
    }
    void Exec(const char* sql) {
        Result r(PQexec(db_, sql), PQclear);
        auto st = PQresultStatus(r.get());
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            throw std::runtime_error(std::string("PostgreSQL: ") + PQerrorMessage(db_));
    }
    Result Query(const char* sql, const std::vector<std::string>& params) {
        // Looks at the connection only before sending. A statement during which it breaks still
        // throws and is not retried; the next call reconnects.
        if (!db_ || PQstatus(db_) == CONNECTION_BAD) {
            if (db_)
                PQreset(db_);
            else
                Connect();
        }
        std::vector<const char*> values;
        // These pointers lead into `params`, which must stay unchanged until PQexecParams returns.
        for (auto& p : params) values.push_back(p.c_str());
        Result r(PQexecParams(db_, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                              nullptr, 0),
                 PQclear);
        // A null result reads as a fatal error, so running out of memory throws here as well.
        auto st = PQresultStatus(r.get());
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            throw std::runtime_error(std::string("PostgreSQL: ") + PQerrorMessage(db_));
        return r;
    }

    std::string conninfo_;
    PGconn* db_ = nullptr;
};

}  // namespace

std::unique_ptr<SaveStore> OpenSqliteSaves(const std::string& path) {
    return std::make_unique<SqliteSaves>(path);
}

std::unique_ptr<SaveStore> OpenPostgresSaves(const std::string& conninfo) {
    return std::make_unique<PostgresSaves>(conninfo);
}

}  // namespace server
