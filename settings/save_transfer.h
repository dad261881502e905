#pragma once

// The player's save as one line of text that can be copied elsewhere and read back, and the
// rotating daily backups of the store kept beside it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Prefs;
}

namespace save_transfer {

// Every key of the store, with its kind, as one line of text with a checksum.
std::string Export(const platform::Prefs& prefs);
// The line for a body of entries as JSON (what Export writes around the store's entries).
std::string SaveText(const std::string& body);

// Replaces the whole store with an exported save. The text is checked completely first (its
// mark, encoding, checksum, every entry and the balances); a bad text changes nothing and
// returns the reason. Before anything is replaced, the old store is written to backupDir (when
// given) as "replaced-<time>.txt". Returns an empty string on success.
std::string Import(platform::Prefs& prefs, const std::string& text, const std::filesystem::path& backupDir);

// The backups folder beside a store file (empty for a store in memory).
std::filesystem::path BackupDir(const platform::Prefs& prefs);

// Writes today's backup ("store-<date>.txt") unless there is one, and keeps the kKeep written
// last. Which is newest goes by the order they were written, never by the date in the name: a
// clock set wrong for a day must not make its backup the one restored, nor keep it for good.
inline constexpr std::size_t kKeep = 5;
void MakeDailyBackup(const platform::Prefs& prefs, const std::string& today);

// The daily backups, the last written first.
std::vector<std::filesystem::path> DailyBackups(const std::filesystem::path& dir);

// Restores a daily backup by its date ("2026-01-05") or "latest" (the last written); the reason
// when it cannot.
std::string RestoreBackup(platform::Prefs& prefs, const std::string& which);

}  // namespace save_transfer
