// Feeds arbitrary bytes to the HTTP request parser as a stream of pipelined requests, and their
// paths to the percent-decoder the static files use.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/http_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    server::http::Limits limits;
    limits.maxHead = 1024;
    limits.maxBody = 512;
    limits.maxHeaders = 16;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        server::http::Request r;
        auto p = server::http::ParseRequest(rest, limits, r);
        if (p.status != server::http::ParseStatus::Done) break;
        if (p.consumed == 0 || p.consumed > rest.size() || r.body.size() > limits.maxBody ||
            r.headers.size() > limits.maxHeaders || r.path.empty() || r.path[0] != '/')
            std::abort();
        // A prefix that ends before the request does cannot be taken for a whole one.
        server::http::Request shorter;
        if (server::http::ParseRequest(rest.substr(0, p.consumed - 1), limits, shorter).status ==
            server::http::ParseStatus::Done)
            std::abort();
        std::string decoded;
        server::http::PercentDecode(r.path, decoded);
        rest.remove_prefix(p.consumed);
    }
    return 0;
}
