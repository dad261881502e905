#include "platform/prefs.h"

#include <sqlite3.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/log.h"
#include "platform/notice.h"
#include "platform/utf8.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr int kKindInt = 0;
constexpr int kKindFloat = 1;
constexpr int kKindString = 2;

// The store's table, as this game creates it (and as SQLite keeps its text).
constexpr const char* kTable =
    "prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID";
constexpr const char* kUpsert =
    "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value";
// The key of the write that checks a store can be written; it is undone at once.
constexpr const char* kTrialKey = "store trial write";

// Why a store could not be opened, and whether the file itself is at fault.
struct OpenFailure {
    std::string reason;
    bool fileAtFault = false;
};

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt); }
};

bool IsFileFault(int code) {
    switch (code & 0xff) {
        // The store's own statements are well formed: an error running them on an open file is
        // the file's (a schema format number no SQLite reads, a schema it cannot parse).
        case SQLITE_ERROR:
        case SQLITE_CONSTRAINT:
        case SQLITE_MISMATCH:
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_FORMAT:
        case SQLITE_SCHEMA:
            return true;
        default:
            return false;  // busy, out of memory, disk full: the file may be fine, keep it
    }
}

// Whether SQLite can have a few megabytes: a store in memory takes a large value.
bool MemoryToSpare() {
    sqlite3* probe = nullptr;
    bool ok =
        sqlite3_open(":memory:", &probe) == SQLITE_OK &&
        sqlite3_exec(probe,
                     "CREATE TABLE t(v); INSERT INTO t VALUES(zeroblob(4000000)); SELECT length(v) FROM t",
                     nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(probe);
    return ok;
}

std::string TimestampSuffix() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Floats compare by bits, so 0 and -0 are told apart.
bool SameValue(const PrefValue& a, const PrefValue& b) {
    if (a.index() != b.index()) return false;
    if (const float* fa = std::get_if<float>(&a)) {
        float fb = std::get<float>(b);
        return std::memcmp(fa, &fb, sizeof fb) == 0;
    }
    return a == b;
}

// A stored row's value as the kind it says, or why it cannot be. A value stored as another
// SQLite type that converts exactly (5.0 for an int, 3 for a float) is read as what it is.
bool ReadRow(sqlite3_stmt* row, PrefValue& out, std::string& why) {
    const int kind = sqlite3_column_int(row, 1);
    const int type = sqlite3_column_type(row, 2);
    if (sqlite3_column_type(row, 1) != SQLITE_INTEGER || kind < kKindInt || kind > kKindString) {
        why = "a value of an unknown kind";
        return false;
    }
    if (kind == kKindString) {
        if (type != SQLITE_TEXT) {
            why = "a text value stored as another type";
            return false;
        }
        std::string text(reinterpret_cast<const char*>(sqlite3_column_text(row, 2)),
                         static_cast<std::size_t>(sqlite3_column_bytes(row, 2)));
        if (!IsUtf8(text)) {
            why = "text that is not valid UTF-8";
            return false;
        }
        out = std::move(text);
        return true;
    }
    if (kind == kKindFloat && type == SQLITE_NULL) {
        out = std::numeric_limits<float>::quiet_NaN();  // SQLite keeps a NaN as NULL
        return true;
    }
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) {
        why = kind == kKindInt ? "a whole number stored as another type" : "a number stored as another type";
        return false;
    }
    if (kind == kKindInt) {
        sqlite3_int64 v = sqlite3_column_int64(row, 2);
        if (type == SQLITE_FLOAT) {
            const double d = sqlite3_column_double(row, 2);
            if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()) ||
                d != std::trunc(d)) {
                why = "a whole number out of range";
                return false;
            }
            v = static_cast<sqlite3_int64>(d);
        }
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
            why = "a whole number out of range";
            return false;
        }
        out = static_cast<int>(v);
        return true;
    }
    const double d = sqlite3_column_double(row, 2);
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) {
        why = "a number out of range";
        return false;
    }
    if (type == SQLITE_INTEGER && static_cast<double>(static_cast<float>(d)) != d) {
        why = "a number out of range";
        return false;
    }
    out = static_cast<float>(d);
    return true;
}

// Unique across every store of the process, so a reader of one never mistakes another for it.
std::uint64_t NextRevision() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

}  // namespace

struct Prefs::Impl {
    fs::path file;
    std::uint64_t revision = NextRevision();
    std::optional<fs::path> movedAside;
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* erase = nullptr;
    sqlite3_stmt* eraseAll = nullptr;
    std::map<std::string, PrefValue, std::less<>> values;
    // Open transaction scopes, and the values their keys had before the outermost one began
    // (nullopt: the key was absent), so an abandoned scope can put memory back.
    int scopeDepth = 0;
    bool innerScopeAbandoned = false;
    std::map<std::string, std::optional<PrefValue>, std::less<>> beforeScope;
    Prefs::CommitHook commitHook;
    long commits = 0;
    // Rows found at open that could not be read: key (when text), why, and the key as stored.
    struct BadRow {
        std::string key;
        std::string why;
        sqlite3_value* storedKey = nullptr;
    };
    std::vector<BadRow> badRows;
    std::optional<fs::path> copyOfOriginal;
    std::vector<std::string> setAside;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() { Close(); }

    void ForgetBadRows() {
        for (auto& b : badRows) sqlite3_value_free(b.storedKey);
        badRows.clear();
    }

    void Close() {
        ForgetBadRows();
        sqlite3_finalize(upsert);
        sqlite3_finalize(erase);
        sqlite3_finalize(eraseAll);
        upsert = erase = eraseAll = nullptr;
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }

    // What went wrong, in the player's terms where SQLite's own words mislead: a full disk is
    // "disk I/O error" when it hits the log's index, a read-only directory "unable to open".
    std::string Error() const {
        if (!db) return "cannot allocate the database";
        const int code = sqlite3_errcode(db) & 0xff;
        const int sys = sqlite3_system_errno(db);
        if (code == SQLITE_FULL || sys == ENOSPC || sys == EDQUOT) return "the disk is full";
        if (code == SQLITE_READONLY || sys == EROFS || sys == EACCES || sys == EPERM)
            return "it cannot be written (a read-only file or directory)";
        return sqlite3_errmsg(db);
    }

    std::optional<OpenFailure> Fail(int code) {
        const int sys = db ? sqlite3_system_errno(db) : 0;
        // Not being allowed to write, or no room, is no fault of the file: it is left where it is.
        const bool cannotWrite = sys == EROFS || sys == EACCES || sys == EPERM || sys == ENOSPC || sys == EDQUOT;
        // Some damage (a record claiming a length no file holds) reads as "out of memory"; when
        // memory is there to spare, it is the file's.
        const bool fileOutOfMemory = (code & 0xff) == SQLITE_NOMEM && MemoryToSpare();
        OpenFailure f{fileOutOfMemory ? "it is damaged (reading it ran out of memory)" : Error(),
                      (IsFileFault(code) || fileOutOfMemory) && !cannotWrite};
        Close();
        values.clear();
        return f;
    }

    std::optional<OpenFailure> Exec(const char* sql) {
        int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return Fail(rc);
        return std::nullopt;
    }

    std::optional<OpenFailure> Prepare(const char* sql, sqlite3_stmt** out) {
        int rc = sqlite3_prepare_v2(db, sql, -1, out, nullptr);
        if (rc != SQLITE_OK) return Fail(rc);
        return std::nullopt;
    }

    // Opens the file and reads every key into memory. On failure the handle is closed again.
    std::optional<OpenFailure> TryOpen() {
        int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) return Fail(rc);
        sqlite3_extended_result_codes(db, 0);
        sqlite3_busy_timeout(db, 2000);
        // Read and check everything before changing anything, so a bad file is left as it was.
        {
            Statement check;
            if (auto f = Prepare("PRAGMA quick_check", &check.stmt)) return f;
            rc = sqlite3_step(check.stmt);
            if (rc != SQLITE_ROW) return Fail(rc);
            const unsigned char* verdict = sqlite3_column_text(check.stmt, 0);
            if (!verdict || std::string_view(reinterpret_cast<const char*>(verdict)) != "ok") {
                std::string why = verdict ? reinterpret_cast<const char*>(verdict) : "integrity check failed";
                Close();
                return OpenFailure{why, true};
            }
        }
        bool hasTable = false;
        {
            Statement find;
            if (auto f = Prepare("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'",
                                 &find.stmt))
                return f;
            rc = sqlite3_step(find.stmt);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(rc);
            hasTable = rc == SQLITE_ROW;
        }
        if (hasTable) {
            Statement load;
            if (sqlite3_prepare_v2(db, "SELECT key, kind, value FROM prefs", -1, &load.stmt, nullptr) !=
                SQLITE_OK) {
                // A table of that name but another shape: not a store this game wrote.
                std::string why = Error();
                Close();
                return OpenFailure{why, true};
            }
            while ((rc = sqlite3_step(load.stmt)) == SQLITE_ROW) {
                // A row that cannot be read is set aside, never the whole store: the rest loads.
                std::string why;
                std::string key;
                if (sqlite3_column_type(load.stmt, 0) != SQLITE_TEXT) {
                    why = "a key that is not text";
                } else {
                    key.assign(reinterpret_cast<const char*>(sqlite3_column_text(load.stmt, 0)),
                               static_cast<std::size_t>(sqlite3_column_bytes(load.stmt, 0)));
                    PrefValue v;
                    if (!IsUtf8(key)) {
                        key = ShowBrokenUtf8(key);
                        why = "a key that is not valid UTF-8";
                    } else if (ReadRow(load.stmt, v, why)) {
                        values.emplace(std::move(key), std::move(v));
                        continue;
                    }
                }
                badRows.push_back({std::move(key), std::move(why), sqlite3_value_dup(sqlite3_column_value(load.stmt, 0))});
            }
            if (rc != SQLITE_DONE) return Fail(rc);
            // A table as this game makes it takes the game's writes; any other is tried first.
            // (The trial costs a write lock and its sync: tens of milliseconds on a slow disk.)
            if (!OwnTable())
                if (auto f = TrialWrite()) return f;
        }
        // Before anything is written, a copy of the store as it was, bad rows and all.
        if (!badRows.empty()) {
            fs::path copy = FreeName(".unreadable-rows-");
            Statement into;
            if (auto f = Prepare("VACUUM INTO ?1", &into.stmt)) return f;
            sqlite3_bind_text(into.stmt, 1, copy.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(into.stmt) != SQLITE_DONE) {
                OpenFailure f{"some of its values cannot be read, and no copy of it could be kept at " +
                                  copy.string() + " (" + Error() + ") before setting them aside",
                              false};
                Close();
                values.clear();
                return f;
            }
            copyOfOriginal = copy;
        }
        if (auto f = Exec("PRAGMA journal_mode=WAL")) return f;
        // FULL: the log is synced at every commit, so a set that returned survives a crash.
        if (auto f = Exec("PRAGMA synchronous=FULL")) return f;
        if (auto f = Exec((std::string("CREATE TABLE IF NOT EXISTS ") + kTable).c_str())) return f;
        if (auto f = Prepare(kUpsert, &upsert)) return f;
        if (auto f = Prepare("DELETE FROM prefs WHERE key = ?1", &erase)) return f;
        if (auto f = Prepare("DELETE FROM prefs", &eraseAll)) return f;
        if (!badRows.empty()) {
            // The copy holds them; the store goes on without them, so they are reported once.
            if (auto f = Exec("BEGIN IMMEDIATE")) return f;
            Statement drop;
            if (auto f = Prepare("DELETE FROM prefs WHERE key IS ?1", &drop.stmt)) return f;
            for (const auto& b : badRows) {
                sqlite3_bind_value(drop.stmt, 1, b.storedKey);
                if ((rc = sqlite3_step(drop.stmt)) != SQLITE_DONE) return Fail(rc);
                sqlite3_reset(drop.stmt);
            }
            if (auto f = Exec("COMMIT")) return f;
        }
        return std::nullopt;
    }

    // Whether the table is the one this game creates, with nothing attached (no index, trigger).
    bool OwnTable() {
        Statement schema;
        if (sqlite3_prepare_v2(db, "SELECT type, sql FROM sqlite_schema WHERE tbl_name = 'prefs'", -1,
                               &schema.stmt, nullptr) != SQLITE_OK)
            return false;
        int rows = 0;
        bool same = false;
        while (sqlite3_step(schema.stmt) == SQLITE_ROW) {
            ++rows;
            const auto* type = sqlite3_column_text(schema.stmt, 0);
            const auto* sql = sqlite3_column_text(schema.stmt, 1);
            same = type && sql && std::string_view(reinterpret_cast<const char*>(type)) == "table" &&
                   reinterpret_cast<const char*>(sql) == std::string("CREATE TABLE ") + kTable;
        }
        return rows == 1 && same;
    }

    // A table of the right name and columns can still refuse the game's writes (a constraint of
    // its own, a damaged schema): one write, undone at once, finds it while the file is as it was.
    std::optional<OpenFailure> TrialWrite() {
        if (auto f = Exec("SAVEPOINT trial")) return f;
        Statement put;
        int rc = sqlite3_prepare_v2(db, kUpsert, -1, &put.stmt, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_text(put.stmt, 1, kTrialKey, -1, SQLITE_STATIC);
            sqlite3_bind_int(put.stmt, 2, kKindInt);
            sqlite3_bind_int(put.stmt, 3, 0);
            rc = sqlite3_step(put.stmt);
        }
        // Closing the connection on failure undoes the trial with the rest.
        if (rc != SQLITE_OK && rc != SQLITE_DONE) {
            auto f = Fail(rc);
            if (f->fileAtFault) f->reason = "its table refuses the game's writes: " + f->reason;
            return f;
        }
        sqlite3_reset(put.stmt);
        return Exec("ROLLBACK TO trial; RELEASE trial");
    }

    // <file><infix><timestamp>, with a number added while that name is taken.
    fs::path FreeName(const char* infix) const {
        std::string base = file.string() + infix + TimestampSuffix();
        fs::path target = base;
        for (int n = 2; fs::exists(target) || fs::exists(target.string() + "-wal"); ++n)
            target = base + "-" + std::to_string(n);
        return target;
    }

    // Tells the player what was set aside: on the terminal, in the log and on screen.
    void ReportBadRows() {
        if (badRows.empty()) return;
        std::string keys;
        for (const auto& b : badRows) {
            Log("Preferences store " + file.string() + ": set aside " +
                (b.key.empty() ? std::string("a row") : "\"" + b.key + "\"") + " (" + b.why + ")");
            if (!b.key.empty()) keys += (keys.empty() ? "" : ", ") + b.key;
            setAside.push_back(b.key.empty() ? b.why : b.key);
        }
        PostNotice("Part of the saved game could not be read: " + std::to_string(badRows.size()) +
                   (badRows.size() == 1 ? " value" : " values") + (keys.empty() ? "" : " (" + keys + ")") +
                   " set aside, the rest of the progress kept. The save as it was is kept in " +
                   copyOfOriginal->string() + ".");
        ForgetBadRows();
    }

    // Renames the file (and its log and index) with a timestamp suffix; never replaces a file.
    fs::path MoveAside() {
        fs::path target = FreeName(".corrupt-");
        std::error_code ec;
        fs::rename(file, target, ec);
        if (ec)
            throw PrefsError("preferences store " + file.string() +
                             " is unreadable and could not be moved to " + target.string() + ": " +
                             ec.message());
        for (const char* side : {"-wal", "-shm"}) {
            fs::path from = file.string() + side;
            if (fs::exists(from)) fs::rename(from, target.string() + side, ec);
        }
        return target;
    }

    // Counts a commit and lets the hook stand in for a crash before it.
    void BeforeCommit() {
        ++commits;
        if (commitHook) commitHook(commits);
    }

    void ExecOrThrow(const char* sql, const char* what) {
        int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw PrefsError(std::string("cannot ") + what + " the preferences store " + file.string() +
                             ": " + Error());
    }

    // Runs one prepared write; throws when it cannot be committed.
    void Run(sqlite3_stmt* stmt) {
        if (scopeDepth == 0 && db) {
            try {
                BeforeCommit();
            } catch (...) {
                sqlite3_reset(stmt);
                sqlite3_clear_bindings(stmt);
                throw;
            }
        }
        int rc = sqlite3_step(stmt);
        std::string error = rc == SQLITE_DONE ? std::string() : Error();
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (rc != SQLITE_DONE)
            throw PrefsError("cannot write the preferences store " + file.string() + ": " + error);
    }
};

Prefs::Prefs(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Prefs::Prefs(const fs::path& dataDir, std::string_view fileName) : impl_(std::make_unique<Impl>()) {
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (ec) throw PrefsError("cannot create the data directory " + dataDir.string() + ": " + ec.message());
    impl_->file = dataDir / fs::path(std::string(fileName));
    // A directory or store the game may not write is said so at once, not found "unreadable" and
    // moved aside (which would fail too).
    if (::access(dataDir.c_str(), W_OK) != 0 || (fs::exists(impl_->file) && ::access(impl_->file.c_str(), W_OK) != 0))
        throw PrefsError("cannot write the preferences store " + impl_->file.string() + ": " +
                         (errno == EROFS ? "the data directory is on a read-only disk"
                                         : "the data directory or the store is read-only") +
                         " (" + std::strerror(errno) + ")");
    auto failure = impl_->TryOpen();
    if (!failure) {
        impl_->ReportBadRows();
        return;
    }
    // A busy or full disk is not the file's fault: stop rather than shelve a good store.
    if (!failure->fileAtFault || !fs::exists(impl_->file))
        throw PrefsError("cannot open the preferences store " + impl_->file.string() + ": " +
                         failure->reason);
    fs::path aside = impl_->MoveAside();
    impl_->movedAside = aside;
    if (auto again = impl_->TryOpen())
        throw PrefsError("cannot open the preferences store " + impl_->file.string() + ": " + again->reason);
    // Losing the whole save is told as plainly as losing part of it: terminal, log and screen.
    PostNotice("The saved game in " + impl_->file.string() + " could not be read (" + failure->reason +
               "), so a new game was started. The save as it was is kept in " + aside.string() + ".");
    impl_->ReportBadRows();
}

Prefs Prefs::InMemory() {
    return Prefs(std::make_unique<Impl>());
}

Prefs::Prefs(Prefs&&) noexcept = default;
Prefs& Prefs::operator=(Prefs&&) noexcept = default;
Prefs::~Prefs() = default;

bool Prefs::HasKey(std::string_view key) const {
    return impl_->values.find(key) != impl_->values.end();
}

std::optional<PrefKind> Prefs::KindOf(std::string_view key) const {
    auto it = impl_->values.find(key);
    if (it == impl_->values.end()) return std::nullopt;
    return static_cast<PrefKind>(it->second.index());
}

int Prefs::GetInt(std::string_view key, int defaultValue) const {
    auto it = impl_->values.find(key);
    if (it == impl_->values.end()) return defaultValue;
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : defaultValue;
}

float Prefs::GetFloat(std::string_view key, float defaultValue) const {
    auto it = impl_->values.find(key);
    if (it == impl_->values.end()) return defaultValue;
    const float* v = std::get_if<float>(&it->second);
    return v ? *v : defaultValue;
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) const {
    auto it = impl_->values.find(key);
    if (it == impl_->values.end()) return std::string(defaultValue);
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string(defaultValue);
}

void Prefs::SetInt(std::string_view key, int value) {
    PrefValue v(value);
    Write(key, &v);
}
void Prefs::SetFloat(std::string_view key, float value) {
    PrefValue v(value);
    Write(key, &v);
}
void Prefs::SetString(std::string_view key, std::string_view value) {
    PrefValue v{std::string(value)};
    Write(key, &v);
}
void Prefs::DeleteKey(std::string_view key) {
    Write(key, nullptr);
}

// One set or delete (null). Inside a scope the old value is remembered once per key.
void Prefs::Write(std::string_view key, PrefValue* value) {
    const std::string* text = value ? std::get_if<std::string>(value) : nullptr;
    if (!IsUtf8(key) || (text && !IsUtf8(*text)))
        throw PrefsError("cannot write \"" + ShowBrokenUtf8(key) + "\" to the preferences store " +
                         impl_->file.string() + ": the " + (IsUtf8(key) ? "text" : "key") +
                         " is not valid UTF-8");
    auto it = impl_->values.find(key);
    bool present = it != impl_->values.end();
    // Already stored as is: nothing to commit.
    if (!value && !present) return;
    if (value && present && SameValue(it->second, *value)) return;
    if (impl_->scopeDepth > 0 && impl_->beforeScope.find(key) == impl_->beforeScope.end())
        impl_->beforeScope.emplace(std::string(key),
                                   present ? std::optional<PrefValue>(it->second) : std::nullopt);
    if (!value) {
        if (sqlite3_stmt* s = impl_->erase) {
            sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            impl_->Run(s);
        }
        impl_->revision = NextRevision();
        impl_->values.erase(it);
        return;
    }
    if (sqlite3_stmt* s = impl_->upsert) {
        sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        std::visit(
            [s](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, int>) {
                    sqlite3_bind_int(s, 2, kKindInt);
                    sqlite3_bind_int(s, 3, v);
                } else if constexpr (std::is_same_v<T, float>) {
                    sqlite3_bind_int(s, 2, kKindFloat);
                    sqlite3_bind_double(s, 3, static_cast<double>(v));
                } else {
                    sqlite3_bind_int(s, 2, kKindString);
                    sqlite3_bind_text(s, 3, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
                }
            },
            *value);
        impl_->Run(s);
    }
    impl_->revision = NextRevision();
    if (present)
        it->second = std::move(*value);
    else
        impl_->values.emplace(std::string(key), std::move(*value));
}

void Prefs::DeleteAll() {
    if (impl_->scopeDepth > 0)
        for (auto& [k, v] : impl_->values)
            if (impl_->beforeScope.find(k) == impl_->beforeScope.end()) impl_->beforeScope.emplace(k, v);
    if (impl_->eraseAll) impl_->Run(impl_->eraseAll);
    impl_->revision = NextRevision();
    impl_->values.clear();
}

void Prefs::BeginScope() {
    if (impl_->scopeDepth == 0 && impl_->db) impl_->ExecOrThrow("BEGIN IMMEDIATE", "begin a write to");
    ++impl_->scopeDepth;
}

void Prefs::CommitScope() {
    if (impl_->scopeDepth > 1) {
        --impl_->scopeDepth;
        return;
    }
    if (impl_->innerScopeAbandoned) {
        AbandonScope();
        throw PrefsError("a write to the preferences store " + impl_->file.string() +
                         " was abandoned part way; nothing of it was kept");
    }
    if (impl_->db) {
        try {
            impl_->BeforeCommit();
            impl_->ExecOrThrow("COMMIT", "write");
        } catch (...) {
            AbandonScope();
            throw;
        }
    }
    impl_->scopeDepth = 0;
    impl_->beforeScope.clear();
}

void Prefs::AbandonScope() noexcept {
    if (impl_->scopeDepth > 1) {
        // An inner scope gave up: the outer one can no longer commit a whole; it rolls back too.
        --impl_->scopeDepth;
        impl_->innerScopeAbandoned = true;
        return;
    }
    if (impl_->scopeDepth == 0) return;
    if (impl_->db) sqlite3_exec(impl_->db, "ROLLBACK", nullptr, nullptr, nullptr);
    impl_->revision = NextRevision();
    for (auto& [k, v] : impl_->beforeScope) {
        if (v)
            impl_->values.insert_or_assign(k, *v);
        else
            impl_->values.erase(k);
    }
    impl_->beforeScope.clear();
    impl_->scopeDepth = 0;
    impl_->innerScopeAbandoned = false;
}

void Prefs::SetCommitHook(CommitHook hook) {
    impl_->commitHook = std::move(hook);
}

Prefs::Transaction::Transaction(Prefs& prefs) : prefs_(prefs) {
    prefs_.BeginScope();
}

Prefs::Transaction::~Transaction() {
    if (!done_) prefs_.AbandonScope();
}

void Prefs::Transaction::Commit() {
    if (done_) return;
    done_ = true;
    prefs_.CommitScope();
}

std::uint64_t Prefs::revision() const {
    return impl_->revision;
}

std::map<std::string, PrefValue, std::less<>> Prefs::Snapshot() const {
    return impl_->values;
}

const fs::path& Prefs::FilePath() const {
    return impl_->file;
}

const std::optional<fs::path>& Prefs::MovedAside() const {
    return impl_->movedAside;
}

const std::vector<std::string>& Prefs::SetAside() const {
    return impl_->setAside;
}

const std::optional<fs::path>& Prefs::CopyBeforeSettingAside() const {
    return impl_->copyOfOriginal;
}

}  // namespace platform
