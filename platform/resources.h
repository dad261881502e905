#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#ifndef QUILLAST_ASSETS_DIR
#define QUILLAST_ASSETS_DIR "assets"
#endif

namespace platform {

// A required asset that is missing or malformed. The message names the file.
class ResourceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Assets by path without extension, relative to the assets root: "Unit", "scenes/main",
// "伙伴头像/3". Paths are UTF-8; a path that would leave the root ("..", absolute) is refused
// and reads as missing. A missing asset gives nullopt / an empty result, never a crash.
class Resources {
  public:
    explicit Resources(std::filesystem::path root = QUILLAST_ASSETS_DIR);

    const std::filesystem::path& Root() const { return root_; }

    // The text of <path>.json, <path>.txt, <path>.csv or <path> as given, first found. Cached.
    std::optional<std::string> LoadText(std::string_view path);
    // Parsed JSON. Missing gives nullopt quietly; malformed gives nullopt, a log line naming the
    // file and the position, and the same text in *error when given.
    std::optional<nlohmann::json> LoadJson(std::string_view path, std::string* error = nullptr);
    // As LoadJson, but a missing or malformed file throws ResourceError.
    nlohmann::json RequireJson(std::string_view path);

    // The file LoadText reads for path, if there is one.
    std::optional<std::filesystem::path> TextPath(std::string_view path);

    // sprites/<path>.svg, else sprites/<path>.png; nullopt when neither exists (logged once).
    std::optional<std::filesystem::path> SpritePath(std::string_view path);
    bool HasSprite(std::string_view path) { return SpritePath(path).has_value(); }
    // sounds/<path>.wav, else sounds/<path>.ogg.
    std::optional<std::filesystem::path> SoundPath(std::string_view path);

    // Resolves a relative path with the given extension under the root, if the file exists.
    std::optional<std::filesystem::path> Find(std::string_view path, std::string_view extension);

    // Logs "missing <what>: <file>" the first time a path is reported, so an asset looked up by
    // several callers (or every frame) is named once.
    void ReportMissing(std::string_view what, std::string_view path);

    // Forget cached texts and lookups (after assets change on disk).
    void ClearCache();

  private:
    std::optional<std::filesystem::path> FindFirst(std::string_view dir, std::string_view path,
                                                   std::initializer_list<std::string_view> extensions);

    std::filesystem::path root_;
    std::mutex mutex_;
    std::map<std::string, std::optional<std::string>, std::less<>> texts_;
    std::map<std::string, std::optional<std::filesystem::path>, std::less<>> lookups_;
    std::set<std::string, std::less<>> reported_;
};

}  // namespace platform
