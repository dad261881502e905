#pragma once

// Cloud save: each record's save, a few versions of it, and its restore code. The server keeps of
// a restore code only what checks it (a slow hash of its secret) and the record's token sealed
// with it, so neither the secret nor the token is stored in the clear, yet whoever holds the code
// gets the newest save and the token back on another device.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "server/sha256.h"

namespace server {

struct CloudSave {
    std::string text;
    std::int64_t savedAt = 0;
};

struct RestoreRow {
    Digest check{};   // the slow hash of the secret
    Digest sealed{};  // the token's 32 bytes under a key made from the secret
};

// Where saves are kept. Called from one thread at a time; throws std::runtime_error when the
// database fails.
class SaveStore {
  public:
    virtual ~SaveStore() = default;
    // Keeps the save and drops the record's oldest past `keep`; true when it is now the newest.
    virtual bool Put(std::int64_t id, const CloudSave& save, std::int64_t uploadedMs, int keep) = 0;
    virtual std::optional<CloudSave> Newest(std::int64_t id) = 0;
    virtual int Versions(std::int64_t id) = 0;
    virtual void SetRestore(std::int64_t id, const RestoreRow& row) = 0;
    virtual std::optional<RestoreRow> Restore(std::int64_t id) = 0;
};

// Beside the records: the same SQLite file (its own connection), or the same PostgreSQL database.
std::unique_ptr<SaveStore> OpenSqliteSaves(const std::string& path);
std::unique_ptr<SaveStore> OpenPostgresSaves(const std::string& conninfo);

namespace restore {
// "ID-XXXX-XXXX-XXXX": the record id and 60 random bits in Crockford's base32.
struct Code {
    std::int64_t id = 0;
    std::string secret;  // 12 symbols, upper case
};
Code NewCode(std::int64_t id);
std::string Format(const Code& code);
// Spaces, dashes and case do not matter; O reads as 0, I and L as 1. Nothing when it is no code.
std::optional<Code> Parse(const std::string& text);
// The stored check of a code, and the key its token is sealed with: each many rounds of SHA-256
// over the id and the secret, so a stolen table costs a guesser dearly per guess.
Digest Check(const Code& code);
Digest Key(const Code& code);
// The token (64 hex digits) sealed with the key, and back; nothing for a token that is not one.
std::optional<Digest> Seal(const std::string& token, const Digest& key);
std::string Unseal(const Digest& sealed, const Digest& key);
}  // namespace restore

}  // namespace server
