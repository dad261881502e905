#pragma once

// The web build's files, served from one folder: types browsers insist on (a .wasm must be
// application/wasm to be compiled while it downloads), revalidation for what changes in place,
// gzip for browsers that take it (a .gz beside the file, else made here once per version of the
// file and kept in memory), and nothing outside the folder.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "server/http_request.h"

namespace server {

struct StaticOptions {
    std::filesystem::path root;
    // Cross-origin isolation (COOP and COEP), which a page needs to share memory between threads.
    bool crossOriginIsolation = false;
    // Files compressed here are kept in memory up to this many compressed bytes in all; files
    // larger than maxGzipFile are sent as they are unless a .gz lies beside them.
    std::size_t gzipCacheBytes = 64 * 1024 * 1024;
    std::size_t maxGzipFile = 32 * 1024 * 1024;
};

class StaticFiles {
  public:
    // Throws std::filesystem::filesystem_error when the root does not exist.
    explicit StaticFiles(StaticOptions options);
    http::Response operator()(const http::Request& request) const;

    class GzipCache;

  private:
    StaticOptions options_;
    std::shared_ptr<GzipCache> gzip_;
    std::string root_;  // canonical, ending in '/'
};

std::string_view MimeType(std::string_view fileName);
// Whether a file of this name is worth sending compressed.
bool Compressible(std::string_view fileName);
// The Cache-Control for a file: names carrying a content hash keep for good, the rest revalidate.
std::string_view CachePolicy(std::string_view fileName);

}  // namespace server
