#pragma once

// The web build's files, served from one folder: types browsers insist on (a .wasm must be
// application/wasm to be compiled while it downloads), revalidation for what changes in place,
// a precompressed .gz beside a file when the browser takes gzip, and nothing outside the folder.
#include <filesystem>
#include <string>
#include <string_view>

#include "server/http_request.h"

namespace server {

struct StaticOptions {
    std::filesystem::path root;
    // Cross-origin isolation (COOP and COEP), which a page needs to share memory between threads.
    bool crossOriginIsolation = false;
};

class StaticFiles {
  public:
    // Throws std::filesystem::filesystem_error when the root does not exist.
    explicit StaticFiles(StaticOptions options);
    http::Response operator()(const http::Request& request) const;

  private:
    StaticOptions options_;
    std::string root_;  // canonical, ending in '/'
};

std::string_view MimeType(std::string_view fileName);
// Whether a file of this name is worth sending compressed.
bool Compressible(std::string_view fileName);
// The Cache-Control for a file: names carrying a content hash keep for good, the rest revalidate.
std::string_view CachePolicy(std::string_view fileName);

}  // namespace server
