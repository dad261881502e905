#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// A failure of the store itself (disk full, file gone read-only). The message names the file.
class PrefsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class PrefKind { Int, Float, String };

using PrefValue = std::variant<int, float, std::string>;

// The preferences store: typed keys in SQLite, one file in the data directory.
// Every set is committed (write-ahead log, synchronous) before it returns; reads come from an
// in-memory copy. A key keeps the kind it was last written with: reading it as another kind gives
// the default. A store file that cannot be read at all is moved aside with a timestamp suffix and
// the player is told (a notice naming the kept copy), and a fresh store takes its place; it is
// never overwritten. Single rows that cannot
// be read are set aside instead (see SetAside).
class Prefs {
  public:
    static constexpr const char* kDefaultFileName = "prefs.sqlite";

    // Opens or creates <dataDir>/<fileName>; creates dataDir when missing.
    // Throws PrefsError when no store can be opened even after moving a bad file aside.
    explicit Prefs(const std::filesystem::path& dataDir, std::string_view fileName = kDefaultFileName);
    // A store that lives in memory only (headless runs and tests that need no file).
    static Prefs InMemory();

    Prefs(Prefs&&) noexcept;
    Prefs& operator=(Prefs&&) noexcept;
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;
    ~Prefs();

    bool HasKey(std::string_view key) const;
    std::optional<PrefKind> KindOf(std::string_view key) const;

    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;

    // Each throws PrefsError when the write cannot be committed, or when the key or the text is
    // not UTF-8 (no text JSON would refuse is ever kept); memory then keeps the old value.
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Every set is already durable; kept for callers written against stores that batch.
    void Save() {}

    // Writes that belong together (a price and what it buys) commit as one: inside the scope
    // every set goes to memory and the open SQLite transaction; Commit makes them durable at once.
    // A scope left without Commit (an exception, a crash) rolls the store and memory back. Scopes
    // nest: an inner scope joins the outer one, and only the outermost Commit writes.
    class Transaction {
      public:
        explicit Transaction(Prefs& prefs);
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        ~Transaction();
        // Throws PrefsError when the commit fails; the store and memory then keep the old values.
        void Commit();

      private:
        Prefs& prefs_;
        bool done_ = false;
    };

    // Called just before each commit reaches the disk (a plain set or a transaction's end), with
    // the count of commits so far. A test throws from it to stand for a crash at that commit: the
    // commit is then not made. Empty by default.
    using CommitHook = std::function<void(long commitNumber)>;
    void SetCommitHook(CommitHook hook);

    // Changes whenever a value in memory may have changed (a set, a delete, a rolled-back scope);
    // never the same for two stores in one process. Lets a reader keep what it read until then.
    std::uint64_t revision() const;

    // All keys and values, for tests and for comparing runs.
    std::map<std::string, PrefValue, std::less<>> Snapshot() const;

    // The store file (empty for an in-memory store).
    const std::filesystem::path& FilePath() const;
    // Where an unreadable file found at open was moved, if one was.
    const std::optional<std::filesystem::path>& MovedAside() const;
    // Rows found at open that could not be read (an unknown kind, a number out of range, a key
    // that is not text, text that is not UTF-8): every other row is loaded, these are named
    // (their key, else why) and removed from the store after a copy of the file as it was is kept
    // beside it; the player is told on the terminal, in the log and by a notice (platform/notice.h).
    const std::vector<std::string>& SetAside() const;
    const std::optional<std::filesystem::path>& CopyBeforeSettingAside() const;

  private:
    struct Impl;
    explicit Prefs(std::unique_ptr<Impl> impl);
    // value null: delete the key. The value is moved from.
    void Write(std::string_view key, PrefValue* value);
    void BeginScope();
    void CommitScope();
    void AbandonScope() noexcept;

    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
