/*
 * Turns the store into one line of text and back, and keeps dated backups of it. Export writes
 * each entry as JSON with its type, and SaveText wraps that as mark, Base64 body, dot and
 * checksum. Import undoes this through Parse, which checks every entry before the store is
 * touched. Daily backups are such a line followed by a write order; DailyBackups sorts by it, and
 * both pruning and RestoreBackup rely on that order.
 */
#include "settings/save_transfer.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <tuple>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/keys.h"
#include "core/number_text.h"
#include "core/saved_value.h"
#include "platform/clock.h"
#include "platform/prefs.h"

namespace save_transfer {

namespace {

// Parse refuses text that does not start with this mark, so changing it makes earlier exports and
// backups unreadable.
constexpr const char* kMark = "QUILLAST-SAVE-1:";
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bits gather in acc and leave six at a time; older bits that shift out of the top have already
// been written. "M" (77) gives 19, "T", then its last two bits padded with zeros give 16, "Q", so
// the result is "TQ==".
std::string Base64(const std::string& in) {
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : in) {
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kAlphabet[(acc >> bits) & 63];
        }
    }
    if (bits > 0) out += kAlphabet[(acc << (6 - bits)) & 63];
    while (out.size() % 4) out += '=';
    return out;
}

// Reverses Base64: "TQ==" gives 19 and 16, together 1232 in twelve bits, whose top eight are 77,
// "M"; the four bits left over are dropped. A length that is not a multiple of four, or a
// character outside the alphabet, gives no result, while empty input gives an empty string.
std::optional<std::string> FromBase64(const std::string& in) {
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    std::size_t end = in.find_last_not_of('=');
    if (in.size() % 4 != 0) return std::nullopt;
    for (std::size_t i = 0; end != std::string::npos && i <= end; ++i) {
        const char* p = std::char_traits<char>::find(kAlphabet, 64, in[i]);
        if (!p) return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(p - kAlphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// Written as hex without leading zeros. Parse compares it as text, so a change to the constants or
// the format would refuse every save made before.
std::string Checksum(const std::string& body) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : body) {
        h ^= c;
        h *= 1099511628211ull;
    }
    std::ostringstream s;
    s << std::hex << h;
    return s.str();
}

using Entries = std::vector<std::pair<std::string, platform::PrefValue>>;

// The entries of a save text, or the reason it is not one.
std::variant<Entries, std::string> Parse(const std::string& raw) {
    std::string text = raw;
    // Removing all whitespace lets a save that was wrapped over several lines when pasted still be
    // read.
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
               text.end());
    if (text.rfind(kMark, 0) != 0) return std::string("not a Quillast save");
    std::string rest = text.substr(std::char_traits<char>::length(kMark));
    // Neither Base64 nor hex contains a dot, so the last one separates the body from its checksum.
    auto dot = rest.rfind('.');
    if (dot == std::string::npos) return std::string("the save is cut short");
    auto body = FromBase64(rest.substr(0, dot));
    if (!body) return std::string("the save is damaged");
    if (Checksum(*body) != rest.substr(dot + 1)) return std::string("the save is damaged");
    // With exceptions off, bad JSON comes back as a discarded value, which the object test below
    // refuses.
    nlohmann::json j = nlohmann::json::parse(*body, nullptr, false);
    if (!j.is_object() || !j.contains("keys") || !j["keys"].is_object()) return std::string("the save is damaged");
    Entries out;
    for (auto& [key, v] : j["keys"].items()) {
        if (!v.is_object() || v.size() != 1) return "bad entry " + key;
        // A number beyond what the store's entry holds would wrap or become infinite on the way in.
        if (v.contains("i") && v["i"].is_number_integer()) {
            // The parser holds numbers without a minus sign as unsigned and negative ones as
            // signed, so each kind needs only one bound: 3000000000 fails the first, -3000000000
            // the second.
            const bool fits = v["i"].is_number_unsigned() ? v["i"].get<std::uint64_t>() <= INT_MAX
                                                           : v["i"].get<std::int64_t>() >= INT_MIN;
            if (!fits) return "bad entry " + key;
            out.emplace_back(key, static_cast<int>(v["i"].get<std::int64_t>()));
        } else if (v.contains("f") && v["f"].is_number()) {
            const double d = v["f"].get<double>();
            // 1e39 is a valid double but too large for a float, so it is refused here.
            if (!std::isfinite(static_cast<float>(d))) return "bad entry " + key;
            out.emplace_back(key, static_cast<float>(d));
        } else if (v.contains("s") && v["s"].is_string()) {
            out.emplace_back(key, v["s"].get<std::string>());
        } else {
            return "bad entry " + key;
        }
    }
    // Every value by the same rules the game reads it with, before anything is written.
    for (auto& [k, v] : out)
        if (std::string what = saved::Unfit(k, v); !what.empty()) return "\"" + k + "\" is not " + what;
    return out;
}

void WriteFile(const std::filesystem::path& file, const std::string& text) {
    std::error_code ec;
    // A file stream does not create folders, so the first backup needs this.
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream(file) << text << "\n";
}

std::string Stamp() {
    // Wall time, not game time: the file names when it was written (also without a running game).
    std::string t = platform::FormatDateTime(std::chrono::system_clock::now());
    // Spaces and colons become dashes, since a colon cannot stand in a Windows file name.
    std::replace(t.begin(), t.end(), ' ', '-');
    std::replace(t.begin(), t.end(), ':', '-');
    return t;
}

}  // namespace

std::string Export(const platform::Prefs& prefs) {
    nlohmann::json keysJson = nlohmann::json::object();
    for (auto& [key, v] : prefs.Snapshot()) {
        // The letter records the type, so an int 1 and a float 1 each come back as what they were.
        if (auto* i = std::get_if<int>(&v)) keysJson[key] = {{"i", *i}};
        else if (auto* f = std::get_if<float>(&v)) keysJson[key] = {{"f", *f}};
        else keysJson[key] = {{"s", std::get<std::string>(v)}};
    }
    return SaveText(nlohmann::json{{"keys", keysJson}}.dump());
}

std::string SaveText(const std::string& body) {
    return std::string(kMark) + Base64(body) + "." + Checksum(body);
}

std::string Import(platform::Prefs& prefs, const std::string& text, const std::filesystem::path& backupDir) {
    auto parsed = Parse(text);
    if (auto* why = std::get_if<std::string>(&parsed)) return *why;
    // Written after the text has passed Parse, so a refused import leaves no file, and before the
    // store is cleared. The "replaced-" name keeps it out of DailyBackups, so it is neither pruned
    // nor offered as the latest.
    if (!backupDir.empty()) WriteFile(backupDir / ("replaced-" + Stamp() + ".txt"), Export(prefs));
    platform::Prefs::Transaction tx(prefs);
    // Cleared first, so keys that are missing from the save do not survive from the old store.
    prefs.DeleteAll();
    for (auto& [k, v] : std::get<Entries>(parsed)) {
        if (auto* i = std::get_if<int>(&v)) prefs.SetInt(k, *i);
        else if (auto* f = std::get_if<float>(&v)) prefs.SetFloat(k, *f);
        else prefs.SetString(k, std::get<std::string>(v));
    }
    tx.Commit();
    return {};
}

// Empty for a store without a file; the callers take that as having no backups.
std::filesystem::path BackupDir(const platform::Prefs& prefs) {
    if (prefs.FilePath().empty()) return {};
    return prefs.FilePath().parent_path() / "backups";
}

namespace {

// A daily backup's second line: its place in the order backups were written. The date in its
// name is the clock's, and a clock set forward for one start would otherwise name the newest
// backup for years.
constexpr std::string_view kWrittenTag = "written ";

// The backup's place in the write order; 0 for one written before backups carried it.
long WrittenOrder(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    if (line.rfind(kWrittenTag, 0) != 0) return 0;
    auto n = Tools::TryParseDouble(line.substr(kWrittenTag.size()));
    // A number that is unreadable, below 1 or too large counts as no order, so a damaged line
    // cannot make its file the newest.
    return n && *n >= 1 && *n < 1e15 ? static_cast<long>(*n) : 0;
}

}  // namespace

std::vector<std::filesystem::path> DailyBackups(const std::filesystem::path& dir) {
    struct Found {
        std::filesystem::path file;
        long order;
        std::filesystem::file_time_type written;
    };
    std::vector<Found> found;
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec)) return {};
    for (auto& e : std::filesystem::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        if (name.rfind("store-", 0) == 0 && e.path().extension() == ".txt")
            found.push_back({e.path(), WrittenOrder(e.path()), e.last_write_time(ec)});
    }
    // Newest written first; older backups without an order go after, by their file times.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        // The operands are compared with "greater", so orders 0, 5 and 3 sort as 5, 3, 0. The path
        // comes last to settle equal orders and times.
        return std::tie(a.order, a.written, a.file) > std::tie(b.order, b.written, b.file);
    });
    std::vector<std::filesystem::path> out;
    for (auto& f : found) out.push_back(std::move(f.file));
    return out;
}

void MakeDailyBackup(const platform::Prefs& prefs, const std::string& today) {
    auto dir = BackupDir(prefs);
    if (dir.empty()) return;
    auto file = dir / ("store-" + today + ".txt");
    std::error_code ec;
    auto all = DailyBackups(dir);
    if (!std::filesystem::exists(file, ec)) {
        // One more than the newest backup's order. If none carries an order this gives 1, which
        // already sorts ahead of them all.
        const long order = (all.empty() ? 0 : WrittenOrder(all.front())) + 1;
        WriteFile(file, Export(prefs) + "\n" + std::string(kWrittenTag) + std::to_string(order));
        // Listed again so that the new file counts towards kKeep and the oldest one beyond it is
        // removed.
        all = DailyBackups(dir);
    }
    for (std::size_t i = kKeep; i < all.size(); ++i) std::filesystem::remove(all[i], ec);
}

std::string RestoreBackup(platform::Prefs& prefs, const std::string& which) {
    auto dir = BackupDir(prefs);
    auto all = DailyBackups(dir);
    std::filesystem::path file;
    // The list is newest first, so "latest" stops at its first entry; otherwise which is the date
    // in the file name.
    for (auto& p : all)
        if (which == "latest" || p.filename().string() == "store-" + which + ".txt") {
            file = p;
            break;
        }
    if (file.empty()) return "no backup " + which + " in " + dir.string();
    // The save is the first line; the second is the write order.
    std::ifstream in(file);
    std::string text;
    // Only this line may reach Import: Parse removes line breaks, so the write order would run
    // into the checksum and the save would be refused as damaged.
    std::getline(in, text);
    std::string why = Import(prefs, text, dir);
    return why.empty() ? why : file.string() + ": " + why;
}

}  // namespace save_transfer
