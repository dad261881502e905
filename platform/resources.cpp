/*
 * Turns asset paths without extension into files under a root folder and reads them as text or
 * JSON. Text, sprite and sound lookups go through FindFirst, which tries a list of extensions in
 * order and remembers the answer, misses included; LoadText caches contents in the same way. One
 * non-recursive mutex guards the caches and the set of reported paths. It is held only around
 * container access, so disk reads and logging run unlocked.
 */
#include "platform/resources.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/log.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Resource paths come from scene files and saved keys; keep them inside the root.
bool SafeRelative(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos ||
        path.find('\\') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // Compares whole parts, so "a..b" passes while "a/../b" is refused at its second part, even
    // though it would stay inside the root.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part == "..") return false;
        start = end + 1;
    }
    return true;
}

bool IsFile(const fs::path& p) {
    std::error_code ec;
    // With the error code, a failed query reads as "not a file" instead of throwing.
    return fs::is_regular_file(p, ec);
}

std::optional<std::string> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    std::string text = std::move(out).str();
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    return text;
}

}  // namespace

Resources::Resources(fs::path root) : root_(std::move(root)) {}

std::optional<fs::path> Resources::Find(std::string_view path, std::string_view extension) {
    if (!SafeRelative(path)) return std::nullopt;
    fs::path candidate = root_ / fs::path(std::string(path) + std::string(extension));
    if (IsFile(candidate)) return candidate;
    return std::nullopt;
}

std::optional<fs::path> Resources::FindFirst(std::string_view dir, std::string_view path,
                                             std::initializer_list<std::string_view> extensions) {
    // The extensions are not in the key, so each dir must always be used with the same list.
    std::string key = std::string(dir) + '\n' + std::string(path);
    {
        std::lock_guard lock(mutex_);
        if (auto it = lookups_.find(key); it != lookups_.end()) return it->second;
    }
    std::optional<fs::path> found;
    if (SafeRelative(path)) {
        std::string rel = dir.empty() ? std::string(path) : std::string(dir) + "/" + std::string(path);
        for (std::string_view ext : extensions) {
            if ((found = Find(rel, ext))) break;
        }
    } else if (!path.empty()) {
        Log("refused resource path outside the assets: ", path);
    }
    std::lock_guard lock(mutex_);
    // Two threads may both have searched; emplace keeps the first answer.
    lookups_.emplace(std::move(key), found);
    return found;
}

std::optional<fs::path> Resources::TextPath(std::string_view path) {
    return FindFirst("", path, {".json", ".txt", ".csv", ""});
}

std::optional<std::string> Resources::LoadText(std::string_view path) {
    {
        std::lock_guard lock(mutex_);
        if (auto it = texts_.find(path); it != texts_.end()) return it->second;
    }
    std::optional<std::string> text;
    // The lock must be released by now, since TextPath takes the same mutex.
    if (auto file = TextPath(path)) text = ReadFile(*file);
    std::lock_guard lock(mutex_);
    texts_.emplace(std::string(path), text);
    return text;
}

std::optional<nlohmann::json> Resources::LoadJson(std::string_view path, std::string* error) {
    auto text = LoadText(path);
    if (!text) return std::nullopt;
    try {
        // Only the text is cached, so each call parses afresh and a malformed file is logged each
        // time.
        return nlohmann::json::parse(*text);
    } catch (const nlohmann::json::exception& e) {  // syntax, and numbers beyond a double
        auto file = TextPath(path);
        std::string message =
            "malformed JSON in " + (file ? file->string() : std::string(path)) + ": " + e.what();
        Log(message);
        if (error) *error = message;
        return std::nullopt;
    }
}

nlohmann::json Resources::RequireJson(std::string_view path) {
    std::string error;
    auto json = LoadJson(path, &error);
    if (json) return std::move(*json);
    // An empty error means no text was found; the message names only the .json candidate.
    if (error.empty()) error = "missing asset " + (root_ / fs::path(std::string(path) + ".json")).string();
    throw ResourceError(error);
}

std::optional<fs::path> Resources::SpritePath(std::string_view path) {
    auto found = FindFirst("sprites", path, {".svg", ".png"});
    // Reached on cached misses too; ReportMissing keeps the log to one line per path.
    if (!found && !path.empty()) ReportMissing("sprite (.svg or .png)", "sprites/" + std::string(path));
    return found;
}

void Resources::ReportMissing(std::string_view what, std::string_view path) {
    {
        std::lock_guard lock(mutex_);
        if (!reported_.emplace(path).second) return;
    }
    Log("missing ", what, ": ", (root_ / fs::path(std::string(path))).string());
}

std::optional<fs::path> Resources::SoundPath(std::string_view path) {
    return FindFirst("sounds", path, {".wav", ".ogg"});
}

void Resources::ClearCache() {
    // Clearing reported_ as well lets an asset that is still missing be logged again.
    std::lock_guard lock(mutex_);
    texts_.clear();
    lookups_.clear();
    reported_.clear();
}

}  // namespace platform
